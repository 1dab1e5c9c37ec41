/*
 * Connects key declarations to key trees: the free functions build and test the key value of a
 * record and insert or delete its tree entry, and KeyFile owns a FileNodeStore, the KeyTree over
 * it, a copy of the declaration and the saved value of a record. Open checks the header against
 * the declaration before refreshing the tree. Add, Delete and DeleteSaved are refused while the
 * store is closed. SaveValue must be called for a record before DeleteSaved can remove that
 * record's entry.
 */
#include "runtime/files/key_file.h"

#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"

namespace taldo::files {

bool CreateKeyFile(const std::string& data_path, const KeyDeclaration& key,
                   int ordinal) {
  return KeyFile::Create(KeyFileName(data_path, ordinal), key) == 0;
}

int AddKeyEntry(KeyTree* tree, const KeyDeclaration& key, const uint8_t* record,
                uint32_t record_number) {
  // Blankness is judged on the record's fields before encoding; a skipped blank value returns 0
  // like a success.
  if (!key.blanks_entered() && IsBlankKey(key, record)) return 0;
  const std::vector<uint8_t> value = BuildKey(key, record);
  // A value length other than the tree's key length means declaration and tree disagree, so
  // nothing is inserted.
  if (value.size() != static_cast<size_t>(tree->key_length())) {
    return kKeyErrorInvalid;
  }
  return tree->Insert(value.data(), record_number) == 0 ? 0 : kKeyErrorInvalid;
}

int DeleteKeyEntry(KeyTree* tree, const KeyDeclaration& key,
                   const uint8_t* saved_value, uint32_t record_number) {
  return DeleteKeyEntry(tree, key, saved_value,
                        IsBlankKeyValue(key, saved_value), record_number);
}

int DeleteKeyEntry(KeyTree* tree, const KeyDeclaration& key,
                   const uint8_t* saved_value, bool saved_blank,
                   uint32_t record_number) {
  // An index refuses deletion before blankness is considered.
  if (key.is_index()) return kKeyErrorCannotDelete;
  if (!key.blanks_entered() && saved_blank) return 0;
  if (key.length() != static_cast<size_t>(tree->key_length())) {
    return kKeyErrorInvalid;
  }
  return tree->Delete(saved_value, record_number);
}

int KeyFile::Create(const std::string& path, const KeyDeclaration& key,
                    int fan_out) {
  const int key_length = static_cast<int>(key.length());
  if (key_length < 1 || key_length > kMaxTreeKeyLength) {
    return kKeyErrorDeclaration;
  }
  if (fan_out == 0) fan_out = FanOutFor(key_length);
  FileNodeStore store;
  if (int rc = store.Create(path); rc != 0) return rc;
  KeyTree tree(&store);
  // The store is closed whatever Format returns; Format's error wins over Close's.
  const int rc = tree.Format(key_length, key.flags,
                             static_cast<int>(key.components.size()), fan_out);
  const int closed = store.Close();
  return rc != 0 ? rc : closed;
}

int KeyFile::CheckHeader(const KeyHeader& header) const {
  // An entry is the key value followed by the record pointer, so the lengths must agree exactly.
  if (header.entry_length != key_.length() + kEntryPointerSize) {
    return kKeyErrorMismatch;
  }
  // Only the compared flag bits must match; other bits may differ.
  if ((header.flags & kKeyFlagsCompared) != (key_.flags & kKeyFlagsCompared)) {
    return kKeyErrorDeclaration;
  }
  return 0;
}

int KeyFile::Open(const std::string& path, uint8_t mode,
                  const KeyDeclaration& key) {
  // Closing first drops any previous file; the saved value becomes zeros of the new key's length
  // and counts as not blank.
  Close();
  key_ = key;
  saved_value_.assign(key.length(), 0);
  saved_blank_ = false;
  int rc = store_.Open(path, mode);
  if (rc == platform::kDosFileNotFound) return kKeyErrorRebuild;
  if (rc != 0) return rc;
  uint8_t bytes[kKeyHeaderSize];
  rc = store_.ReadHeader(bytes);
  if (rc == 0) {
    KeyHeader header;
    header.Decode(bytes);
    rc = CheckHeader(header);
  }
  // The tree is refreshed only after the header matches the declaration; any failure closes the
  // store again.
  if (rc == 0) rc = tree_.Refresh();
  if (rc != 0) {
    store_.Close();
    return rc;
  }
  tree_.ClearHint();
  return 0;
}

int KeyFile::Close() {
  // The traversal is detached before closing, so the tree keeps no pointer to a station's
  // traversal.
  tree_.set_traversal(nullptr);
  return store_.Close();
}

int KeyFile::Refresh() {
  if (!is_open()) return kKeyErrorNotOpen;
  if (int rc = tree_.Refresh(); rc != 0) return rc;
  return CheckHeader(tree_.header()) == 0 ? 0 : kKeyErrorInvalid;
}

int KeyFile::Add(const uint8_t* record, uint32_t record_number) {
  if (!is_open()) return kKeyErrorNotOpen;
  return AddKeyEntry(&tree_, key_, record, record_number);
}

int KeyFile::DeleteSaved(uint32_t record_number) {
  if (!is_open()) return kKeyErrorNotOpen;
  // A saved value of another length cannot match any entry, so the key file is reported for
  // rebuild.
  if (saved_value_.size() != key_.length()) return kKeyErrorRebuild;
  return DeleteKeyEntry(&tree_, key_, saved_value_.data(), saved_blank_,
                        record_number);
}

int KeyFile::Delete(const uint8_t* value, uint32_t record_number) {
  if (!is_open()) return kKeyErrorNotOpen;
  return DeleteKeyEntry(&tree_, key_, value, record_number);
}

void KeyFile::SaveValue(const uint8_t* record) {
  saved_value_.resize(key_.length());
  BuildKey(key_, record, saved_value_.data());
  // Blankness comes from the record fields, the test AddKeyEntry makes, not from the collated
  // value.
  saved_blank_ = IsBlankKey(key_, record);
}

}  // namespace taldo::files
