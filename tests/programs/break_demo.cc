// A small program that starts like taldo and waits for keys, so that the
// end-to-end tests can drive the keyboard break, the stop screen and the
// terminal on a pseudo-terminal.  Its main procedure shows a line, then reads
// keys until Esc, showing the code of each key it gets on row 3.  A few keys
// raise the run-time's other screens:
//   F  fatal error 35 "ERROR FROM GET" (the "Program Halt" window)
//   S  the stop statement with the reason "DEMO STOP"
//   P  a printer write that fails once with "out of paper" (the critical
//      error prompt); row 5 tells how it ended
#include <array>
#include <cstdio>

#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/screen_buffer.h"
#include "runtime/core/critical_error.h"
#include "runtime/core/error.h"
#include "runtime/core/procedure.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/startup.h"
#include "runtime/core/stop_screen.h"

namespace {

using namespace taldo;

constexpr uint8_t kAttribute = 0x1F;
// The system's error number for a failed write (fixed).
constexpr int kDosWriteFault = 29;

void ShowLine(int row, const char* text) {
  console::write_run(console::kRunSetAttribute | console::kRunNulFillsBlanks,
                     kAttribute, console::kScreenColumns, 1, row, text);
}

// Fails the first time with a critical "out of paper" error, then works.
void PrintOnce() {
  int attempts = 0;
  core::CriticalError printer;
  const platform::DosError result =
      core::RunDeviceOperation(printer, [&attempts]() -> platform::DosError {
        if (++attempts == 1) {
          return core::CriticalDosError(kDosWriteFault,
                                        core::critical_type::kOutOfPaper);
        }
        return platform::DosError::Ok();
      });
  char text[48];
  std::snprintf(text, sizeof text, "PRINT: %s AFTER %d",
                result.ok() ? "DONE" : "FAILED", attempts);
  ShowLine(5, text);
}

void DEMO() {
  ShowLine(1, "BREAK DEMO: keys are shown, Esc ends");
  int count = 0;
  for (;;) {
    const console::KeyCode key = console::read_key();
    if (key == console::kKeyEsc) return;
    if (key == 'F') core::FatalError(35, "ERROR FROM GET");
    if (key == 'S') core::Stop("DEMO STOP");
    if (key == 'P') PrintOnce();
    char text[48];
    std::snprintf(text, sizeof text, "KEY %d: %04X", ++count, key);
    ShowLine(3, text);
  }
}

const std::array<core::ModuleEntry, 1> kModules = {{{"DEMO.PRO", true}}};
const std::array<core::ProcedureEntry, 1> kProcedures = {
    {{"DEMO", &kModules[0], &DEMO}}};
const core::ProcedureTable kTable{kModules, kProcedures};

}  // namespace

int main(int argc, char** argv) {
  core::RegisterRuntimeScreens();
  return core::RunProgram(argc, argv, kTable);
}
