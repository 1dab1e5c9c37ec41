// A station that dies by SIGKILL at a chosen point of one update's commit,
// for tests of what the next station finds.  It shares the CASES file set of
// the current folder, makes one update, and kills itself once the update's
// journal sync has returned and WRITES more writes have been made (0: at
// once after the sync, before anything is written in place).
//
//   prog_die_in_commit WRITES add CASE_NO
//   prog_die_in_commit WRITES put RECORD CASE_NO
//   prog_die_in_commit WRITES delete RECORD
//
// add adds a case; put gives record RECORD the case number CASE_NO, a date
// one day later and other remarks (a key change and a memo change); delete
// deletes record RECORD.
//
// When the update's commit makes fewer writes than asked, the update
// finishes: the program writes "DONE" to standard output, closes the set
// and exits 0.  Other exit statuses: 2 the set could not be shared; 3 the
// record could not be read or the update failed; 64 bad arguments; 70 a
// run-time stop.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/statements.h"
#include "runtime/platform/forwarding_file_system.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "tests/support/record_text.h"

namespace {

using taldo::test_support::PutText;

using namespace taldo;
using platform::DosError;
using platform::DosFile;

constexpr int kExitCannotShare = 2;
constexpr int kExitUpdateFailed = 3;
constexpr int kExitUsage = 64;
constexpr int kExitStopped = 70;

// Passes every call to the file system below; once armed, the first
// successful sync of the journal file starts the count of writes after
// which the process dies.
class DyingFileSystem : public platform::ForwardingFileSystem {
 public:
  explicit DyingFileSystem(platform::FileSystem* base)
      : ForwardingFileSystem(base) {}

  // Dies after `writes` writes that follow the next journal sync.
  void Arm(int writes) {
    writes_left_ = writes;
    armed_ = true;
  }
  void Disarm() {
    armed_ = false;
    synced_ = false;
  }

  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override {
    DosError error = base().Open(path, mode, out);
    Note(path, *out, error);
    return error;
  }
  DosError Create(const std::string& path, DosFile* out) override {
    DosError error = base().Create(path, out);
    Note(path, *out, error);
    return error;
  }
  DosError CreateNew(const std::string& path, DosFile* out) override {
    DosError error = base().CreateNew(path, out);
    Note(path, *out, error);
    return error;
  }
  DosError Close(DosFile* file) override {
    if (file->fd == journal_fd_) journal_fd_ = -1;
    return base().Close(file);
  }
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override {
    if (synced_) {
      if (writes_left_ == 0) Die();
      --writes_left_;
    }
    return base().Write(file, offset, data, size);
  }
  DosError Sync(const DosFile& file) override {
    DosError error = base().Sync(file);
    if (error.ok() && armed_ && file.fd == journal_fd_) {
      armed_ = false;
      synced_ = true;
      if (writes_left_ == 0) Die();
    }
    return error;
  }

 private:
  void Note(const std::string& path, const DosFile& file,
            const DosError& error) {
    const bool journal =
        path.size() >= 4 && path.compare(path.size() - 4, 4, ".JNL") == 0;
    if (error.ok() && journal) journal_fd_ = file.fd;
  }
  [[noreturn]] static void Die() {
    kill(getpid(), SIGKILL);
    for (;;) pause();
  }

  // Sync may run on helper threads (SyncAll).
  std::atomic<int> journal_fd_{-1};
  std::atomic<bool> armed_{false};
  std::atomic<bool> synced_{false};
  std::atomic<int> writes_left_{0};
};

void Fill(files::RecordFile& cases, const std::string& case_no) {
  uint8_t* r = cases.record();
  PutText(r + app::kCaseNoOffset, app::kCaseNoLength, case_no);
  PutText(r + app::kCaptionOffset, app::kCaptionLength, "CAPTION " + case_no);
  PutText(r + app::kJudgeOffset, app::kJudgeLength, "JUDGE");
  PutText(r + app::kStatusOffset, app::kStatusLength, "OPN");
  core::PutU32(r + app::kDateOffset, 60000);
  PutText(r + app::kAttyOffset, app::kAttyLength, "ABC");
  PutText(r + app::kAcctOffset, app::kAcctLength, "ACCT");
  PutText(r + app::kActionCodeOffset, app::kActionCodeLength, "HR");
  PutText(cases.memo().data(), app::kRemarksLength, "remarks of " + case_no);
}

int Usage() {
  platform::WriteStandardError(
      "usage: prog_die_in_commit WRITES add CASE_NO | put RECORD CASE_NO | "
      "delete RECORD\n");
  return kExitUsage;
}

int Main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const int writes = std::atoi(argv[1]);
  const std::string op = argv[2];
  if (writes < 0 ||
      !((op == "add" && argc == 4) || (op == "put" && argc == 5) ||
        (op == "delete" && argc == 4))) {
    return Usage();
  }
  core::SetFatalHandler([](const core::FatalReport& report) {
    platform::WriteStandardError(report.text);
    platform::ExitImmediately(kExitStopped);
  });
  DyingFileSystem dying(&platform::CurrentFileSystem());
  platform::ScopedFileSystem use(&dying);
  files::RecordFile cases(&app::CasesDeclaration());
  if (files::Share(cases) != 0) return kExitCannotShare;
  if (op != "add") {
    const uint32_t record =
        static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    if (files::Get(cases, record) != 0) return kExitUpdateFailed;
  }
  int rc = 0;
  if (op == "add") {
    Fill(cases, argv[3]);
    dying.Arm(writes);
    rc = files::Add(cases);
  } else if (op == "put") {
    uint8_t* r = cases.record();
    PutText(r + app::kCaseNoOffset, app::kCaseNoLength, argv[4]);
    core::PutU32(r + app::kDateOffset, core::GetU32(r + app::kDateOffset) + 1);
    PutText(cases.memo().data(), app::kRemarksLength,
            std::string("changed to ") + argv[4]);
    dying.Arm(writes);
    rc = files::Put(cases);
  } else {
    dying.Arm(writes);
    rc = files::Delete(cases);
  }
  dying.Disarm();
  if (rc != 0) return kExitUpdateFailed;
  platform::WriteStandardOutput("DONE\n");
  files::Close(cases);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
