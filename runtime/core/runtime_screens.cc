#include "runtime/core/runtime_screens.h"

#include <utility>

#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/screen_buffer.h"
#include "runtime/console/terminal_console.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/critical_error.h"
#include "runtime/core/critical_prompt.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/fatal.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/program_halt.h"
#include "runtime/core/startup.h"
#include "runtime/platform/standard_streams.h"
#include "runtime/platform/terminal.h"

namespace taldo::core {
namespace {

// Fixed: the descriptors of standard input and output.
constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
// Fixed: the exit status when a key is wanted and nobody can type one; the
// program ends as a quit from the stop screen would.
constexpr int kNoKeyboardExitStatus = 0;

RuntimeScreenOptions g_options;
bool g_keyboard = true;
ProgramEndHook g_end_hook;

bool IsTerminal(int fd) {
  platform::Terminal probe;  // does not own or change the descriptor
  return probe.OpenDescriptors(fd, fd);
}

// Without a terminal the program keeps a console in memory.  Nobody can type
// on it: a key read ends the program (at the end of the program, where the
// error window may wait, Esc is given instead so the end can go on).
void InstallConsoleWithoutKeyboard() {
  static console::VirtualDevice* device = new console::VirtualDevice();
  static console::Console* con = new console::Console(device);
  device->SetIdleLimitMs(1);
  device->SetExhaustedHandler([] {
    if (EndSequenceStarted()) {
      device->PushCode(console::kKeyEsc);
      return;
    }
    EndProgramFromScreen(kNoKeyboardExitStatus);
  });
  console::SetConsole(con);
  con->Start();
  SetKeyboardAvailable(false);
}

bool StartDisplay(const StartupSettings& settings) {
  if (!(IsTerminal(kStandardInput) && IsTerminal(kStandardOutput) &&
        console::StartTerminalConsole())) {
    InstallConsoleWithoutKeyboard();
  }
  console::Console& con = console::TheConsole();
  const Switches& s = settings.switches;
  con.SetBlankDelayMinutes(s.blank_minutes);
  con.SetBeepEnabled(s.sound);
  con.SetEnhancedKeyboard(s.extended_keyboard);
  SetRuntimeScreenOptions(RuntimeScreenOptionsFrom(s));
  return true;
}

void ShowFatalReportEverywhere(std::string_view report) {
  // Without a terminal nobody sees the window: the report also goes to
  // standard error.
  if (!KeyboardAvailable()) platform::WriteStandardError(report);
  ShowFatalReport(report);
}

void CursorToBottom() {
  console::set_cursor(console::kScreenRows, 1);
  console::TheConsole().Flush();
}

}  // namespace

void SetRuntimeScreenOptions(const RuntimeScreenOptions& options) {
  g_options = options;
}

const RuntimeScreenOptions& CurrentRuntimeScreenOptions() { return g_options; }

RuntimeScreenOptions RuntimeScreenOptionsFrom(const Switches& switches) {
  RuntimeScreenOptions options;
  options.pause_fatal_text = switches.pause_fatal_text;
  options.stop_screen = !switches.no_stop_screen;
  return options;
}

void SetKeyboardAvailable(bool available) { g_keyboard = available; }

bool KeyboardAvailable() { return g_keyboard; }

void EndProgramFromScreen(int exit_status) {
  if (g_end_hook) {
    const ProgramEndHook hook = g_end_hook;
    hook(exit_status);
  }
  EndProgram(exit_status);
}

void SetProgramEndHookForTest(ProgramEndHook hook) {
  g_end_hook = std::move(hook);
}

void InstallRuntimeScreenHandlers() {
  InstallKeyboardBreakPoll(console::TheConsole());
  SetFatalScreenHook(&ShowFatalReportEverywhere);
  SetCriticalErrorHandler(&TheCriticalPrompt());
}

void RegisterRuntimeScreens() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  AddStartStep(StartPhase::kDisplay, "display", &StartDisplay);
  AddStartStep(StartPhase::kHandlers, "run-time screens",
               [](const StartupSettings&) {
                 InstallRuntimeScreenHandlers();
                 return true;
               });
  AddEndStep(EndStepOrder::kErrorWindow, "error window",
             &ShowErrorWindowAtExit);
  AddEndStep(EndStepOrder::kCursorToBottom, "cursor", &CursorToBottom);
  AddEndStep(EndStepOrder::kBreak, "break poll",
             [] { RemoveKeyboardBreakPoll(console::TheConsole()); });
  AddEndStep(EndStepOrder::kKeyboard, "terminal", &console::EndTerminalConsole);
  AddEndStep(EndStepOrder::kCriticalError, "critical-error prompt",
             [] { SetCriticalErrorHandler(nullptr); });
}

}  // namespace taldo::core
