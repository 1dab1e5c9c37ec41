// A key file on disk as a NodeStore: positioned reads and writes of the
// header and of 512-byte nodes through the platform's DOS file layer.
#ifndef TALDO_RUNTIME_FILES_NODE_FILE_STORE_H_
#define TALDO_RUNTIME_FILES_NODE_FILE_STORE_H_

#include <string>

#include "runtime/files/node_store.h"
#include "runtime/platform/dos_file.h"

namespace taldo::files {

struct FileControlBlock;

class FileNodeStore final : public NodeStore {
 public:
  FileNodeStore() = default;
  ~FileNodeStore() override;
  FileNodeStore(const FileNodeStore&) = delete;
  FileNodeStore& operator=(const FileNodeStore&) = delete;

  // Opens an existing key file with a DOS mode byte.  Returns the DOS error
  // number (2 when the file is missing).
  int Open(const std::string& path, uint8_t mode);
  // Creates (truncates) the key file.  Returns the DOS error number.
  int Create(const std::string& path);
  // Closes the file; closing a closed store does nothing.
  int Close();

  bool is_open() const { return file_.is_open(); }
  bool read_only() const { return !file_.can_write(); }
  const std::string& path() const { return path_; }
  const platform::DosFile& file() const { return file_; }
  // The data file of the set the key file belongs to (not owned), for the
  // debug check that a shared set is written only under its header lock
  // (header_lock.h); none for a key file used on its own.
  void set_owner(const FileControlBlock* owner) { owner_ = owner; }

  int ReadHeader(uint8_t* bytes) override;
  int WriteHeader(const uint8_t* bytes) override;
  int ReadNode(uint32_t n, uint8_t* bytes) override;
  int WriteNode(uint32_t n, const uint8_t* bytes) override;
  int Commit() override;
  int Size(uint64_t* bytes) override;
  int ReadBlock(uint32_t n, uint8_t* bytes) override;

 private:
  int Read(uint64_t offset, uint8_t* bytes, size_t size);
  int Write(uint64_t offset, const uint8_t* bytes, size_t size);

  platform::DosFile file_;
  std::string path_;
  const FileControlBlock* owner_ = nullptr;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_NODE_FILE_STORE_H_
