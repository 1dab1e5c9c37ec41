// A station that dies by SIGKILL while it makes the CASES file set, for tests
// of what the next station or tool finds.  In the current folder it makes
// the set as the program's start does when SHARE found none (CREATE for a
// set that should exist), and kills itself right after its CALLS-th call to
// the file system: opens, creates, reads, writes, syncs, locks and unlocks,
// removes, renames and folder syncs all count.
//
//   prog_die_in_create CALLS
//
// When the creation makes fewer calls, the program writes "DONE" and the
// number of calls it made to standard output and exits 0.  Other exit
// statuses: 3 the creation failed; 64 bad arguments; 70 a run-time stop.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "app/cases_file.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/statements.h"
#include "runtime/platform/forwarding_file_system.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"

namespace {

using namespace taldo;
using platform::DosError;
using platform::DosFile;

constexpr int kExitCreateFailed = 3;
constexpr int kExitUsage = 64;
constexpr int kExitStopped = 70;

// Passes every call to the file system below and dies after the last one
// allowed.
class DyingFileSystem : public platform::ForwardingFileSystem {
 public:
  DyingFileSystem(platform::FileSystem* base, int calls)
      : ForwardingFileSystem(base), calls_left_(calls) {}

  int calls_made() const { return calls_made_; }

  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override {
    return Counted(base().Open(path, mode, out));
  }
  DosError Create(const std::string& path, DosFile* out) override {
    return Counted(base().Create(path, out));
  }
  DosError CreateNew(const std::string& path, DosFile* out) override {
    return Counted(base().CreateNew(path, out));
  }
  DosError Close(DosFile* file) override { return Counted(base().Close(file)); }
  DosError Read(const DosFile& file, uint64_t offset, void* buffer, size_t size,
                size_t* got) override {
    return Counted(base().Read(file, offset, buffer, size, got));
  }
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override {
    return Counted(base().Write(file, offset, data, size));
  }
  DosError Size(const DosFile& file, uint64_t* size) override {
    return Counted(base().Size(file, size));
  }
  DosError Truncate(const DosFile& file, uint64_t size) override {
    return Counted(base().Truncate(file, size));
  }
  DosError Sync(const DosFile& file) override {
    return Counted(base().Sync(file));
  }
  DosError LockByte(const DosFile& file, uint64_t offset) override {
    return Counted(base().LockByte(file, offset));
  }
  DosError UnlockByte(const DosFile& file, uint64_t offset) override {
    return Counted(base().UnlockByte(file, offset));
  }
  DosError Remove(const std::string& path) override {
    return Counted(base().Remove(path));
  }
  DosError Rename(const std::string& from, const std::string& to) override {
    return Counted(base().Rename(from, to));
  }
  DosError RenameNew(const std::string& from, const std::string& to) override {
    return Counted(base().RenameNew(from, to));
  }
  DosError SyncFolder(const std::string& folder) override {
    return Counted(base().SyncFolder(folder));
  }

 private:
  DosError Counted(DosError error) {
    ++calls_made_;
    if (--calls_left_ == 0) {
      kill(getpid(), SIGKILL);
      for (;;) pause();
    }
    return error;
  }

  // Sync may run on helper threads (SyncAll).
  std::atomic<int> calls_left_;
  std::atomic<int> calls_made_{0};
};

int Main(int argc, char** argv) {
  if (argc != 2 || std::atoi(argv[1]) < 1) {
    platform::WriteStandardError("usage: prog_die_in_create CALLS\n");
    return kExitUsage;
  }
  core::SetFatalHandler([](const core::FatalReport& report) {
    platform::WriteStandardError(report.text);
    platform::ExitImmediately(kExitStopped);
  });
  DyingFileSystem dying(&platform::CurrentFileSystem(), std::atoi(argv[1]));
  platform::ScopedFileSystem use(&dying);
  files::RecordFile cases(&app::CasesDeclaration());
  if (files::CreateIfMissing(cases) != 0) return kExitCreateFailed;
  platform::WriteStandardOutput("DONE " + std::to_string(dying.calls_made()) +
                                "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
