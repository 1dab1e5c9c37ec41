// A key file of an open record file: the key declaration, the file on disk
// and its tree, with the operations the file statements call -- create,
// open with its checks, refresh, ADDKEY and DeleteKeyEntry.
//
// Stations: a key file is opened with the data file's sharing mode and
// changed only under the data file's header lock; a reader in shared mode
// calls Refresh at the start of each statement, so the header numbers and the
// root buffer are never older than the last header lock it took.  Non-root
// nodes are always read from the file.
#ifndef TALDO_RUNTIME_FILES_KEY_FILE_H_
#define TALDO_RUNTIME_FILES_KEY_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/file_declaration.h"
#include "runtime/files/key_tree.h"
#include "runtime/files/node_file_store.h"

namespace taldo::files {

// CreateKeyFile for CREATE (the KeyFileCreator of data_file.h): creates the
// key file of the key with key ordinal `ordinal` next to the data file
// (file_name.h KeyFileName).  False when it cannot be created.
bool CreateKeyFile(const std::string& data_path, const KeyDeclaration& key,
                   int ordinal);

// ADDKEY on a tree: adds the entry (record_number, BuildKey of `record`);
// a blank value adds nothing unless the key enters blank values.  Any
// failure of the tree is kKeyErrorInvalid.
int AddKeyEntry(KeyTree* tree, const KeyDeclaration& key, const uint8_t* record,
                uint32_t record_number);
// DeleteKeyEntry on a tree: removes the entry (record_number, saved value).
// An index gives kKeyErrorCannotDelete; when `saved_blank` (IsBlankKey of the
// record the value was built from, the test AddKeyEntry made) and the key
// does not enter blank values, nothing is removed; an entry that is not
// found gives kKeyErrorRebuild.
int DeleteKeyEntry(KeyTree* tree, const KeyDeclaration& key,
                   const uint8_t* saved_value, bool saved_blank,
                   uint32_t record_number);
// The same with blankness read from the encoded value.  It agrees with the
// record's test only while the collating table gives no other character the
// weight of a blank; statements use the form above.
int DeleteKeyEntry(KeyTree* tree, const KeyDeclaration& key,
                   const uint8_t* saved_value, uint32_t record_number);

class KeyFile {
 public:
  KeyFile() : tree_(&store_) {}
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // CreateKeyFile: creates (or truncates) `path` as a new, empty key file of
  // `key`: the header block and a zero node 1, 1024 bytes.  Returns 0, the
  // DOS error of the create or a write, or kKeyErrorDeclaration for a key
  // too long for a tree (more than kMaxTreeKeyLength bytes).  `fan_out` 0
  // takes the format's fan-out; tests pass smaller ones.
  static int Create(const std::string& path, const KeyDeclaration& key,
                    int fan_out = 0);

  // OpenKeyFile: opens `path` with the data file's DOS mode byte and checks
  // it against `key`.  Errors: kKeyErrorRebuild (46) when the file is
  // missing, another DOS error number as it is, kKeyErrorInvalid (38) for a
  // short or damaged header or root, kKeyErrorMismatch (27) for an entry
  // length other than the key length + 4, kKeyErrorDeclaration (42) when
  // the duplicates, case or blanks flags differ.  The file is closed again
  // on every error.  The insertion hint starts cleared.
  int Open(const std::string& path, uint8_t mode, const KeyDeclaration& key);
  int Close();
  bool is_open() const { return store_.is_open(); }

  // RefreshKey: re-reads the header and the root (kKeyErrorInvalid when they
  // are damaged or no longer match the declaration).
  int Refresh();
  // WriteKeyHeader, and the commit of the key file.
  int WriteHeader() { return tree_.WriteHeader(); }
  int Commit() { return tree_.Commit(); }

  // ADDKEY from the record buffer; kKeyErrorNotOpen when closed.
  int Add(const uint8_t* record, uint32_t record_number);
  // DeleteKeyEntry with the saved value and its blankness; kKeyErrorNotOpen
  // when closed.
  int DeleteSaved(uint32_t record_number);
  // DeleteKeyEntry with a value whose blankness is read from its encoding
  // (see the four-argument DeleteKeyEntry); kKeyErrorNotOpen when closed.
  int Delete(const uint8_t* value, uint32_t record_number);

  // The saved key value: the value of the record last read (or written),
  // and whether that record's key was blank (IsBlankKey, decided on the
  // record's fields as ADDKEY decides it, not on the collated value).
  void SaveValue(const uint8_t* record);
  const std::vector<uint8_t>& saved_value() const { return saved_value_; }
  bool saved_blank() const { return saved_blank_; }

  KeyTree& tree() { return tree_; }
  const KeyDeclaration& declaration() const { return key_; }
  const std::string& path() const { return store_.path(); }
  const platform::DosFile& file() const { return store_.file(); }
  // The set's data file, for the debug check of writes (FileNodeStore).
  void set_owner(const FileControlBlock* owner) { store_.set_owner(owner); }

 private:
  int CheckHeader(const KeyHeader& header) const;

  FileNodeStore store_;
  KeyTree tree_;
  KeyDeclaration key_;
  std::vector<uint8_t> saved_value_;
  bool saved_blank_ = false;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_FILE_H_
