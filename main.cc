// taldo: the case-management program.  Everything happens in the run-time's
// start-up, which calls the main procedure of the application's procedure
// table and returns the exit status.  Layers that take part in start-up and
// the end of the program register their steps here, before the start-up runs
// (core::AddStartStep, core::AddEndStep).
//
// Before any of that, two questions are answered from the shell: --help and
// --version print their text and end the program; and a program without a
// terminal to show its screen on ends at once, before it touches a file.
#include <string>
#include <string_view>

#include "app/app_steps.h"
#include "app/procedure_table.h"
#include "runtime/core/fatal.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/startup.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "runtime/platform/terminal.h"

namespace {

// Exit status when the program cannot run where it was started (no
// terminal); 0 and 255 belong to the run-time.
constexpr int kNoTerminalExitStatus = 2;

// The version comes from the build (the project's version).
constexpr std::string_view kProgramVersion = TALDO_VERSION;

constexpr std::string_view kUsage =
    R"(Usage: taldo [/Vn] [/B[Y|N]] [/E] [/L[Y|N]] [/S[N]] [/M] [/C] [/F] [/X]
       taldo --help | --version

TALDO keeps the court cases of a law office in CASES.DAT, CASES.K01 to
CASES.K05 and CASES.MEM in the current folder (made on the first run) and
runs full-screen in a terminal of at least 80 columns by 25 rows.

Switches (upper or lower case):
  /Vn    blank the screen after n minutes without a key (never)
  /B     beep: /BY on, /B or /BN off (on)
  /L     keep the Num Lock state across screens (on; NOLOCKS turns it off)
  /S     pause fatal-error text every eight lines: /S or /SN off (on)
  /M     a maths library domain error is fatal (off)
  /C     never show the stop screen (shown)
  /E /F /X  accepted for compatibility

Environment:
  TALDO_PRINTER  where reports go: a file (appended to), a file ending in
                 .pdf (each report replaces it with a PDF document), or
                 |command (each report is one job on its standard input);
                 default: PRINTER.TXT in the current folder, appended to
  TALDO_PAPER    a4 or letter: the paper of PDF reports (default: from
                 LC_ALL, LC_PAPER or LANG, the first set; letter for the
                 United States, Canada and a few more, A4 elsewhere)
  TALDO_KEYS     kitty, xterm, legacy or linux: force the key input mode
  NO_COLOR       show the screen in monochrome (TERM=vt100 or dumb too)
  TMUX           set inside tmux: taldo reminds of extended keys if needed
  KORTMP         folder for temporary files
  KORVID         Y...: no retrace wait (kept as a setting)
  NOLOCKS        do not keep the Num Lock state
  PATH           OPTIONS.CTL is looked for here after the current folder

Keys: the arrows move, Enter chooses or goes on, Esc goes back, Ctrl-Esc
leaves a screen at once, Ctrl-Enter completes a form, Ins adds, Del deletes,
Ctrl-C is the keyboard break.  In a field: Ins switches insert and
overwrite, Ctrl-End clears to the end, Ctrl-Home clears the field, Esc
undoes the field's changes (a second Esc goes back a field).  Dates are
typed as MMDDYYYY.  Pasted text goes into the field under the cursor and
is never taken as keys.  Where the terminal cannot send a key:
  Ctrl-J              Ctrl-Enter
  Ctrl-] then Esc     Ctrl-Esc
  Ctrl-] then Enter   Ctrl-Enter
  Ctrl-] then a key   the Ctrl form of that key (Ctrl-] twice: Ctrl-])
Inside tmux, "set -s extended-keys on" passes Ctrl-Esc and Ctrl-Enter on.

Exit status: 0 normal end, 2 no terminal, 255 fatal error.
)";

// The answer to a shell question in the arguments, if one was asked: the
// exit status, or -1 when the program is to start.
int AnswerShellQuestions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      taldo::platform::WriteStandardOutput(kUsage);
      return 0;
    }
    if (arg == "--version") {
      std::string text = "taldo ";
      text += kProgramVersion;
      text += " (run-time ";
      text += taldo::core::kVersionText;
      text += ")\n";
      taldo::platform::WriteStandardOutput(text);
      return 0;
    }
  }
  if (!taldo::platform::StandardStreamsAreTerminals()) {
    taldo::platform::WriteStandardError(
        "taldo: standard input and output must be a terminal; "
        "nothing was done (see taldo --help)\n");
    return kNoTerminalExitStatus;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = AnswerShellQuestions(argc, argv); status >= 0) {
    return status;
  }
  // The screen, the keyboard break, the "Program Halt" window and the
  // critical-error prompt.
  taldo::core::RegisterRuntimeScreens();
  // The keyboard break inside file waits; the case file closed at the end.
  taldo::app::RegisterApplicationSteps();
  return taldo::core::RunProgram(argc, argv, taldo::app::Procedures());
}
