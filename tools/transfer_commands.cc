// taldofile export and import: the cases as CSV (and exported as an
// iCalendar file), through the file statements on a shared open.
#include <cstring>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/files/data_file.h"
#include "runtime/files/key_file.h"
#include "runtime/files/memo.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "tools/case_row.h"
#include "tools/commands.h"
#include "tools/csv.h"
#include "tools/file_set.h"
#include "tools/ics_calendar.h"

namespace taldo::tools {

namespace {

// Output gathered before one write.
constexpr size_t kOutputBytes = size_t{64} << 10;
// Input problems listed before the rest are only counted.
constexpr int kErrorsListed = 50;
// The pause between two looks at a set another tool is making.
constexpr int kRetryMs = 20;

struct Order {
  const char* name;
  int key;  // -1 record order
};
constexpr Order kOrders[] = {{"record", -1},
                             {"case", app::kCaseNoKey},
                             {"caption", app::kCaptionKey},
                             {"date", app::kDateKey},
                             {"atty", app::kAttyKey},
                             {"acct", app::kAcctKey}};

// The message for a SHARE of the set that failed with `rc`.
std::string ShareProblem(const std::string& path, int rc) {
  std::string message = "cannot open " + path + ": " + CodeText(rc);
  if (const std::string link = LinkInSet(path); !link.empty()) {
    return message + " (" + link +
           " is a symbolic link; the files of the set must be plain files)";
  }
  if (rc == files::kMustRebuild) return message + " (run taldofile build)";
  if (const std::string key = KeyFileToRebuild(path, rc); !key.empty()) {
    return message + " in " + key + " (run taldofile build)";
  }
  return message;
}

// SHARE; a read-only open is good enough for reading.  A set that another
// tool is still making is waited for up to `wait_for_maker` seconds.
bool ShareCases(files::RecordFile* cases, bool for_reading,
                int wait_for_maker = 0) {
  const uint64_t since = platform::CurrentClock().Ticks();
  // The maker may finish between a failed SHARE and the look at the files:
  // a set that looks finished gets one more SHARE before the failure counts.
  bool looked_finished = false;
  for (;;) {
    const int rc = files::Share(*cases);
    if (rc == 0 || (for_reading && rc == files::kOpenedReadOnly)) return true;
    if (rc == files::kOpenedReadOnly) files::Close(*cases);
    const double waited =
        static_cast<double>(platform::CurrentClock().Ticks() - since) /
        platform::kTicksPerSecond;
    bool again = waited < wait_for_maker;
    if (again && !SetBeingMade(CasesPath(), rc)) {
      again = !looked_finished && SetBeingMadeCode(rc);
      looked_finished = true;
    }
    if (!again) {
      Complain(ShareProblem(CasesPath(), rc));
      return false;
    }
    platform::CurrentClock().SleepMs(kRetryMs);
  }
}

// From now on a record whose memo chain is damaged reads with blank
// remarks instead of stopping the export (MemoControlBlock).
void ReadDamagedMemosBlank(files::RecordFile* cases) {
  cases->fcb.memo.damaged_reads_blank = true;
}

// After a record was read: names it when its memo chain was damaged.
// True when it was.
bool NoteDamagedMemo(files::RecordFile& cases, uint32_t number) {
  const uint32_t chain = cases.fcb.memo.damaged_chain;
  if (chain == 0) return false;
  std::string memo = cases.fcb.memo.path;
  if (const size_t slash = memo.rfind('/'); slash != std::string::npos) {
    memo = memo.substr(slash + 1);
  }
  Complain("export: record " + std::to_string(number) +
           ": its memo chain from block " + std::to_string(chain) + " of " +
           memo + " is damaged (" + CodeText(files::kInvalidMemoFile) +
           "); its remarks are left blank.  \"taldofile check\" names the "
           "fault; \"taldofile build\" mends the link");
  return true;
}

// The problems of an import's input: the first kErrorsListed are shown as
// they are found, the rest only counted.
class ProblemList {
 public:
  void Add(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) {
      if (++count_ <= kErrorsListed) Complain(problem);
    }
  }
  // Says how many were not shown.
  void ListTheRest() const {
    if (count_ > kErrorsListed) {
      Complain("... and " + std::to_string(count_ - kErrorsListed) +
               " more problem(s) not listed");
    }
  }

 private:
  long count_ = 0;
};

// Cases an export writes although they lack a field every case needs (made
// by an older import, or by another program): they are written as they
// are, so that the office can mend them, and named in one note, since
// import refuses them as they are.
class IncompleteCases {
 public:
  void Note(uint32_t number, const uint8_t* data) {
    const std::string missing = MissingColumnsText(data);
    if (missing.empty()) return;
    if (++count_ <= kNamed) {
      named_ += (named_.empty() ? "" : ", ") + std::string("record ") +
                std::to_string(number) + " (" + missing + ")";
    }
  }
  void Report() const {
    if (count_ == 0) return;
    std::string note = "export: " + std::to_string(count_) +
                       " case(s) lack a field every case needs: " + named_;
    if (count_ > kNamed) {
      note += " and " + std::to_string(count_ - kNamed) + " more";
    }
    Complain(note +
             "; they are exported as they are, and import refuses them "
             "until the fields are filled in");
  }

 private:
  static constexpr long kNamed = 5;
  long count_ = 0;
  std::string named_;
};

// What an import has done, for the note on a stop.
struct ImportProgress {
  bool adding = false;
  long skipped = 0;   // rows left out as asked (--skip)
  long added = 0;     // rows added by this run
  int next_line = 0;  // input line of the first row not added
};

ImportProgress& Progress() {
  static ImportProgress progress;
  return progress;
}

}  // namespace

std::string ImportStopNote() {
  const ImportProgress& p = Progress();
  if (!p.adding) return "";
  const long done = p.skipped + p.added;
  std::string note = std::to_string(p.added) + " row(s) were added";
  if (p.skipped > 0) {
    note += " after the " + std::to_string(p.skipped) + " skipped";
  }
  note += "; nothing from input line " + std::to_string(p.next_line) +
          " on was added.  To add the rest, run import again with the same "
          "input and --skip " +
          std::to_string(done);
  return note;
}

int ExportCommand(const std::string& order_name, int busy_wait_seconds) {
  const Order* order = nullptr;
  for (const Order& o : kOrders) {
    if (order_name == o.name) order = &o;
  }
  if (!order) {
    Complain("unknown order " + order_name +
             " (case, caption, date, atty, acct or record)");
    return kExitUsage;
  }
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  BoundBusyWaits(path, busy_wait_seconds, "export");
  files::RecordFile cases(&app::CasesDeclaration());
  if (!ShareCases(&cases, true)) return kExitCannotOpen;
  ReadDamagedMemosBlank(&cases);
  if (order->key < 0) {
    files::Set(cases);
  } else {
    files::Set(cases.key(order->key));
  }
  std::string out;
  out.reserve(kOutputBytes + kOutputBytes / 4);
  std::vector<std::string> header(kCaseColumns.begin(), kCaseColumns.end());
  out += CsvLine(header);
  long damaged = 0;
  IncompleteCases incomplete;
  while (files::Next(cases) == 0) {
    if (NoteDamagedMemo(cases, files::Pointer(cases))) ++damaged;
    incomplete.Note(files::Pointer(cases), cases.record());
    AppendCaseRow(files::Pointer(cases), cases.record(), cases.memo(), &out);
    if (out.size() >= kOutputBytes) {
      platform::WriteStandardOutput(out);
      out.clear();
    }
  }
  platform::WriteStandardOutput(out);
  files::Close(cases);
  incomplete.Report();
  if (damaged > 0) {
    Complain("export: " + std::to_string(damaged) +
             " record(s) exported with blank remarks; their memo chains are "
             "damaged");
    return kExitProblems;
  }
  return kExitOk;
}

int CalendarExportCommand(const CalendarFilter& filter, int busy_wait_seconds) {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  std::string folder;
  if (!platform::DosCurrentDirectory(&folder).ok()) {
    Complain("export: cannot name the folder of the file set");
    return kExitCannotOpen;
  }
  BoundBusyWaits(path, busy_wait_seconds, "export");
  files::RecordFile cases(&app::CasesDeclaration());
  if (!ShareCases(&cases, true)) return kExitCannotOpen;
  ReadDamagedMemosBlank(&cases);
  // The date key gives the events in the order of the schedule by date.
  files::Set(cases.key(app::kDateKey));
  IcsCalendar calendar(CalendarIdentity(folder), filter);
  long added = 0;
  long damaged = 0;
  while (files::Next(cases) == 0) {
    const uint32_t number = files::Pointer(cases);
    const CalendarEntry entry =
        calendar.Add(number, cases.record(), cases.memo());
    if (entry == CalendarEntry::kAdded) {
      ++added;
      // Only the events written carry the remarks.
      if (NoteDamagedMemo(cases, number)) ++damaged;
    }
    if (entry == CalendarEntry::kInvalidDate) {
      Complain("export: record " + std::to_string(number) +
               " is left out: its date is no date from 1801 to 2099");
    }
  }
  files::Close(cases);
  std::string text;
  std::string problem;
  if (!calendar.Text(&text, &problem)) {
    Complain("export: the calendar cannot be written: " + problem);
    return kExitCannotOpen;
  }
  if (added == 0)
    Complain("export: no dated case to show; the calendar is empty");
  platform::WriteStandardOutput(text);
  if (damaged > 0) {
    Complain("export: " + std::to_string(damaged) +
             " event(s) written without the case's remarks; their memo "
             "chains are damaged");
    return kExitProblems;
  }
  return kExitOk;
}

int ImportCommand(long skip, int busy_wait_seconds) {
  std::string text;
  if (!platform::ReadStandardInput(&text)) {
    Complain("cannot read standard input");
    return kExitProblems;
  }
  std::vector<CsvRow> rows;
  const CsvError parsed = ParseCsv(text, &rows);
  if (!parsed.ok()) {
    Complain("line " + std::to_string(parsed.line) + ": " + parsed.message +
             "; nothing was added");
    return kExitProblems;
  }
  if (rows.empty()) {
    Complain("no header line; nothing was added");
    return kExitProblems;
  }
  // Every problem of the input is found before anything is added (the
  // skipped rows' too: they must be the rows of the earlier run), so that
  // one run names all there is to mend.
  ProblemList problems;
  ColumnMap map;
  std::vector<std::string> found;
  const bool header_ok = MapColumns(rows[0], &map, &found);
  problems.Add(found);
  const long data_rows = static_cast<long>(rows.size()) - 1;
  if (header_ok && skip > data_rows) {
    Complain("--skip " + std::to_string(skip) + " is more than the " +
             std::to_string(data_rows) + " row(s) of the input");
    return kExitUsage;
  }
  const std::vector<std::string> missing = MissingColumnProblems(rows[0], map);
  if (data_rows > 0) problems.Add(missing);
  struct Case {
    std::vector<uint8_t> data;
    std::vector<uint8_t> memo;
    int line = 0;
  };
  std::vector<Case> cases_in;
  long refused = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    Case c;
    c.data.assign(app::kCasesRecordLength, ' ');
    c.line = rows[i].line;
    found.clear();
    if (RowToCase(rows[i], map, c.data.data(), &c.memo, &found) &&
        missing.empty()) {
      cases_in.push_back(std::move(c));
    } else {
      ++refused;
    }
    problems.Add(found);
  }
  if (!header_ok || refused > 0) {
    problems.ListTheRest();
    std::string what = std::to_string(refused) + " row(s) refused";
    if (!header_ok) {
      what = refused > 0 ? "the header line and " + std::to_string(refused) +
                               " row(s) are refused"
                         : "the header line is refused";
    }
    Complain(what + "; nothing was added");
    return kExitProblems;
  }

  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  BoundBusyWaits(path, busy_wait_seconds, "import");
  if (CreateSetOnce(path) != 0) return kExitCannotOpen;
  files::RecordFile cases(&app::CasesDeclaration());
  if (!ShareCases(&cases, false, busy_wait_seconds)) return kExitCannotOpen;
  ImportProgress& progress = Progress();
  progress.skipped = skip;
  progress.added = 0;
  progress.adding = true;
  for (size_t i = static_cast<size_t>(skip); i < cases_in.size(); ++i) {
    const Case& c = cases_in[i];
    progress.next_line = c.line;
    std::memcpy(cases.record(), c.data.data(), c.data.size());
    cases.memo().assign(c.memo.begin(), c.memo.end());
    const int rc = files::Add(cases);
    if (rc != 0) {
      Complain("the row of input line " + std::to_string(c.line) +
               " cannot be added: " + FailureText(rc) + "; " +
               ImportStopNote());
      progress.adding = false;
      files::Close(cases);
      return kExitCannotOpen;
    }
    ++progress.added;
  }
  progress.adding = false;
  files::Close(cases);
  Complain(std::to_string(progress.added) + " case(s) added" +
           (skip > 0 ? " (the first " + std::to_string(skip) +
                           " row(s) skipped as asked)"
                     : ""));
  return kExitOk;
}

}  // namespace taldo::tools
