// taldofile: the CASES file set from the shell -- check, rebuild the keys,
// export as CSV, import CSV, show the files' figures, finish what the
// journal holds, and copy the set for a backup.  It works through
// the same statements as TALDO and opens the files shared (build alone
// needs them exclusively), so it is safe to run while TALDO runs.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "runtime/core/startup.h"
#include "runtime/files/file_name.h"
#include "runtime/platform/dos_error.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "tools/case_row.h"
#include "tools/commands.h"
#include "tools/ics_calendar.h"
#include "tools/text_safety.h"

namespace taldo::tools {
namespace {

// The general help: written to standard output for --help without a command, and to standard error
// by Usage after each bad command line.
constexpr std::string_view kUsage =
    "Usage: taldofile [--dir FOLDER] COMMAND [OPTIONS]\n"
    "\n"
    "Works on the case file set CASES.DAT, CASES.K01..K05 and CASES.MEM of\n"
    "FOLDER (default: the current folder), with its journal CASES.JNL.\n"
    "\n"
    "Commands:\n"
    "  check    verify the file set; never writes\n"
    "  build    rebuild every key file (needs the files to itself)\n"
    "  export   write the cases as CSV (or iCalendar) to standard output\n"
    "  import   add the cases of CSV on standard input\n"
    "  info     show the header's counts and each key file's shape\n"
    "  recover  finish the updates the journal holds, sync and empty it\n"
    "  backup DIR\n"
    "           copy a consistent file set into the existing folder DIR\n"
    "  print-pdf IN OUT\n"
    "           draw the printer file IN as the PDF document OUT\n"
    "\n"
    "Environment:\n"
    "  TALDO_PAPER  a4 or letter: the paper of print-pdf (default: the\n"
    "               locale's, from the first set of LC_ALL, LC_PAPER, LANG)\n"
    "  TMPDIR       where check makes its work folder (default: /tmp)\n"
    "  PATH         where OPTIONS.CTL is looked for after FOLDER\n"
    "\n"
    "taldofile COMMAND --help shows the command's own help;\n"
    "taldofile --version the version.\n"
    "Exit status: 0 done, 1 problems found or input refused, 2 the files\n"
    "cannot be opened or the command failed, 64 bad arguments.\n";

// Each command's help below is printed by Main when --help comes with that command's name, before
// any other option is checked.
constexpr std::string_view kCheckHelp =
    "Usage: taldofile [--dir FOLDER] check\n"
    "\n"
    "Verifies the data file header, the records, the deleted-record chain,\n"
    "the memo chains and the free chain, every key tree, and every key\n"
    "against the records.  Each problem is printed on a line of standard\n"
    "output as \"FILE: problem\".  The data file's header lock is held while\n"
    "it runs, so stations wait for it before they update.\n"
    "The set is checked as recovery would leave it: updates committed to\n"
    "the journal CASES.JNL but not yet written in place are read as if\n"
    "they were, and named in a line \"CASES.JNL: note: ...\".  Notes are\n"
    "not problems.  A key or memo file that is a symbolic link is a\n"
    "problem: every other command refuses such a set.\n"
    "Exit status: 0 clean, 1 problems found, 2 cannot open the data file.\n";

constexpr std::string_view kBuildHelp =
    "Usage: taldofile [--dir FOLDER] build\n"
    "\n"
    "Rebuilds all key files from the data file.  The data file must not be\n"
    "open on any other station.  When a key that allows no duplicates\n"
    "received equal values, the listing CASES.BLD is printed.  Each new key\n"
    "file keeps the permissions (and, where the user may, the owner and\n"
    "group) of the one it replaces.  A case's memo link that leads past the\n"
    "end of CASES.MEM, into another case's memo or back into its own is\n"
    "mended and named on standard error: the chain ends after its last\n"
    "sound block, or the link is cleared when even its first block is bad.\n"
    "Memo blocks that nothing uses go back on the free chain.\n"
    "Exit status: 0 rebuilt, 1 rebuilt with duplicates listed, 2 failed.\n";

constexpr std::string_view kExportHelp =
    "Usage: taldofile [--dir FOLDER] export "
    "[--order case|caption|date|atty|acct|record]\n"
    "       taldofile [--dir FOLDER] export --format ics [--from DATE] "
    "[--to DATE]\n"
    "                 [--atty CODE]\n"
    "\n"
    "Writes every case as CSV (RFC 4180, UTF-8) to standard output, with the\n"
    "header record,case_no,caption,judge,action_code,status,date,atty,acct,\n"
    "remarks.  Trailing blanks are removed; the date is YYYY-MM-DD, empty\n"
    "for none, the plain day count for a value that is no valid date.  Rows\n"
    "follow the chosen key order (default: record order).\n"
    "\n"
    "--format ics writes an iCalendar file (RFC 5545) instead: one all-day\n"
    "event per case on its schedule date, in date order, with the case\n"
    "number, caption and action as its summary and the judge, status,\n"
    "attorney, file number and remarks as its description.  Cases without\n"
    "a date are left out.  Each event's UID is made of the record number\n"
    "and the name of the set's folder, so a calendar program that reads a\n"
    "later export updates its events instead of adding copies.\n"
    "--from DATE, --to DATE (YYYY-MM-DD, both included) and --atty CODE\n"
    "(the attorney, upper and lower case alike; empty for none) choose the\n"
    "cases.\n"
    "--wait SECONDS: how long to wait while another program has the data\n"
    "file marked busy (default 30) before giving up with exit status 2.\n"
    "A case whose memo chain in CASES.MEM is damaged is written with its\n"
    "remarks blank and named on standard error; the export goes on.\n"
    "Exit status: 0 done, 1 done with damaged memos named, 2 cannot open\n"
    "the files, 64 bad arguments.\n";

// Head and tail of the import help; ImportHelp puts the generated column table between them.
constexpr std::string_view kImportHelpHead =
    "Usage: taldofile [--dir FOLDER] import [--skip ROWS] [--wait SECONDS]"
    " < cases.csv\n"
    "\n"
    "Adds the cases of CSV (RFC 4180, UTF-8) read from standard input.  The\n"
    "first line names the columns, those of export in any order; a column\n"
    "left out is blank:\n"
    "\n";

constexpr std::string_view kImportHelpTail =
    "\n"
    "Every case needs a case number, a caption, a status and a date, as on\n"
    "the case form.  The date is YYYY-MM-DD, from 1801-01-01 to 2099-12-31.\n"
    "Text is kept in code page 437, the PC character set: ASCII, many of\n"
    "the accented letters of Western European languages, some Greek\n"
    "letters and symbols.  A character it lacks is named as itself and as\n"
    "U+XXXX with, where there is one, the nearest spelling it has (O with\n"
    "stroke: O; O with double acute: O with diaeresis; ligature oe: oe;\n"
    "typographic apostrophe: '), to be written in its place.  Trailing\n"
    "blanks are dropped; a value's length is its number of characters.\n"
    "\n"
    "Every row is checked before anything is added, and every problem of\n"
    "every row is named on standard error with its line and column, as\n"
    "\"line 3, column caption: value too long (16 characters; the field\n"
    "holds 15)\"; the first 50 are listed and the rest counted.  If there\n"
    "is any problem, nothing is added.\n"
    "The file set is created when it does not exist.\n"
    "When an import stops half-way it says how many rows were added and\n"
    "from which input line on nothing was; run it again with the same input\n"
    "and --skip ROWS (the number it gives) to add only the rest.\n"
    "--wait SECONDS: how long to wait while another program has the data\n"
    "file marked busy (default 30).\n"
    "Exit status: 0 added, 1 input refused, 2 cannot open or add,\n"
    "64 bad arguments (also --skip beyond the rows of the input).\n";

// The import help with its table of the columns, made from the record
// layout so that it tells the widths the file has.
std::string ImportHelp() {
  return std::string(kImportHelpHead) + ImportColumnsText() +
         std::string(kImportHelpTail);
}

constexpr std::string_view kInfoHelp =
    "Usage: taldofile [--dir FOLDER] info\n"
    "\n"
    "Shows the data file header's counts, a busy mark left by another\n"
    "program and, for each key file, its height, nodes and entries.\n"
    "Exit status: 0 done, 2 cannot open the data file.\n";

constexpr std::string_view kRecoverHelp =
    "Usage: taldofile [--dir FOLDER] recover\n"
    "\n"
    "Opens the file set shared (stations may be running) and, holding the\n"
    "data file's header lock, writes in place the updates that the journal\n"
    "CASES.JNL holds and the files lack (a station died in the middle of\n"
    "one, or the machine stopped before the files reached the disk), then\n"
    "syncs every file of the set and empties the journal.  Prints\n"
    "\"Recovered N updates\" or \"Nothing to recover\".\n"
    "Exit status: 0 done, 2 the files cannot be opened or recovery failed\n"
    "(the message names the file).\n";

constexpr std::string_view kBackupHelp =
    "Usage: taldofile [--dir FOLDER] backup DIR\n"
    "\n"
    "Copies CASES.DAT, CASES.MEM and CASES.K01..K05 into the existing\n"
    "folder DIR (relative to the current folder, not to --dir), replacing\n"
    "the files of an earlier backup there.  Stations may be running: the\n"
    "journal is recovered and emptied first, and the data file's header\n"
    "lock is held until the copies are written, so they are one consistent\n"
    "state.  Each copy is written as NAME.tmp, synced, and renamed into\n"
    "place only when all of them are written; then the folder is synced.\n"
    "A journal CASES.JNL in DIR is removed (it belongs to the old files).\n"
    "A copy keeps the permissions (and, where the user may, the owner and\n"
    "group) of the file it replaces.\n"
    "Exit status: 0 copied, 2 the set cannot be opened or copied (DIR is\n"
    "left as it was), 64 DIR missing, not a folder, or the set's own folder.\n";

// The same line as taldo --version: both programs come in one version.
std::string VersionLine() {
  // The line reads "taldo VERSION (run-time VERSION)", built from the macro TALDO_VERSION and
  // core::kVersionText.
  std::string line = "taldo ";
  line += TALDO_VERSION;
  line += " (run-time ";
  line += core::kVersionText;
  line += ")\n";
  return line;
}

// Reports a bad command line as the problem followed by the full usage text, both on standard
// error, and gives kExitUsage for Main to return at once.
int Usage(std::string_view problem) {
  Complain(std::string(problem));
  platform::WriteStandardError(kUsage);
  return kExitUsage;
}

// A whole non-negative number of at most nine digits.
bool ParseCount(const std::string& text, long* value) {
  // Nine digits at most keep std::stol from overflowing, as 999999999 fits even a 32-bit long;
  // only digits are taken, so "-1", "+5" and "1.5" fail, while "007" gives 7.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::stol(text);
  return true;
}

// A full disk shows as the unknown-error code together with the disk-full extended code; StopText,
// DosErrorText and FailureText all test for it through here.
bool DiskFull(int code, int extended) {
  return code == platform::kDosUnknownError &&
         extended == platform::kDosExtendedDiskFull;
}

// The line for a run-time stop: what stopped the command and where.
std::string StopText(const core::FatalReport& report) {
  // For example, a disk-full stop with no statement line gives "disk full: a file cannot be
  // written; the command was stopped".
  const std::string& where = report.statement_line;
  if (DiskFull(report.system_error, report.extended_error)) {
    return "disk full: " + (where.empty() ? "a file" : where) +
           " cannot be written; the command was stopped";
  }
  std::string text = "stopped by error " + CodeText(report.code);
  if (!where.empty()) text += " in " + where;
  // The system error is added only when it is set and differs from the run-time code, so the same
  // number is not printed twice.
  if (report.system_error != 0 && report.system_error != report.code) {
    text += " (system error " +
            DosErrorText({report.system_error, report.extended_error}) + ")";
  }
  return text;
}

}  // namespace

// A sharing violation shows as access denied with the sharing extended code; apart from a full
// disk it is the only extended code named in the text.
std::string DosErrorText(const platform::DosError& error) {
  if (DiskFull(error.code, error.extended)) return "disk full";
  if (error.code == platform::kDosAccessDenied &&
      error.extended == platform::kDosExtendedSharingViolation) {
    return CodeText(error.code) + ", sharing violation";
  }
  return CodeText(error.code);
}

std::string FailureText(int code) {
  // Disk full is reported only when `code` is the last DOS error's own code, so a last error left
  // by some other call does not change the text of an unrelated code.
  const platform::DosError last = platform::LastDosError();
  if (code == last.code && DiskFull(last.code, last.extended)) {
    return "disk full";
  }
  return CodeText(code);
}

void Complain(const std::string& message) {
  // Every message goes through TerminalSafe before it reaches standard error, since the paths and
  // values in it come from the command line and the files.
  platform::WriteStandardError("taldofile: " + TerminalSafe(message) + "\n");
}

std::string CodeText(int code) {
  return std::to_string(code) + " " + core::ErrorMessage(code);
}

std::string CasesPath() {
  std::string path;
  // The data file's name comes from the case declaration through BuildFileName; on failure the
  // empty string, already reported, tells the caller to stop.
  const int rc = files::BuildFileName(app::CasesDeclaration().name, &path);
  if (rc != 0) {
    Complain("cannot name the data file: " + CodeText(rc));
    return "";
  }
  return path;
}

int Main(const std::vector<std::string>& args) {
  // A filter on two files of its own: no folder, no file set, no options.
  if (!args.empty() && args[0] == "print-pdf") {
    return PrintPdfCommand({args.begin() + 1, args.end()});
  }
  std::string dir;
  std::string command;
  std::string order = "record";
  std::string skip_text;
  std::string wait_text;
  std::string format = "csv";
  std::string from_text;
  std::string to_text;
  std::string atty;
  std::string folder;  // backup's DIR
  bool help = false;
  bool version = false;
  // Options that take a value, either from the next argument or from after '=' in the same
  // argument.
  struct Valued {
    const char* name;
    std::string* value;
  };
  const Valued valued[] = {{"--dir", &dir},        {"--order", &order},
                           {"--skip", &skip_text}, {"--wait", &wait_text},
                           {"--format", &format},  {"--from", &from_text},
                           {"--to", &to_text},     {"--atty", &atty}};
  // Options whose empty value means something (an empty --atty selects the
  // cases without an attorney), or that must not be given twice.
  std::vector<std::string> given;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const Valued* option = nullptr;
    std::string value;
    bool has_value = false;
    // Every option name is tried: "--wait" and "--wait=10" both match --wait, while an argument
    // such as "--waitx" matches none and falls to the unknown-option branch.
    for (const Valued& v : valued) {
      const std::string name = v.name;
      if (a == name) {
        if (i + 1 >= args.size()) return Usage(a + " needs a value");
        option = &v;
        // The value after a bare name is taken even when it starts with '-', so "--atty --dir"
        // sets the attorney to "--dir".
        value = args[++i];
        has_value = true;
      } else if (a.rfind(name + "=", 0) == 0) {
        option = &v;
        value = a.substr(name.size() + 1);
        has_value = true;
      }
    }
    // An option given in either form is recorded in `given`, so "--atty=" with an empty value
    // still counts as given and is told apart from an absent --atty.
    if (has_value) {
      *option->value = value;
      given.push_back(option->name);
    } else if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage("unknown option " + a);
    } else if (command.empty()) {
      // The first plain argument is the command; only backup takes a second one, its DIR, and any
      // further argument is refused.
      command = a;
    } else if (command == "backup" && folder.empty()) {
      folder = a;
    } else {
      return Usage("unexpected argument " + a);
    }
  }
  // Once the arguments parse, --version wins over everything else on the line, including --help
  // and a missing or unknown command.
  if (version) {
    platform::WriteStandardOutput(VersionLine());
    return kExitOk;
  }
  if (command.empty()) {
    // --help without a command prints the general usage to standard output and succeeds; with a
    // command, the command is first looked up in the table below.
    if (help) {
      platform::WriteStandardOutput(kUsage);
      return kExitOk;
    }
    return Usage("no command given");
  }
  struct Command {
    std::string_view name;
    std::string_view help;
  };
  // import_help is kept in a named string because the table holds only a string_view of it, which
  // must stay valid while `found` is used.
  const std::string import_help = ImportHelp();
  const Command commands[] = {
      {"check", kCheckHelp},   {"build", kBuildHelp}, {"export", kExportHelp},
      {"import", import_help}, {"info", kInfoHelp},   {"recover", kRecoverHelp},
      {"backup", kBackupHelp}};
  const Command* found = nullptr;
  for (const Command& c : commands) {
    if (c.name == command) found = &c;
  }
  if (!found) return Usage("unknown command " + command);
  // Help is printed before any option is checked against its command, so "export --help --skip 3"
  // still shows export's help.
  if (help) {
    platform::WriteStandardOutput(found->help);
    return kExitOk;
  }
  // Compared with the default rather than checked with was_given, so an explicit "--order record"
  // is accepted with any command.
  if (order != "record" && command != "export") {
    return Usage("--order belongs to export");
  }
  auto was_given = [&](std::string_view name) {
    return std::find(given.begin(), given.end(), name) != given.end();
  };
  const bool calendar = format == "ics";
  // Any format other than csv and ics is refused, even for commands that take no --format; a given
  // --format is then refused outside export.
  if (format != "csv" && !calendar) {
    return Usage("unknown format " + format + " (csv or ics)");
  }
  if (was_given("--format") && command != "export") {
    return Usage("--format belongs to export");
  }
  CalendarFilter filter;
  // --from, --to and --atty count as given even with empty values, so each of them is refused
  // unless the format is ics.
  for (const char* name : {"--from", "--to", "--atty"}) {
    if (was_given(name) && !calendar) {
      return Usage(std::string(name) + " belongs to export --format ics");
    }
  }
  // With ics the order must stay the default; "--order record" passes, any other key is refused.
  if (calendar && order != "record") {
    return Usage(
        "--order belongs to the CSV export; the calendar is in date "
        "order");
  }
  if (calendar) {
    // Only options that were given become values, so ReadCalendarFilter can tell an absent option
    // from one given empty.
    auto value = [&](const char* name, const std::string& text) {
      return was_given(name) ? std::optional<std::string>(text) : std::nullopt;
    };
    std::string problem;
    if (!ReadCalendarFilter(value("--from", from_text), value("--to", to_text),
                            value("--atty", atty), &filter, &problem)) {
      return Usage(problem);
    }
  }
  long skip = 0;
  // An empty --skip or --wait is treated as not given, because these checks test the text and not
  // `given`.
  if (!skip_text.empty()) {
    if (command != "import") return Usage("--skip belongs to import");
    if (!ParseCount(skip_text, &skip)) {
      return Usage("--skip needs a number of rows, not " + skip_text);
    }
  }
  long wait = kDefaultBusyWaitSeconds;
  if (!wait_text.empty()) {
    if (command != "import" && command != "export") {
      return Usage("--wait belongs to export and import");
    }
    // The wait is capped at 86400 seconds, one day; zero is accepted.
    if (!ParseCount(wait_text, &wait) || wait > 86400) {
      return Usage("--wait needs a number of seconds, not " + wait_text);
    }
  }
  if (command == "backup") {
    if (folder.empty()) return Usage("backup needs the folder to copy into");
    // DIR is named as the shell sees it, before --dir changes the folder.
    std::string here;
    // A relative DIR is made absolute from the current folder before --dir changes it; when the
    // current folder cannot be read, DIR stays relative and so resolves against FOLDER after the
    // change.
    if (folder[0] != '/' && platform::DosCurrentDirectory(&here).ok()) {
      folder = here + "/" + folder;
    }
  }
  if (!dir.empty()) {
    std::string error;
    // A folder that cannot be entered ends the run with kExitCannotOpen before any file of the set
    // is opened.
    if (!platform::ChangeDirectory(dir, &error)) {
      Complain("cannot use folder " + dir + ": " + error);
      return kExitCannotOpen;
    }
  }
  // The options file is looked for as TALDO looks for it when it runs in
  // this folder: its collating table decides how key values are encoded,
  // so both programs must read the same one.
  core::StartupSettings settings;
  // Loaded after the change of folder, so the options file is looked for in FOLDER first, then
  // along PATH.
  core::LoadOptionsFile(settings);
  // A stop inside a statement (a file another station holds exclusively, a
  // damaged file met half-way, a full disk) ends the command with one line
  // that names the error and the file.  The run-time's report and its dump
  // file are for TALDO's screen: a tool run from scripts leaves no file in
  // the set's folder.
  core::SetFatalScreenHook([](std::string_view) {});
  core::SetDumpFileWritten(false);
  // After the stop line, and the import's note when ImportStopNote gives one, the handler ends the
  // process through ExitImmediately with kExitCannotOpen.
  core::SetFatalHandler([](const core::FatalReport& report) {
    Complain(StopText(report));
    if (const std::string note = ImportStopNote(); !note.empty()) {
      Complain(note);
    }
    platform::ExitImmediately(kExitCannotOpen);
  });
  // The name was already matched against the command table, so the only command left when none of
  // these match is info.
  if (command == "check") return CheckCommand();
  if (command == "build") return BuildCommand();
  // export splits on the format: the calendar takes the filter, the CSV export the key order; the
  // wait was bounded to 86400, so the cast to int keeps its value.
  if (command == "export" && calendar) {
    return CalendarExportCommand(filter, static_cast<int>(wait));
  }
  if (command == "export") return ExportCommand(order, static_cast<int>(wait));
  if (command == "import") return ImportCommand(skip, static_cast<int>(wait));
  if (command == "recover") return RecoverCommand();
  if (command == "backup") return BackupCommand(folder);
  return InfoCommand();
}

}  // namespace taldo::tools

int main(int argc, char** argv) {
  // argv[0], the program's name, is left out, so Main sees only the arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  return taldo::tools::Main(args);
}
