// A file system that hands every call to another one: the base of the file
// systems laid over the one in use for a while (the writes of one update
// held in memory, the journal's writes laid over the files for a check),
// which override only the calls they change.
#ifndef TALDO_RUNTIME_PLATFORM_FORWARDING_FILE_SYSTEM_H_
#define TALDO_RUNTIME_PLATFORM_FORWARDING_FILE_SYSTEM_H_

#include <string>

#include "runtime/platform/file_system.h"

namespace taldo::platform {

// Subclasses override only the calls they change. SyncAll is not virtual and runs on this object,
// so it calls this object's Sync and StartThread, not the base's. ReadsMayBeMapped is not
// forwarded, so a forwarding file system answers false even over the plain one unless a subclass
// says otherwise.
class ForwardingFileSystem : public FileSystem {
 public:
  // The base is neither owned nor deleted here and is used by every call, so it must outlive this
  // object; a null base fails at the first call.
  explicit ForwardingFileSystem(FileSystem* base) : base_(base) {}
  FileSystem& base() { return *base_; }
  const FileSystem& base() const { return *base_; }

  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override {
    return base_->Open(path, mode, out);
  }
  DosError Create(const std::string& path, DosFile* out) override {
    return base_->Create(path, out);
  }
  DosError CreateNew(const std::string& path, DosFile* out) override {
    return base_->CreateNew(path, out);
  }
  // Whatever the base does to `*file`, including marking it closed, is seen by the caller
  // unchanged.
  DosError Close(DosFile* file) override { return base_->Close(file); }
  DosError Read(const DosFile& file, uint64_t offset, void* buffer, size_t size,
                size_t* got) override {
    return base_->Read(file, offset, buffer, size, got);
  }
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override {
    return base_->Write(file, offset, data, size);
  }
  DosError Size(const DosFile& file, uint64_t* size) override {
    return base_->Size(file, size);
  }
  DosError Truncate(const DosFile& file, uint64_t size) override {
    return base_->Truncate(file, size);
  }
  DosError Sync(const DosFile& file) override { return base_->Sync(file); }
  DosError Reserve(const DosFile& file, uint64_t offset,
                   uint64_t length) override {
    return base_->Reserve(file, offset, length);
  }
  // The name comes from the base, so a layer that holds writes in memory must override this if the
  // base's name does not describe where those writes wait.
  std::string CacheId(const DosFile& file) override {
    return base_->CacheId(file);
  }
  DosError LockByte(const DosFile& file, uint64_t offset) override {
    return base_->LockByte(file, offset);
  }
  DosError UnlockByte(const DosFile& file, uint64_t offset) override {
    return base_->UnlockByte(file, offset);
  }
  DosError LockByteShared(const DosFile& file, uint64_t offset) override {
    return base_->LockByteShared(file, offset);
  }
  DosError Remove(const std::string& path) override {
    return base_->Remove(path);
  }
  DosError Rename(const std::string& from, const std::string& to) override {
    return base_->Rename(from, to);
  }
  DosError RenameNew(const std::string& from, const std::string& to) override {
    return base_->RenameNew(from, to);
  }
  DosError SyncFolder(const std::string& folder) override {
    return base_->SyncFolder(folder);
  }
  DosError CopyAccess(const DosFile& file, const std::string& model) override {
    return base_->CopyAccess(file, model);
  }

 private:
  FileSystem* base_;
};

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_FORWARDING_FILE_SYSTEM_H_
