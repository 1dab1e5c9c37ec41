// A station that updates the CASES file set of the current folder without
// end and tells, on standard output, each update before it starts it and
// once it is done, for tests that kill it at random moments and then look
// for every update it acknowledged.
//
//   prog_acked_updates FIRST [--kill-after-cpu MICROSECONDS]
//
// It shares the set (which must exist) and reads the record numbers of its
// cases.  Then round r (from 0) adds the case of number FIRST + r; every
// second round changes a case it knows to the case of that number; every
// third round deletes a case it knows.  The lines, each written at once:
//
//   ADD A<n>            before ADD of case A<n>
//   PUT <record> P<n>   before PUT of record <record> as case P<n>
//   DEL <record>        before DELETE of record <record>
//   OK [<record>]       the update is done (ADD gives the new record)
//
// Case A<n> or P<n> has the caption "CAPTION <n>", the date 60000 + n % 5000
// and the remarks "remarks <n>" (none when n is a multiple of 4).
//
// With --kill-after-cpu it sends itself SIGKILL once it has used that much
// processor time: a kill timed so lands where the station works, between
// the writes of an update, more often than one from another process.
//
// Exit status: 2 the set could not be shared; 3 an update failed; 64 bad
// arguments; 70 a run-time stop.  It ends otherwise only by a signal.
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
#include "runtime/core/fatal.h"
#include "runtime/files/statements.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "tests/support/processor_timer.h"
#include "tests/support/record_text.h"

namespace {

using taldo::test_support::PutText;

using namespace taldo;

constexpr int kExitCannotShare = 2;
constexpr int kExitUpdateFailed = 3;
constexpr int kExitUsage = 64;
constexpr int kExitStopped = 70;

void Fill(files::RecordFile& cases, char kind, uint32_t n) {
  uint8_t* r = cases.record();
  const std::string id = std::to_string(n);
  PutText(r + app::kCaseNoOffset, app::kCaseNoLength, kind + id);
  PutText(r + app::kCaptionOffset, app::kCaptionLength, "CAPTION " + id);
  PutText(r + app::kJudgeOffset, app::kJudgeLength, "JUDGE");
  PutText(r + app::kStatusOffset, app::kStatusLength, "OPN");
  core::PutU32(r + app::kDateOffset, 60000 + n % 5000);
  PutText(r + app::kAttyOffset, app::kAttyLength, n % 3 == 0 ? "" : "ABC");
  PutText(r + app::kAcctOffset, app::kAcctLength, n % 2 == 0 ? "" : "ACCT");
  PutText(r + app::kActionCodeOffset, app::kActionCodeLength, "HR");
  PutText(cases.memo().data(), app::kRemarksLength,
          n % 4 == 0 ? "" : "remarks " + id);
}

void Say(const std::string& line) {
  platform::WriteStandardOutput(line + "\n");
}

int Main(int argc, char** argv) {
  if (argc < 2) return kExitUsage;
  const uint32_t first =
      static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  long kill_after = 0;
  if (argc == 4 && std::strcmp(argv[2], "--kill-after-cpu") == 0) {
    kill_after = std::atol(argv[3]);
    if (kill_after <= 0) return kExitUsage;
  } else if (argc != 2) {
    platform::WriteStandardError(
        "usage: prog_acked_updates FIRST [--kill-after-cpu MICROSECONDS]\n");
    return kExitUsage;
  }
  core::SetFatalHandler([](const core::FatalReport& report) {
    platform::WriteStandardError(report.text);
    platform::ExitImmediately(kExitStopped);
  });
  files::RecordFile cases(&app::CasesDeclaration());
  if (files::Share(cases) != 0) return kExitCannotShare;
  std::vector<uint32_t> known;
  files::Set(cases);
  while (files::Next(cases) == 0) known.push_back(files::Pointer(cases));
  if (kill_after > 0)
    test_support::RaiseAfterProcessorTime(SIGKILL, kill_after);
  std::mt19937 random(platform::RandomNumber());
  for (uint32_t round = 0;; ++round) {
    const uint32_t n = first + round;
    Say("ADD A" + std::to_string(n));
    Fill(cases, 'A', n);
    if (files::Add(cases) != 0) return kExitUpdateFailed;
    known.push_back(files::Pointer(cases));
    Say("OK " + std::to_string(known.back()));
    if (round % 2 == 1) {
      const uint32_t record = known[random() % known.size()];
      if (files::Get(cases, record) != 0) return kExitUpdateFailed;
      Say("PUT " + std::to_string(record) + " P" + std::to_string(n));
      Fill(cases, 'P', n);
      if (files::Put(cases) != 0) return kExitUpdateFailed;
      Say("OK");
    }
    if (round % 3 == 2) {
      const size_t at = random() % known.size();
      if (files::Get(cases, known[at]) != 0) return kExitUpdateFailed;
      Say("DEL " + std::to_string(known[at]));
      if (files::Delete(cases) != 0) return kExitUpdateFailed;
      known.erase(known.begin() + static_cast<long>(at));
      Say("OK");
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
