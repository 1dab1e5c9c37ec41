/*
 * Implements the key-file NodeStore over a platform DOS file. Every public read or write becomes a
 * positioned Read or Write at a byte offset: the header sits at offset 0 and block n at n times
 * kNodeSize. Each platform result goes through Report, which records a failure as the last DOS
 * error and returns its code.
 */
#include "runtime/files/node_file_store.h"

#include "runtime/files/header_lock.h"

namespace taldo::files {

namespace {

// Only a failure replaces the last DOS error, so a success leaves an earlier recorded error as it
// was.
int Report(platform::DosError error) {
  if (!error.ok()) platform::SetLastDosError(error);
  return error.code;
}

}  // namespace

FileNodeStore::~FileNodeStore() { Close(); }

int FileNodeStore::Open(const std::string& path, uint8_t mode) {
  // Closing first lets a reopened store give up the handle it held; the close's own code is
  // discarded.
  Close();
  path_ = path;
  return Report(platform::DosOpen(path, mode, &file_));
}

int FileNodeStore::Create(const std::string& path) {
  Close();
  path_ = path;
  return Report(platform::DosCreate(path, &file_));
}

int FileNodeStore::Close() {
  if (!file_.is_open()) return 0;
  return Report(platform::DosClose(&file_));
}

int FileNodeStore::Read(uint64_t offset, uint8_t* bytes, size_t size) {
  size_t got = 0;
  const int code = Report(platform::DosRead(file_, offset, bytes, size, &got));
  if (code != 0) return code;
  // A short read, such as a node lying past the end of the file, gives kKeyErrorInvalid rather
  // than success.
  return got == size ? 0 : kKeyErrorInvalid;
}

int FileNodeStore::Write(uint64_t offset, const uint8_t* bytes, size_t size) {
  // The header-lock check runs only for a store that has been given an owner.
  if (owner_ != nullptr) AssertMayWriteSet(*owner_);
  return Report(platform::DosWrite(file_, offset, bytes, size));
}

int FileNodeStore::ReadHeader(uint8_t* bytes) {
  return Read(0, bytes, kKeyHeaderSize);
}

int FileNodeStore::WriteHeader(const uint8_t* bytes) {
  return Write(0, bytes, kKeyHeaderSize);
}

int FileNodeStore::ReadNode(uint32_t n, uint8_t* bytes) {
  // Node 0 is the header block, so ReadNode and WriteNode refuse it, while ReadBlock accepts it.
  if (n == 0) return kKeyErrorInvalid;
  // The number is widened to 64 bits before multiplying, so a large node number cannot wrap in 32
  // bits.
  return Read(uint64_t{n} * kNodeSize, bytes, kNodeSize);
}

int FileNodeStore::WriteNode(uint32_t n, const uint8_t* bytes) {
  if (n == 0) return kKeyErrorInvalid;
  return Write(uint64_t{n} * kNodeSize, bytes, kNodeSize);
}

int FileNodeStore::Commit() { return Report(platform::DosCommit(file_)); }

int FileNodeStore::Size(uint64_t* bytes) {
  return Report(platform::DosFileSize(file_, bytes));
}

int FileNodeStore::ReadBlock(uint32_t n, uint8_t* bytes) {
  return Read(uint64_t{n} * kNodeSize, bytes, kNodeSize);
}

}  // namespace taldo::files
