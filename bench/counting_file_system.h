// A file system laid over the one in use that counts the calls which become
// system calls on a read path: positioned reads (one pread each) and byte
// lock calls (one fcntl each).  A benchmark installs it with
// platform::ScopedFileSystem around the work it counts and reads the
// counters before and after.
#ifndef TALDO_BENCH_COUNTING_FILE_SYSTEM_H_
#define TALDO_BENCH_COUNTING_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>

#include "runtime/platform/forwarding_file_system.h"

namespace taldo::bench {

class CountingFileSystem final : public platform::ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(&platform::CurrentFileSystem()) {}
  CountingFileSystem(const CountingFileSystem&) = delete;
  CountingFileSystem& operator=(const CountingFileSystem&) = delete;

  platform::DosError Read(const platform::DosFile& file, uint64_t offset,
                          void* buffer, size_t size, size_t* got) override {
    ++reads;
    return ForwardingFileSystem::Read(file, offset, buffer, size, got);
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
};

}  // namespace taldo::bench

#endif  // TALDO_BENCH_COUNTING_FILE_SYSTEM_H_
