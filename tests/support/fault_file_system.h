// A file system for tests that fails chosen operations and can lose power.
//
// It works on real files (through the POSIX file system) and remembers, per
// file, the image that last reached the disk: the contents when it first
// opened or created the file (a file found on disk is taken as synced), and
// again after each successful Sync.  LosePower() brings every file back to
// that image, removes the files created since their folder was last synced
// and undoes the renames made since then, which is what a machine that loses
// power between two syncs may do.  Removals are taken as durable at once.
// Its syncs are simulated: they record the image and force nothing to the
// real disk.
//
//   FaultFileSystem fs;
//   platform::ScopedFileSystem use(&fs);
//   fs.FailNth(FileOp::kSync, 2, platform::DosError::Of(14));
//   ... run the code under test; the second sync from now fails ...
//   fs.LosePower();  // the handles open now are dead: only close them
//
// A refused kThread call (the error given is not used) makes SyncAll sync
// that file on its own thread.
//
// Two more ways to fail, for crash tests:
//   fs.SetDiskFull(true);            // growing a file or reserving fails (39)
//   fs.CutPowerAfter(FileOp::kWrite, 3);
//                                     // the third write from now is the last
//                                     // thing done: every later call fails
//   ... the statement stops; the test closes its files ...
//   fs.LosePower(seed);              // what a restart finds; unsynced
//                                     // writes are dropped (or some kept)
//   fs.Heal();                       // the machine runs again
// Each LosePower() also gives CacheId() a new value, as a restart would,
// unless SetCacheId chose one.
//
// Only files opened or created through it are tracked.  An injected failure
// does not reach the disk: a failed write writes nothing, a failed sync syncs
// nothing, a failed lock takes no lock, a failed rename renames nothing.
// RenameNew counts as a rename (FileOp::kRename).
#ifndef TALDO_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
#define TALDO_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/platform/file_system.h"
#include "runtime/platform/posix_file_system.h"

namespace taldo::test_support {

// The kinds of operation counted.  kLock counts LockByte only; kThread
// counts the helper threads SyncAll asks for.
enum class FileOp {
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kSync,
  kLock,
  kRemove,
  kRename,
  kSyncFolder,
  kThread,
  kReserve,
  kCount,
};

class FaultFileSystem : public platform::FileSystem {
 public:
  using DosError = platform::DosError;
  using DosFile = platform::DosFile;

  // Calls of `op` since this file system was made.
  int Count(FileOp op) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return counts_[Index(op)];
  }

  // The `n`th call of `op` from now (1 = the next) fails with `error`.
  void FailNth(FileOp op, int n, DosError error) {
    std::lock_guard<std::mutex> hold(mutex_);
    failures_.push_back({op, counts_[Index(op)] + n, error});
  }

  // Every call of `op` from now fails with `error`, until Heal().
  void FailAll(FileOp op, DosError error) {
    std::lock_guard<std::mutex> hold(mutex_);
    always_[Index(op)] = error;
  }

  // Forgets every failure still to come, and the disk is no longer full
  // and has power again.
  void Heal() {
    std::lock_guard<std::mutex> hold(mutex_);
    failures_.clear();
    always_ = {};
    disk_full_ = false;
    dead_ = false;
    cut_ = std::nullopt;
  }

  // While full, a write that would make a file longer and a reservation
  // beyond a file's end fail with 14/39 and change nothing.
  void SetDiskFull(bool full) {
    std::lock_guard<std::mutex> hold(mutex_);
    disk_full_ = full;
  }

  // The `n`th call of `op` from now is done, and then the power goes: every
  // later call (but Close and UnlockByte) fails with 14/31 and does nothing.
  void CutPowerAfter(FileOp op, int n) {
    std::lock_guard<std::mutex> hold(mutex_);
    cut_ = std::make_pair(op, counts_[Index(op)] + n);
  }
  bool PowerCut() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return dead_;
  }

  // Drops what never reached the disk (see the top of this file).  With a
  // seed, each write made since its file's last sync is kept or dropped by a
  // coin drawn from the seed (the disk wrote some of the dirty blocks before
  // the power went); without, every one is dropped.
  void LosePower(std::optional<unsigned> seed = std::nullopt) {
    std::lock_guard<std::mutex> hold(mutex_);
    ++restarts_;
    if (seed) {
      unsigned state = *seed * 2654435761u + 1;
      for (auto& [path, writes] : unsynced_) {
        auto image = images_.find(path);
        if (image == images_.end()) continue;
        for (const auto& [offset, bytes] : writes) {
          state = state * 1103515245u + 12345u;
          if ((state >> 16) & 1) continue;
          std::string& text = image->second;
          if (text.size() < offset + bytes.size()) {
            text.resize(offset + bytes.size(), '\0');
          }
          text.replace(offset, bytes.size(), bytes);
        }
      }
    }
    unsynced_.clear();
    for (auto it = renames_.rbegin(); it != renames_.rend(); ++it)
      UndoRename(*it);
    renames_.clear();
    std::error_code ignored;
    for (const std::string& path : created_) {
      std::filesystem::remove(path, ignored);
      images_.erase(path);
    }
    created_.clear();
    for (const auto& [path, image] : images_) WriteImage(path, image);
    handles_.clear();
  }

  // The contents of `path` as a power loss now would leave it (nullopt when
  // the file would be gone or is not tracked).
  std::optional<std::string> DurableImage(const std::string& path) const {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string key = Normal(path);
    if (created_.count(key) != 0) return std::nullopt;
    auto it = images_.find(key);
    if (it == images_.end()) return std::nullopt;
    return it->second;
  }

  // Sets what CacheId() answers from now on, whatever LosePower() does: ""
  // acts as a folder on a network file system, and switching the id between
  // two stations' statements puts them on different machines.  nullopt goes
  // back to the restart count.
  void SetCacheId(std::optional<std::string> id) {
    std::lock_guard<std::mutex> hold(mutex_);
    cache_id_ = std::move(id);
  }

  std::string CacheId(const DosFile&) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (cache_id_) return *cache_id_;
    return "restart-" + std::to_string(restarts_);
  }

  DosError Reserve(const DosFile& file, uint64_t offset,
                   uint64_t length) override {
    if (auto failed = Injected(FileOp::kReserve)) return *failed;
    if (disk_full_ && Grows(file, offset + length)) return DiskFull();
    return base_.Reserve(file, offset, length);
  }

  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override {
    if (auto failed = Injected(FileOp::kOpen)) {
      *out = DosFile{};
      return *failed;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string key = Normal(path);
    DosError error = base_.Open(path, mode, out);
    if (error.ok()) Track(key, *out);
    return error;
  }

  DosError Create(const std::string& path, DosFile* out) override {
    return Made(FileOp::kCreate, path, out,
                [this, &path, out] { return base_.Create(path, out); });
  }

  DosError CreateNew(const std::string& path, DosFile* out) override {
    return Made(FileOp::kCreate, path, out,
                [this, &path, out] { return base_.CreateNew(path, out); });
  }

  DosError Close(DosFile* file) override {
    std::lock_guard<std::mutex> hold(mutex_);
    handles_.erase(file->fd);
    return base_.Close(file);
  }

  DosError Read(const DosFile& file, uint64_t offset, void* buffer, size_t size,
                size_t* got) override {
    if (auto failed = Injected(FileOp::kRead)) {
      *got = 0;
      return *failed;
    }
    return base_.Read(file, offset, buffer, size, got);
  }

  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override {
    if (auto failed = Injected(FileOp::kWrite)) return *failed;
    if (disk_full_ && Grows(file, offset + size)) return DiskFull();
    DosError error = base_.Write(file, offset, data, size);
    if (error.ok()) {
      std::lock_guard<std::mutex> hold(mutex_);
      auto it = handles_.find(file.fd);
      if (it != handles_.end()) {
        unsynced_[it->second].emplace_back(
            offset, std::string(static_cast<const char*>(data), size));
      }
    }
    return error;
  }

  DosError Size(const DosFile& file, uint64_t* size) override {
    if (auto failed = Injected(FileOp::kSize)) return *failed;
    return base_.Size(file, size);
  }

  DosError Truncate(const DosFile& file, uint64_t size) override {
    if (auto failed = Injected(FileOp::kTruncate)) return *failed;
    return base_.Truncate(file, size);
  }

  DosError Sync(const DosFile& file) override {
    if (auto failed = Injected(FileOp::kSync)) return *failed;
    // The disk under the test is not forced: durability here is the image
    // kept below, and a real flush would only make the tests slow.
    DosError error = file.is_open() ? DosError::Ok()
                                    : DosError::Of(platform::kDosInvalidHandle);
    if (error.ok()) {
      std::lock_guard<std::mutex> hold(mutex_);
      auto it = handles_.find(file.fd);
      if (it != handles_.end()) {
        images_[it->second] = ReadImage(it->second);
        unsynced_.erase(it->second);
      }
    }
    return error;
  }

  DosError LockByte(const DosFile& file, uint64_t offset) override {
    if (auto failed = Injected(FileOp::kLock)) return *failed;
    return base_.LockByte(file, offset);
  }

  DosError UnlockByte(const DosFile& file, uint64_t offset) override {
    return base_.UnlockByte(file, offset);
  }
  DosError LockByteShared(const DosFile& file, uint64_t offset) override {
    return base_.LockByteShared(file, offset);
  }

  DosError Remove(const std::string& path) override {
    if (auto failed = Injected(FileOp::kRemove)) return *failed;
    std::lock_guard<std::mutex> hold(mutex_);
    DosError error = base_.Remove(path);
    if (error.ok()) {
      images_.erase(Normal(path));
      created_.erase(Normal(path));
    }
    return error;
  }

  DosError Rename(const std::string& from, const std::string& to) override {
    if (auto failed = Injected(FileOp::kRename)) return *failed;
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string source = Normal(from);
    const std::string target = Normal(to);
    PendingRename pending{source, target, std::nullopt,
                          created_.count(target) != 0};
    if (auto it = images_.find(target); it != images_.end()) {
      pending.target_image = it->second;
    } else if (std::filesystem::is_regular_file(target)) {
      pending.target_image = ReadImage(target);
    }
    DosError error = base_.Rename(from, to);
    if (!error.ok()) return error;
    renames_.push_back(pending);
    Move(source, target);
    return error;
  }

  DosError CopyAccess(const DosFile& file, const std::string& model) override {
    return base_.CopyAccess(file, model);
  }

  // As Rename, counted with it, but never over an existing name (5/80).
  DosError RenameNew(const std::string& from, const std::string& to) override {
    if (auto failed = Injected(FileOp::kRename)) return *failed;
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string source = Normal(from);
    const std::string target = Normal(to);
    DosError error = base_.RenameNew(from, to);
    if (!error.ok()) return error;
    renames_.push_back({source, target, std::nullopt, false});
    Move(source, target);
    return error;
  }

  DosError SyncFolder(const std::string& folder) override {
    if (auto failed = Injected(FileOp::kSyncFolder)) return *failed;
    std::lock_guard<std::mutex> hold(mutex_);
    // As for Sync, the folder is not really forced to disk.  The folder's
    // name is taken as the parent of a name inside it, so that "", "." and
    // a trailing "/" name it as the files' parents do.
    const std::string key =
        Parent(Normal((folder.empty() ? std::string(".") : folder) + "/x"));
    for (auto it = created_.begin(); it != created_.end();) {
      it = Parent(*it) == key ? created_.erase(it) : std::next(it);
    }
    std::erase_if(renames_, [&key](const PendingRename& r) {
      return Parent(r.to) == key;
    });
    return DosError::Ok();
  }

 protected:
  bool StartThread(std::function<void()> work, std::thread* thread) override {
    if (Injected(FileOp::kThread)) return false;
    return FileSystem::StartThread(std::move(work), thread);
  }

 private:
  struct Failure {
    FileOp op;
    int at;  // the count of `op` that fails
    DosError error;
  };
  struct PendingRename {
    std::string from, to;
    std::optional<std::string> target_image;  // what `to` held before
    bool target_created;                      // `to` was itself not yet durable
  };

  static size_t Index(FileOp op) { return static_cast<size_t>(op); }

  static std::string Normal(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
  }

  static std::string Parent(const std::string& normal_path) {
    return std::filesystem::path(normal_path).parent_path().string();
  }

  static std::string ReadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Overwrites and then cuts, rather than truncating first: a file system
  // that flushes a file truncated to nothing and written again on its close
  // would make every power loss wait for the disk.
  static void WriteImage(const std::string& path, const std::string& image) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      if (!out) {
        std::ofstream made(path, std::ios::binary);
        made.write(image.data(), static_cast<std::streamsize>(image.size()));
        return;
      }
      out.write(image.data(), static_cast<std::streamsize>(image.size()));
    }
    std::error_code ignored;
    std::filesystem::resize_file(path, image.size(), ignored);
  }

  static DosError DiskFull() {
    return DosError{platform::kDosUnknownError, platform::kDosExtendedDiskFull};
  }

  // True when a file would have to grow to hold `end` bytes.
  bool Grows(const DosFile& file, uint64_t end) {
    uint64_t size = 0;
    return !base_.Size(file, &size).ok() || end > size;
  }

  // Counts a call of `op`; the error to give when it is one to fail.
  std::optional<DosError> Injected(FileOp op) {
    std::lock_guard<std::mutex> hold(mutex_);
    const int count = ++counts_[Index(op)];
    if (dead_) return DosError{platform::kDosUnknownError, 31};
    if (cut_ && cut_->first == op && cut_->second == count) {
      dead_ = true;  // this call is done; the ones after it find no power
      cut_ = std::nullopt;
    }
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (it->op == op && it->at == count) {
        const DosError error = it->error;
        failures_.erase(it);
        return error;
      }
    }
    return always_[Index(op)];
  }

  // Remembers a handle's file; a file seen for the first time is taken as
  // being on disk as it is.
  void Track(const std::string& key, const DosFile& file) {
    handles_[file.fd] = key;
    if (images_.count(key) == 0) images_[key] = ReadImage(key);
  }

  template <typename MakeFile>
  DosError Made(FileOp op, const std::string& path, DosFile* out,
                MakeFile make) {
    if (auto failed = Injected(op)) {
      *out = DosFile{};
      return *failed;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string key = Normal(path);
    std::error_code ignored;
    const bool existed =
        std::filesystem::exists(std::filesystem::symlink_status(key, ignored));
    if (existed && images_.count(key) == 0) images_[key] = ReadImage(key);
    DosError error = make();
    if (!error.ok()) return error;
    if (!existed) {
      created_.insert(key);
      images_[key] = "";
    }
    handles_[out->fd] = key;
    return error;
  }

  void Move(const std::string& from, const std::string& to) {
    images_.erase(to);
    created_.erase(to);
    if (auto node = images_.extract(from)) {
      node.key() = to;
      images_.insert(std::move(node));
    }
    if (created_.erase(from) != 0) created_.insert(to);
    for (auto& [fd, path] : handles_) {
      if (path == from) path = to;
    }
  }

  void UndoRename(const PendingRename& r) {
    std::error_code ignored;
    std::filesystem::rename(r.to, r.from, ignored);
    Move(r.to, r.from);
    if (r.target_image) {
      images_[r.to] = *r.target_image;
      WriteImage(r.to, *r.target_image);
      if (r.target_created) created_.insert(r.to);
    }
  }

  mutable std::mutex mutex_;
  platform::PosixFileSystem base_;
  std::array<int, static_cast<size_t>(FileOp::kCount)> counts_{};
  std::array<std::optional<DosError>, static_cast<size_t>(FileOp::kCount)>
      always_{};
  std::vector<Failure> failures_;
  std::map<int, std::string> handles_;         // open descriptor -> file
  std::map<std::string, std::string> images_;  // file -> image on disk
  std::set<std::string> created_;  // files whose folder was not synced since
  std::vector<PendingRename> renames_;  // renames whose folder was not synced
  // Writes since each file's last sync, in order.
  std::map<std::string, std::vector<std::pair<uint64_t, std::string>>>
      unsynced_;
  bool disk_full_ = false;
  bool dead_ = false;
  std::optional<std::pair<FileOp, int>> cut_;
  int restarts_ = 0;
  std::optional<std::string> cache_id_;
};

}  // namespace taldo::test_support

#endif  // TALDO_TESTS_SUPPORT_FAULT_FILE_SYSTEM_H_
