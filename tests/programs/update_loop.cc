// A station that updates the CASES file set of the current folder without
// end, for tests that end it from outside at random moments.  It creates the
// set when missing, shares it, and then repeats: ADD a case with remarks;
// every second round PUT a case with a new date (a key change) and new
// remarks; every third round DELETE a case.  After each round it writes
// "ROUND n" to standard output, so the test can wait for progress.
//
//   prog_update_loop [--terminal-handlers] [--raise SIGNAL CPU_MICROSECONDS]
//
// With --terminal-handlers it installs the signal handlers of the
// interactive program (the handlers of an end signal restore the terminal
// and raise the signal again; SIGINT then is the keyboard break, which only
// sets a flag).  Without, every end signal has its default action.
//
// With --raise it sends itself SIGNAL (a number) once it has used
// CPU_MICROSECONDS of processor time.  A signal from another process mostly
// lands while the station waits for the disk; one timed by processor time
// lands where the station works, between the writes of an update.
//
// Exit status: 2 the set could not be created or shared; 3 an update
// failed; 64 bad arguments; 70 a run-time stop.  It ends otherwise only by a
// signal.
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "runtime/files/statements.h"
#include "runtime/platform/process.h"
#include "runtime/platform/signals.h"
#include "runtime/platform/standard_streams.h"
#include "tests/support/processor_timer.h"
#include "tests/support/record_text.h"

namespace {

using taldo::test_support::PutText;

using namespace taldo;

constexpr int kExitUsage = 64;
constexpr int kExitCannotShare = 2;
constexpr int kExitUpdateFailed = 3;
constexpr int kExitStopped = 70;

void Fill(files::RecordFile& cases, uint32_t n, uint32_t date) {
  uint8_t* r = cases.record();
  const std::string id = std::to_string(n);
  PutText(r + app::kCaseNoOffset, app::kCaseNoLength, "C-" + id);
  PutText(r + app::kCaptionOffset, app::kCaptionLength, "CAPTION " + id);
  PutText(r + app::kJudgeOffset, app::kJudgeLength, "JUDGE");
  PutText(r + app::kStatusOffset, app::kStatusLength, "OPN");
  core::PutU32(r + app::kDateOffset, date);
  PutText(r + app::kAttyOffset, app::kAttyLength, n % 3 == 0 ? "" : "ABC");
  PutText(r + app::kAcctOffset, app::kAcctLength, n % 2 == 0 ? "" : "ACCT");
  PutText(r + app::kActionCodeOffset, app::kActionCodeLength, "HR");
  PutText(cases.memo().data(), app::kRemarksLength,
          n % 4 == 0 ? "" : "remarks of case " + id);
}

int Main(int argc, char** argv) {
  bool terminal_handlers = false;
  int raise_signal = 0;
  long raise_after = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--terminal-handlers") == 0) {
      terminal_handlers = true;
    } else if (std::strcmp(argv[i], "--raise") == 0 && i + 2 < argc) {
      raise_signal = std::atoi(argv[i + 1]);
      raise_after = std::atol(argv[i + 2]);
      i += 2;
    } else {
      platform::WriteStandardError(
          "usage: prog_update_loop [--terminal-handlers] "
          "[--raise SIGNAL CPU_MICROSECONDS]\n");
      return kExitUsage;
    }
  }
  if (raise_signal <= 0 || raise_signal >= NSIG || raise_after <= 0) {
    if (raise_signal != 0 || raise_after != 0) return kExitUsage;
  }
  core::SetFatalHandler([](const core::FatalReport& report) {
    platform::WriteStandardError(report.text);
    platform::ExitImmediately(kExitStopped);
  });
  // A program started in the background may have inherited SIGINT and
  // SIGQUIT ignored; the end signals get their default action here.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) signal(sig, SIG_DFL);
  if (terminal_handlers) platform::InstallTerminalSignals("", 0);
  files::RecordFile cases(&app::CasesDeclaration());
  int rc = files::Share(cases);
  if (rc == 2) {
    if (files::Create(cases) != 0) return kExitCannotShare;
    files::Close(cases);
    rc = files::Share(cases);
  }
  if (rc != 0) {
    platform::WriteStandardError("prog_update_loop: SHARE " +
                                 core::ErrorMessage(rc) + "\n");
    return kExitCannotShare;
  }
  if (raise_signal != 0)
    test_support::RaiseAfterProcessorTime(raise_signal, raise_after);
  std::mt19937 random(platform::RandomNumber());
  std::vector<uint32_t> added;
  for (uint32_t round = 1;; ++round) {
    Fill(cases, random() % 100000, 60000 + random() % 5000);
    if (files::Add(cases) != 0) return kExitUpdateFailed;
    added.push_back(files::Pointer(cases));
    if (round % 2 == 0) {
      const uint32_t pick = added[random() % added.size()];
      if (files::Get(cases, pick) == 0) {
        Fill(cases, random() % 100000, 60000 + random() % 5000);
        if (files::Put(cases) != 0) return kExitUpdateFailed;
      }
    }
    if (round % 3 == 0) {
      const size_t at = random() % added.size();
      if (files::Get(cases, added[at]) == 0 && files::Delete(cases) != 0) {
        return kExitUpdateFailed;
      }
      added.erase(added.begin() + static_cast<long>(at));
    }
    platform::WriteStandardOutput("ROUND " + std::to_string(round) + "\n");
  }
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
