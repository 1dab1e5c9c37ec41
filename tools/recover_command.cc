// taldofile recover: finishes what the journal holds and brings the whole
// set to disk, as the first station to open the set would, while stations
// may be running.
#include <string>

#include "runtime/platform/process.h"
#include "tools/commands.h"
#include "tools/journal_set.h"

namespace taldo::tools {

int RecoverCommand() {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  LockedSet set;
  if (int status = set.Open(path, "recover"); status != 0) return status;
  int replayed = 0;
  std::string failed;
  if (int rc = set.RecoverAndCheckpoint(&replayed, &failed); rc != 0) {
    if (!set.refusal().empty()) {
      Complain("recover: " + failed + ": " + set.refusal() + "; " +
               CodeText(rc) +
               ": the journal is refused and nothing was "
               "written");
      return kExitCannotOpen;
    }
    Complain("recover: " + (failed.empty() ? path : failed) + ": " +
             CodeText(rc) + "; nothing more was done");
    return kExitCannotOpen;
  }
  platform::WriteStandardOutput(
      replayed == 0 ? std::string("Nothing to recover\n")
                    : "Recovered " + std::to_string(replayed) +
                          (replayed == 1 ? " update\n" : " updates\n"));
  return kExitOk;
}

}  // namespace taldo::tools
