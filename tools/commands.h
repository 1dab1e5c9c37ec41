// The commands of taldofile.  Each works on the CASES file set of the
// current folder and returns the process's exit status (see README.md).
#ifndef TALDO_TOOLS_COMMANDS_H_
#define TALDO_TOOLS_COMMANDS_H_

#include <string>
#include <vector>

#include "runtime/platform/dos_error.h"
#include "tools/ics_calendar.h"

namespace taldo::tools {

// Exit statuses (fixed: scripts test them).
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblems = 1;  // check found problems; bad input
inline constexpr int kExitCannotOpen = 2;
inline constexpr int kExitUsage = 64;

// How long export and import wait for another program's busy mark before
// they give up (--wait).
inline constexpr int kDefaultBusyWaitSeconds = 30;

int CheckCommand();
int InfoCommand();
// `order`: "record" or the name of a key order (case, caption, date, atty,
// acct).
int ExportCommand(const std::string& order, int busy_wait_seconds);
// The dated cases that pass `filter` as an iCalendar file, in date order.
int CalendarExportCommand(const CalendarFilter& filter, int busy_wait_seconds);
// `skip`: rows at the start of the input that are checked but not added
// (they were added by an earlier import that stopped).
int ImportCommand(long skip, int busy_wait_seconds);
int BuildCommand();
// Replays what the journal holds that is not yet in place, then syncs the
// set and empties the journal.
int RecoverCommand();
// Copies the set, recovered and synced, into the existing `folder` (an
// absolute path, or one relative to the current folder).
int BackupCommand(const std::string& folder);
// Draws the printer file args[0] as the PDF document args[1] (or shows its
// help for "--help").  Needs no file set.
int PrintPdfCommand(const std::vector<std::string>& args);

// When an import stops half-way (a run-time stop ends the process), what it
// added and how to finish the job; "" when no import is adding rows.
std::string ImportStopNote();

// Writes "taldofile: " + `message` + a line end to standard error, with
// control characters and invalid UTF-8 shown escaped (text_safety.h), so that
// input echoed in a message cannot drive the terminal.
void Complain(const std::string& message);

// Text of a run-time error number: "46 KEY FILE MUST BE REBUILT".
std::string CodeText(int code);
// Text of a failed file operation: "disk full" for a full disk (the DOS
// number alone, 14, does not tell it from an I/O error), else CodeText of
// its number.
std::string DosErrorText(const platform::DosError& error);
// CodeText(code) of a statement's result, or "disk full" when the failure
// behind it (platform::LastDosError) was a full disk.
std::string FailureText(int code);
// The data file's full path in the current folder ("" when it cannot be
// formed, with the reason written to standard error).
std::string CasesPath();

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_COMMANDS_H_
