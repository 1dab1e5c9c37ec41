// The application's part in start-up and in the end of the program.
//
// main() calls RegisterApplicationSteps() once, before core::RunProgram:
//   start, run-time state phase: the file manager's waits (header lock,
//       held records, busy files) poll the keyboard break;
//   end, close-files step: CASES is closed if it is still open (the program
//       itself never closes it).
#ifndef TALDO_APP_APP_STEPS_H_
#define TALDO_APP_APP_STEPS_H_

namespace taldo::app {

void RegisterApplicationSteps();

}  // namespace taldo::app

#endif  // TALDO_APP_APP_STEPS_H_
