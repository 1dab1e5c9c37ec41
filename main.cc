// taldo: the case-management program.  Everything happens in the run-time's
// start-up, which calls the main procedure of the application's procedure
// table and returns the exit status.  Layers that take part in start-up and
// the end of the program register their steps here, before the start-up runs
// (core::AddStartStep, core::AddEndStep).
#include "app/app_steps.h"
#include "app/procedure_table.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/startup.h"

int main(int argc, char** argv) {
  // The screen, the keyboard break, the "Program Halt" window and the
  // critical-error prompt.
  taldo::core::RegisterRuntimeScreens();
  // The keyboard break inside file waits; the case file closed at the end.
  taldo::app::RegisterApplicationSteps();
  return taldo::core::RunProgram(argc, argv, taldo::app::Procedures());
}
