// A station that holds one case: it shares the CASES file set of the
// current folder, reads record RECORD with HOLD and prints "HOLDING RECORD"
// once it holds it.  It keeps the hold until its standard input ends (the
// test writes a line and closes the pipe, or just closes it), then releases
// the record and prints "RELEASED".  Killed, it leaves the hold on disk, as a
// station that stopped would.
//
//   prog_hold_case RECORD
//
// Exit status: 0 released; 2 the file set could not be shared; 3 the record
// could not be read; 64 bad arguments.
#include <cstdlib>
#include <string>

#include "app/cases_file.h"
#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "runtime/files/statements.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"

namespace {

using namespace taldo;

constexpr int kExitUsage = 64;
constexpr int kExitCannotShare = 2;
constexpr int kExitCannotHold = 3;
constexpr int kExitStopped = 70;

int Main(int argc, char** argv) {
  if (argc != 2) {
    platform::WriteStandardError("usage: prog_hold_case RECORD\n");
    return kExitUsage;
  }
  char* end = nullptr;
  const unsigned long record = std::strtoul(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || record == 0) {
    platform::WriteStandardError("prog_hold_case: bad record number\n");
    return kExitUsage;
  }
  core::SetFatalHandler([](const core::FatalReport& report) {
    platform::WriteStandardError(report.text);
    platform::ExitImmediately(kExitStopped);
  });
  files::RecordFile cases(&app::CasesDeclaration());
  if (int rc = files::Share(cases); rc != 0) {
    platform::WriteStandardError("prog_hold_case: SHARE " +
                                 core::ErrorMessage(rc) + "\n");
    return kExitCannotShare;
  }
  files::Hold(cases);
  if (int rc = files::Get(cases, static_cast<uint32_t>(record)); rc != 0) {
    platform::WriteStandardError("prog_hold_case: GET " +
                                 core::ErrorMessage(rc) + "\n");
    return kExitCannotHold;
  }
  platform::WriteStandardOutput("HOLDING " + std::to_string(record) + "\n");
  std::string ignored;
  platform::ReadStandardInput(&ignored);
  files::Release(cases);
  files::Close(cases);
  platform::WriteStandardOutput("RELEASED\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
