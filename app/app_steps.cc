/*
 * Registers two application steps with the runtime: at start-up, file waits are set to poll the
 * keyboard break; at the end, CASES is closed.
 */
#include "app/app_steps.h"

#include "app/globals.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/startup.h"
#include "runtime/files/statements.h"

namespace taldo::app {

void RegisterApplicationSteps() {
  core::AddStartStep(core::StartPhase::kState, "file waits",
                     [](const core::StartupSettings&) {
                       files::InstallBreakPollInWaits();
                       return true;
                     });
  core::AddEndStep(core::EndStepOrder::kCloseFiles, "close CASES", [] {
    // The open check skips the close when CASES is already closed or never opened.
    if (CASES().is_open()) files::Close(CASES());
  });
}

}  // namespace taldo::app
