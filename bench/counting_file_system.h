// A file system laid over the one in use that counts the calls which become
// system calls on a read path: positioned reads (one pread each) and byte
// lock calls (one fcntl each), and the reads of each file by its name (a
// read at offset 0 also counted apart: a data file's header).  A benchmark
// installs it with platform::ScopedFileSystem around the work it counts and
// reads the counters before and after.  Reads served from a mapping of the
// file (platform::MappedView) are no system calls and are not counted.
#ifndef TALDO_BENCH_COUNTING_FILE_SYSTEM_H_
#define TALDO_BENCH_COUNTING_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "runtime/platform/forwarding_file_system.h"

namespace taldo::bench {

class CountingFileSystem final : public platform::ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(&platform::CurrentFileSystem()) {}
  CountingFileSystem(const CountingFileSystem&) = delete;
  CountingFileSystem& operator=(const CountingFileSystem&) = delete;

  // Reads through a mapping make no system call: they stay as they are.
  bool ReadsMayBeMapped() const override { return base().ReadsMayBeMapped(); }

  platform::DosError Read(const platform::DosFile& file, uint64_t offset,
                          void* buffer, size_t size, size_t* got) override {
    ++reads;
    const std::string& name = NameOf(file.fd);
    ++reads_of[name];
    if (offset == 0) ++reads_of[name + " at 0"];
    return ForwardingFileSystem::Read(file, offset, buffer, size, got);
  }
  platform::DosError Close(platform::DosFile* file) override {
    names_.erase(file->fd);
    return ForwardingFileSystem::Close(file);
  }
  platform::DosError LockByte(const platform::DosFile& file,
                              uint64_t offset) override {
    ++locks;
    return ForwardingFileSystem::LockByte(file, offset);
  }
  platform::DosError UnlockByte(const platform::DosFile& file,
                                uint64_t offset) override {
    ++locks;
    return ForwardingFileSystem::UnlockByte(file, offset);
  }

  uint64_t reads = 0;
  uint64_t locks = 0;
  std::map<std::string, uint64_t> reads_of;

 private:
  // The name of the file open as `fd`, found once: the files counted may
  // have been opened before this file system was installed.
  const std::string& NameOf(int fd) {
    auto known = names_.find(fd);
    if (known != names_.end()) return known->second;
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink(
        "/proc/self/fd/" + std::to_string(fd), error);
    return names_[fd] = error ? "?" : path.filename().string();
  }
  std::map<int, std::string> names_;
};

}  // namespace taldo::bench

#endif  // TALDO_BENCH_COUNTING_FILE_SYSTEM_H_
