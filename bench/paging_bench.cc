// Figures of paging through a case table as a station does it: the real
// table procedure on the virtual console, over a CASES file set of N
// generated cases (default 1,000,000) opened shared, with PgDn K times, PgUp
// a quarter as many times, then Ctrl-Esc.
//
//   bench_paging_bench [--n N] [--pages K] [--back B] [--dir FOLDER] [--keep]
//                      [--seed S] [--tables case,caption,date,atty,acct]
//                      [--cold]
//
// Without --dir the set is made in a fresh folder under $TMPDIR and removed
// at the end (kept with --keep, and its folder printed).  With --dir the set
// in FOLDER is used when there is one, and otherwise made there and kept, so
// that repeated runs skip the loading and the key build.
//
// Each key is timed from the moment it is handed to the program to the
// moment the program waits for the next key, which is when the redrawn
// screen has been presented to the console device: the virtual console
// calls back into this program then (its script-exhausted handler, with no
// idle allowance), and the callback notes the figures and hands over the
// next key.  Per key: processor time of the process, wall time, positioned
// reads (also by file) and byte-lock calls, and the bytes a terminal console
// would write for the new frame (each frame is encoded as the terminal
// console encodes it, which is part of the time, but not written anywhere).
// DATE_TBL shows one date only: it is run on the
// date with a case at or after 15 June 2025, with as many page keys as that
// date's cases allow.
//
// With --cold the operating system is asked to drop its cached pages of the
// set's files before each table opens (posix_fadvise DONTNEED, which needs
// no privilege and drops only pages already written), so that the pages
// come from the disk as on a station that has not read that part of the
// file lately: the kernel's work of reading them in is then part of the
// processor time.
//
// After the last PgDn and the last PgUp the page rows on the screen are
// compared with the cases read straight from the key in order.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/case_table_layout.h"
#include "app/cases_file.h"
#include "app/globals.h"
#include "app/page_list.h"
#include "app/procedure_table.h"
#include "bench/counting_file_system.h"
#include "bench/generated_cases.h"
#include "runtime/console/console.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/terminal_encoder.h"
#include "runtime/console/virtual_device.h"
#include "runtime/core/call.h"
#include "runtime/core/error.h"
#include "runtime/core/standard_date.h"
#include "runtime/files/file_name.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"

namespace {

namespace fs = std::filesystem;
using namespace taldo;
using console::KeyCode;
using WallClock = std::chrono::steady_clock;

// The time a station has to redraw after a PgDn.
constexpr double kTargetMs = 2.0;
// The page rows as this program reads them off the screen: case number and
// caption.
constexpr int kCaseNoColumn = 11;
constexpr int kCaseNoWidth = 12;
constexpr int kCaptionColumn = 24;
constexpr int kCaptionWidth = 15;

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 +
         static_cast<double>(ts.tv_nsec) / 1e6;
}

double Seconds(WallClock::time_point since) {
  return std::chrono::duration<double>(WallClock::now() - since).count();
}

struct Options {
  int n = 1000000;
  bool n_given = false;
  int pages = 200;
  int back = -1;  // a quarter of `pages`
  std::string dir;
  bool keep = false;
  bool cold = false;
  uint32_t seed = 20261214;
  std::vector<std::string> tables = {"date", "case", "caption", "atty", "acct"};
};

// What a key is, for the figures.
enum class Step { kSetup, kPgDn, kPgUp, kLeave };

// The figures of one key.
struct Sample {
  double cpu_ms = 0;
  double wall_ms = 0;
  uint64_t reads = 0;
  uint64_t locks = 0;
  uint64_t bytes = 0;  // terminal output
};

// A page row as shown: case number and caption.
using Row = std::pair<std::string, std::string>;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The virtual console device, with each frame also encoded as a terminal
// console encodes it (only the cells that changed, as control sequences and
// UTF-8), so that the figures include the output work of a station on a
// terminal.  The bytes are counted, not written.
class EncodingDevice final : public console::ConsoleDevice {
 public:
  explicit EncodingDevice(console::VirtualDevice* device) : device_(device) {}

  void Start() override { device_->Start(); }
  void Stop() override { device_->Stop(); }
  void Present(const console::ScreenImage& image) override {
    bytes += encoder_.Encode(image).size();
    device_->Present(image);
  }
  std::optional<console::DeviceKey> PeekKey() override {
    return device_->PeekKey();
  }
  std::optional<console::DeviceKey> TakeKey() override {
    return device_->TakeKey();
  }
  void WaitForInput(int max_ms) override { device_->WaitForInput(max_ms); }
  void Bell() override { device_->Bell(); }

  uint64_t bytes = 0;

 private:
  console::VirtualDevice* device_;
  console::TerminalEncoder encoder_;
};

// Hands the program one key at a time and times what it does with it.  The
// device calls OnWait whenever the program waits for a key and none is
// queued; the key's figures end there and the next key's begin.
class KeyDriver {
 public:
  KeyDriver(console::VirtualDevice* device, const EncodingDevice* output,
            const console::Console* console, bench::CountingFileSystem* counts)
      : device_(device), output_(output), console_(console), counts_(counts) {}

  void Add(KeyCode code, Step step) { keys_.push_back({code, step}); }

  void OnWait() {
    const double cpu = CpuMs();
    const auto wall = WallClock::now();
    const size_t done = static_cast<size_t>(current_);
    if (current_ < 0) {
      // The table is open and waits for its first key.
      opening_cpu_ms = cpu - run_cpu_start_;
    } else if (done < keys_.size()) {
      Sample s;
      s.cpu_ms = cpu - cpu_start_;
      s.wall_ms =
          std::chrono::duration<double, std::milli>(wall - wall_start_).count();
      s.reads = counts_->reads - reads_start_;
      s.locks = counts_->locks - locks_start_;
      s.bytes = output_->bytes - bytes_start_;
      const Step step = keys_[done].step;
      if (step == Step::kPgDn) pg_dn.push_back(s);
      if (step == Step::kPgUp) pg_up.push_back(s);
      if (IsLast(step)) {
        (step == Step::kPgDn ? after_pg_dn : after_pg_up) = Rows();
        if (step == Step::kPgDn) pg_dn_reads_of_end = counts_->reads_of;
      }
    }
    if (done + 1 >= keys_.size() && current_ >= 0) {
      // The table did not leave on the last key: Ctrl-Esc leaves any table.
      if (++overrun_ > 10) {
        std::fprintf(stderr, "the table does not leave on Ctrl-Esc\n");
        std::abort();
      }
      current_ = static_cast<int>(keys_.size());
      device_->PushCode(console::kKeyCtrlEsc);
      return;
    }
    ++current_;
    const Key& next = keys_[static_cast<size_t>(current_)];
    if (next.step == Step::kPgDn && pg_dn.empty()) {
      pg_dn_reads_of_start = counts_->reads_of;
    }
    device_->PushCode(next.code);
    reads_start_ = counts_->reads;
    locks_start_ = counts_->locks;
    bytes_start_ = output_->bytes;
    wall_start_ = WallClock::now();
    cpu_start_ = CpuMs();
  }

  void Start() { run_cpu_start_ = CpuMs(); }

  std::vector<Sample> pg_dn, pg_up;
  double opening_cpu_ms = 0;
  std::vector<Row> after_pg_dn, after_pg_up;
  // The reads of each file before the first PgDn and after the last.
  std::map<std::string, uint64_t> pg_dn_reads_of_start, pg_dn_reads_of_end;

 private:
  struct Key {
    KeyCode code;
    Step step;
  };
  // True when the key just done is the last one of its kind.
  bool IsLast(Step step) const {
    if (step != Step::kPgDn && step != Step::kPgUp) return false;
    for (size_t i = static_cast<size_t>(current_) + 1; i < keys_.size(); ++i) {
      if (keys_[i].step == step) return false;
    }
    return true;
  }
  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    for (int r = 0; r < app::kPageRows; ++r) {
      const int row = app::kFirstPageRow + r;
      rows.emplace_back(
          console_->screen().Text(row, kCaseNoColumn, kCaseNoWidth),
          console_->screen().Text(row, kCaptionColumn, kCaptionWidth));
    }
    return rows;
  }

  console::VirtualDevice* device_;
  const EncodingDevice* output_;
  const console::Console* console_;
  bench::CountingFileSystem* counts_;
  std::vector<Key> keys_;
  int current_ = -1;
  int overrun_ = 0;
  double cpu_start_ = 0, run_cpu_start_ = 0;
  WallClock::time_point wall_start_;
  uint64_t reads_start_ = 0, locks_start_ = 0, bytes_start_ = 0;
};

// --- figures ---

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  return v[i];
}

void PrintKeyFigures(const char* what, const std::vector<Sample>& samples) {
  if (samples.empty()) {
    std::printf("  %-5s none\n", what);
    return;
  }
  std::vector<double> cpu, wall;
  double cpu_sum = 0, wall_sum = 0, reads = 0, locks = 0, bytes = 0;
  for (const Sample& s : samples) {
    cpu.push_back(s.cpu_ms);
    wall.push_back(s.wall_ms);
    cpu_sum += s.cpu_ms;
    wall_sum += s.wall_ms;
    reads += static_cast<double>(s.reads);
    locks += static_cast<double>(s.locks);
    bytes += static_cast<double>(s.bytes);
  }
  const double n = static_cast<double>(samples.size());
  std::printf(
      "  %-5s x%-4zu CPU ms: mean %.3f  median %.3f  p90 %.3f  max %.3f  "
      "(first %.3f)\n"
      "              wall ms: mean %.3f  median %.3f  max %.3f   per key: "
      "%.1f preads, %.1f lock calls, %.0f terminal bytes\n",
      what, samples.size(), cpu_sum / n, Percentile(cpu, 0.5),
      Percentile(cpu, 0.9), Percentile(cpu, 1.0), samples.front().cpu_ms,
      wall_sum / n, Percentile(wall, 0.5), Percentile(wall, 1.0), reads / n,
      locks / n, bytes / n);
}

// The reads of each file per PgDn.
void PrintReadsByFile(const KeyDriver& driver) {
  if (driver.pg_dn.empty()) return;
  const double n = static_cast<double>(driver.pg_dn.size());
  std::printf("        preads per PgDn by file:");
  for (const auto& [name, end] : driver.pg_dn_reads_of_end) {
    auto start = driver.pg_dn_reads_of_start.find(name);
    const uint64_t before =
        start == driver.pg_dn_reads_of_start.end() ? 0 : start->second;
    std::printf(" %s %.1f;", name.c_str(),
                static_cast<double>(end - before) / n);
  }
  std::printf("\n");
}

// --- the cases in a key's order, read straight from the file ---

// The first `limit` cases of the table's order (DATE_TBL: of `date` only)
// as the table shows them; fewer when the order ends sooner.
std::vector<Row> ReadOrder(const app::TableLayout& layout, int32_t date,
                           size_t limit) {
  files::RecordFile& cases = app::CASES();
  const files::KeyRef key = cases.key(layout.key);
  app::CasesFields cas;
  if (layout.one_date) {
    cas.Clear(core::ClearMode::kLowest);
    cas.date.Set(date);
    files::Set(key, key, 0);
  } else {
    files::Set(key);
  }
  std::vector<Row> rows;
  while (rows.size() < limit && files::Next(cases) == 0) {
    if (layout.one_date && cas.date.value() != date) break;
    rows.emplace_back(std::string(cas.case_no.value()),
                      std::string(cas.caption.value()));
  }
  return rows;
}

// A date with cases, and how many: the first date at or after 15 June 2025
// in the date key's order.
std::pair<int32_t, int> BusyDate() {
  files::RecordFile& cases = app::CASES();
  const files::KeyRef key = cases.key(app::kDateKey);
  app::CasesFields cas;
  cas.Clear(core::ClearMode::kLowest);
  cas.date.Set(core::StandardDate(6, 15, 2025));
  files::Set(key, key, 0);
  if (files::Next(cases) != 0) return {0, 0};
  const int32_t date = cas.date.value();
  int count = 1;
  while (files::Next(cases) == 0 && cas.date.value() == date) ++count;
  return {date, count};
}

// Prints whether `shown` is the page starting at `top` of `order`.
void CheckPage(const char* after, const std::vector<Row>& shown,
               const std::vector<Row>& order, size_t top) {
  size_t rows = 0;
  while (rows < shown.size() && !TrimRight(shown[rows].first).empty()) ++rows;
  bool match = top + rows <= order.size() && rows > 0;
  for (size_t i = 0; match && i < rows; ++i) {
    match = TrimRight(shown[i].first) == TrimRight(order[top + i].first) &&
            TrimRight(shown[i].second) == TrimRight(order[top + i].second);
  }
  std::printf(
      "  screen after the last %s: %zu rows, %s cases %zu..%zu of the "
      "key's order (first \"%s\", last \"%s\")\n",
      after, rows, match ? "in order, the" : "NOT the", top + 1, top + rows,
      rows > 0 ? TrimRight(shown[0].first).c_str() : "",
      rows > 0 ? TrimRight(shown[rows - 1].first).c_str() : "");
}

// Asks the system to drop its cached pages of the files in the current
// folder; false when it could not for one of them.
bool DropCachedPages() {
  bool all = true;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(".", error)) {
    if (!entry.is_regular_file()) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      all = false;
      continue;
    }
    all = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && all;
    close(fd);
  }
  return all && !error;
}

// --- one table ---

struct TableResult {
  std::string name;
  double pg_dn_max = 0;
  double pg_dn_median = 0;
  bool ran = false;
};

std::string DateKeys(int32_t date) {
  const std::optional<core::CalendarDate> d = core::DateParts(date);
  if (!d) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%04d", d->month, d->day, d->year);
  return text;
}

TableResult RunTable(const app::TableLayout& layout, const Options& options) {
  TableResult result;
  result.name = std::string(app::Procedure(layout.procedure).name);
  int pages = options.pages;
  int back = options.back >= 0 ? options.back : options.pages / 4;
  int32_t date = 0;
  size_t total_known = 0;
  if (layout.one_date) {
    int count = 0;
    std::tie(date, count) = BusyDate();
    if (date == 0) {
      std::printf("%s: no case dated after 15 June 2025, not run\n",
                  result.name.c_str());
      return result;
    }
    // Pages of the date that PgDn can still move on to.
    const int more_pages = std::max(1, (count - 1) / app::kPageRows);
    pages = std::min(pages, more_pages);
    back = std::min(back, pages);
    total_known = static_cast<size_t>(count);
    const std::string keys = DateKeys(date);
    std::printf("%s on %s/%s/%s (%d cases of that date)\n", result.name.c_str(),
                keys.substr(0, 2).c_str(), keys.substr(2, 2).c_str(),
                keys.substr(4).c_str(), count);
  } else {
    std::printf("%s\n", result.name.c_str());
  }

  if (options.cold && !DropCachedPages()) {
    std::printf("  (the cached pages of the set could not all be dropped)\n");
  }
  platform::FakeClock clock;
  platform::SetClock(&clock);
  console::VirtualDevice device;
  EncodingDevice output(&device);
  console::Console console(&output);
  console::SetConsole(&console);
  console.SetBlankDelayTicks(0);
  device.SetIdleLimitMs(0);
  app::Globals().Reset();
  core::SetErrorCode(0);

  bench::CountingFileSystem counts;
  KeyDriver driver(&device, &output, &console, &counts);
  if (layout.one_date) {
    for (char c : DateKeys(date)) {
      driver.Add(static_cast<uint8_t>(c), Step::kSetup);
    }
    driver.Add(console::kKeyEnter, Step::kSetup);
  }
  for (int i = 0; i < pages; ++i) driver.Add(console::kKeyPgDn, Step::kPgDn);
  for (int i = 0; i < back; ++i) driver.Add(console::kKeyPgUp, Step::kPgUp);
  driver.Add(console::kKeyCtrlEsc, Step::kLeave);
  device.SetExhaustedHandler([&driver] { driver.OnWait(); });
  {
    platform::ScopedFileSystem counted(&counts);
    driver.Start();
    core::Call(app::Procedure(layout.procedure));
  }
  console::SetConsole(nullptr);
  platform::SetClock(nullptr);
  result.ran = true;

  if (!layout.one_date) {
    std::printf("  open  CPU ms %.3f (first page shown)\n",
                driver.opening_cpu_ms);
  }
  PrintKeyFigures("PgDn", driver.pg_dn);
  PrintReadsByFile(driver);
  PrintKeyFigures("PgUp", driver.pg_up);

  // Where the pages should be: PgDn moves a page on, and near the end shows
  // the last full page; PgUp moves a page back, at most to the start.
  const size_t page = app::kPageRows;
  const size_t want = (static_cast<size_t>(pages) + 1) * page;
  std::vector<Row> order = ReadOrder(layout, date, want);
  if (order.size() < want && total_known == 0) total_known = order.size();
  const size_t total = order.size() < want ? order.size() : want;
  size_t top_down = static_cast<size_t>(pages) * page;
  if (order.size() < want) top_down = total > page ? total - page : 0;
  const size_t top_up =
      top_down > static_cast<size_t>(back) * page ? top_down - back * page : 0;
  CheckPage("PgDn", driver.after_pg_dn, order, top_down);
  if (back > 0) CheckPage("PgUp", driver.after_pg_up, order, top_up);

  std::vector<double> cpu;
  for (const Sample& s : driver.pg_dn) cpu.push_back(s.cpu_ms);
  result.pg_dn_max = Percentile(cpu, 1.0);
  result.pg_dn_median = Percentile(cpu, 0.5);
  int over = 0;
  for (double c : cpu) over += c >= kTargetMs ? 1 : 0;
  std::printf("  PgDn under %.0f ms of CPU: %s (%d of %zu over)\n\n", kTargetMs,
              over == 0 ? "yes, every one" : "NO", over, cpu.size());
  return result;
}

// --- the file set ---

// Makes the set of `n` cases in the current folder: records, then the keys.
bool MakeSet(int n, uint32_t seed) {
  std::string path;
  files::BuildFileName(app::CasesDeclaration().name, &path);
  bench::Generator gen(seed);
  auto start = WallClock::now();
  if (!bench::BulkLoad(path, n, &gen)) {
    std::fprintf(stderr, "loading the cases failed\n");
    return false;
  }
  std::printf("loaded %d cases in %.1f s\n", n, Seconds(start));
  start = WallClock::now();
  files::RecordFile& cases = app::CASES();
  const int built = files::Build(cases);
  files::Close(cases);
  if (built != 0) {
    std::fprintf(stderr, "BUILD of the keys failed (%d)\n", built);
    return false;
  }
  std::printf("built the five keys in %.1f s\n", Seconds(start));
  return true;
}

const app::TableLayout* LayoutNamed(const std::string& name) {
  const struct {
    const char* name;
    app::ProcedureIndex procedure;
  } kTables[] = {{"case", app::ProcedureIndex::CASE_TBL},
                 {"caption", app::ProcedureIndex::CAPTION_TBL},
                 {"date", app::ProcedureIndex::DATE_TBL},
                 {"atty", app::ProcedureIndex::ATTY_TBL},
                 {"acct", app::ProcedureIndex::ACCT_TBL}};
  for (const auto& t : kTables) {
    if (name == t.name) return app::FindCaseTableLayout(t.procedure);
  }
  return nullptr;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    parts.push_back(text.substr(from, comma - from));
    if (comma == std::string::npos) return parts;
    from = comma + 1;
  }
}

int Usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s [--n N] [--pages K] [--back B] [--dir FOLDER] "
               "[--keep] [--seed S] [--cold]\n"
               "          [--tables case,caption,date,atty,acct]\n",
               self);
  return 64;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--n" && value) {
      o->n = std::atoi(argv[++i]);
      o->n_given = true;
    } else if (a == "--pages" && value) {
      o->pages = std::atoi(argv[++i]);
    } else if (a == "--back" && value) {
      o->back = std::atoi(argv[++i]);
    } else if (a == "--dir" && value) {
      o->dir = argv[++i];
    } else if (a == "--keep") {
      o->keep = true;
    } else if (a == "--cold") {
      o->cold = true;
    } else if (a == "--seed" && value) {
      o->seed = static_cast<uint32_t>(std::atol(argv[++i]));
    } else if (a == "--tables" && value) {
      o->tables = SplitCommas(argv[++i]);
    } else {
      return false;
    }
  }
  if (o->n < app::kPageRows || o->pages < 1 || o->back < -1) return false;
  for (const std::string& t : o->tables) {
    if (LayoutNamed(t) == nullptr) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return Usage(argv[0]);

  bool remove_folder = false;
  if (options.dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options.dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/paging_bench." +
                  std::to_string(options.seed) + "." +
                  std::to_string(options.n);
    fs::remove_all(options.dir);
    remove_folder = !options.keep;
  }
  std::error_code error;
  fs::create_directories(options.dir, error);
  fs::current_path(options.dir, error);
  if (error) {
    std::fprintf(stderr, "cannot use the folder %s: %s\n", options.dir.c_str(),
                 error.message().c_str());
    return 2;
  }
  std::string data_name;
  files::BuildFileName(app::CasesDeclaration().name, &data_name);
  if (fs::exists(data_name)) {
    std::printf("using the case file set in %s\n", options.dir.c_str());
  } else {
    std::printf("making a case file set of %d cases in %s\n", options.n,
                options.dir.c_str());
    if (!MakeSet(options.n, options.seed)) return 2;
  }

  files::RecordFile& cases = app::CASES();
  if (files::Share(cases) != 0) {
    std::fprintf(stderr, "SHARE of the case file set failed: %s\n",
                 core::ErrorText().c_str());
    return 2;
  }
  const uint32_t records = cases.fcb.record_count;
  std::printf("N = %u cases, opened shared; %d PgDn then %d PgUp per table%s\n",
              records, options.pages,
              options.back >= 0 ? options.back : options.pages / 4,
              options.cold
                  ? ", the set's pages dropped from the system's cache "
                    "before each table"
                  : "");
  if (options.n_given && records != static_cast<uint32_t>(options.n)) {
    std::printf("(the set holds %u cases, not the %d asked for)\n", records,
                options.n);
  }
  std::printf("\n");

  std::vector<TableResult> results;
  for (const std::string& name : options.tables) {
    results.push_back(RunTable(*LayoutNamed(name), options));
  }
  files::Close(cases);

  std::printf("PgDn to redrawn screen, CPU ms per key (target < %.0f ms):\n",
              kTargetMs);
  bool all = true;
  for (const TableResult& r : results) {
    if (!r.ran) continue;
    const bool holds = r.pg_dn_max < kTargetMs;
    all = all && holds;
    std::printf("  %-12s median %.3f  max %.3f  %s\n", r.name.c_str(),
                r.pg_dn_median, r.pg_dn_max, holds ? "holds" : "MISSED");
  }
  std::printf("target %s\n", all ? "holds for every PgDn" : "missed");

  fs::current_path("/", error);
  if (remove_folder) {
    fs::remove_all(options.dir, error);
  } else {
    std::printf("the case file set stays in %s (--dir to use it again)\n",
                options.dir.c_str());
  }
  return 0;
}
