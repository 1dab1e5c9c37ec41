// Figures of the record file manager on a CASES file set of N generated
// cases (default 100,000; --large for 1,000,000), beside the sqlite3 command
// line program on a table of the same columns when it is installed.
//
//   bench_file_bench [--n N] [--large] [--ops K] [--seed S] [--no-sqlite]
//                    [--keep]
//   bench_file_bench --open-only FOLDER
//   bench_file_bench --export-only FOLDER ORDER [--exclusive] [--passes P]
//
// The data file is loaded with the record primitives (no commit per record),
// then: BUILD of the five keys; K rounds of durable updates, each statement
// its own commit (a single-fdatasync floor sample, an ADD, a PUT of a key
// field, a PUT of a non-key field, a DELETE; durable_updates.h), with K
// durable inserts of sqlite3 run in ten blocks between the rounds; a CLOSE
// with its checkpoint; a full export in each order, with the reads and
// locks per row, and again with the file open exclusively (no header lock);
// K locator look-ups (SET to a value + NEXT) with an 11-record page; peak
// memory of this run, and of a fresh process (--open-only, started by the
// run itself) that only SHAREs the set and reads one record.  sqlite3 runs
// the same work in WAL mode with synchronous=FULL (both checked and
// printed), one transaction per statement, five indexes COLLATE NOCASE.
//
// The run works in the folder $TMPDIR/file_bench.SEED.N (printed on its
// "folder" line) and removes it at the end; --keep leaves it, with the case
// file set closed, for --export-only: one export of that set in ORDER
// (record, case, caption, date, atty or acct) with NEXT, shared or, with
// --exclusive, open exclusively, that prints "ROWS rows SECONDS s" and
// nothing else, so that the system calls of a run (strace -c) divided by
// ROWS are the calls per exported row.  --passes P reads it P times in the
// one process (a line each), for a profile of the reads once warm.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "bench/counting_file_system.h"
#include "bench/durable_updates.h"
#include "bench/generated_cases.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/memo.h"
#include "runtime/files/statements.h"
#include "runtime/platform/sync_counter.h"

namespace {

namespace fs = std::filesystem;
namespace bench = taldo::bench;
using Clock = std::chrono::steady_clock;
using taldo::bench::BulkLoad;
using taldo::bench::Case;
using taldo::bench::FillRecord;
using taldo::bench::Generator;
using taldo::bench::PutText;
using taldo::files::RecordFile;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// A memory figure of this process in KiB from /proc/self/status ("VmHWM:"
// peak resident, "VmRSS:" resident now); -1 when it cannot be read.
long MemoryKib(const char* field) {
  std::ifstream in("/proc/self/status");
  const size_t length = std::strlen(field);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, length, field) == 0) {
      return std::atol(line.c_str() + length);
    }
  }
  return -1;
}

// The --open-only run: in `dir`, SHARE the case file set, SET to the date
// key and read one record, then print the memory figures on one line.
int OpenOnly(const std::string& dir) {
  using namespace taldo;
  fs::current_path(dir);
  const long before = MemoryKib("VmRSS:");
  RecordFile cases(&app::CasesDeclaration());
  if (files::Share(cases) != 0) return 2;
  files::Set(cases.key(app::kDateKey));
  if (files::Next(cases) != 0) return 2;
  std::printf("%ld %ld %ld %u\n", before, MemoryKib("VmRSS:"),
              MemoryKib("VmHWM:"), cases.fcb.record_count);
  files::Close(cases);
  return 0;
}

// The orders of an export: record order, then the five keys.
const char* const kOrderNames[] = {"record", "case", "caption",
                                   "date",   "atty", "acct"};

// The --export-only run: in `dir`, SHARE (or with `exclusive` OPEN) the case
// file set and read it `passes` times in the order named `order` with NEXT,
// printing the rows read and the seconds taken by each pass.  With the file
// open exclusively the later passes read the blocks the first one kept.
int ExportOnly(const std::string& dir, const std::string& order, bool exclusive,
               int passes) {
  using namespace taldo;
  int key = -2;
  for (int k = -1; k < 5; ++k) {
    if (order == kOrderNames[k + 1]) key = k;
  }
  if (key == -2 || passes < 1) {
    std::fprintf(stderr, "unknown order %s or bad pass count\n", order.c_str());
    return 64;
  }
  std::error_code no_folder;
  fs::current_path(dir, no_folder);
  if (no_folder) {
    std::fprintf(stderr, "cannot enter %s\n", dir.c_str());
    return 2;
  }
  RecordFile cases(&app::CasesDeclaration());
  if ((exclusive ? files::Open(cases) : files::Share(cases)) != 0) {
    std::fprintf(stderr, "%s failed\n", exclusive ? "OPEN" : "SHARE");
    return 2;
  }
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = Clock::now();
    if (key < 0) {
      files::Set(cases);
    } else {
      files::Set(cases.key(key));
    }
    long rows = 0;
    while (files::Next(cases) == 0) ++rows;
    std::printf("%ld rows %.3f s\n", rows, Seconds(start));
  }
  files::Close(cases);
  return 0;
}

// Starts `self --open-only dir` and reports its figures.
void OpenOnlyFigures(const std::string& self, const std::string& dir);

void Row(const char* what, double seconds, double ops, const char* extra = "") {
  std::printf("%-34s %10.3f s %12.0f /s %10.1f us/op %s\n", what, seconds,
              ops / seconds, seconds / ops * 1e6, extra);
}

using taldo::bench::CountingFileSystem;

// The reads and lock calls per row of an export (`counts` over `rows`).
std::string CallsPerRow(const CountingFileSystem& counts, long rows) {
  char text[96];
  const double n = rows > 0 ? static_cast<double>(rows) : 1.0;
  std::snprintf(text, sizeof text, "%.2f preads + %.2f locks /row",
                static_cast<double>(counts.reads) / n,
                static_cast<double>(counts.locks) / n);
  return text;
}

// --- sqlite3 ---

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string InsertSql(const Case& c) {
  return "INSERT INTO cases VALUES(" + Quote(c.case_no) + "," +
         Quote(c.caption) + "," + Quote(c.judge) + "," + Quote(c.action) + "," +
         Quote(c.status) + "," + std::to_string(c.date) + "," + Quote(c.atty) +
         "," + Quote(c.acct) + "," + Quote(c.remarks) + ");\n";
}

// A word for the shell: the folder comes from $TMPDIR, so it is quoted.
std::string ShellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void OpenOnlyFigures(const std::string& self, const std::string& dir) {
  const std::string command =
      ShellWord(self) + " --open-only " + ShellWord(dir);
  FILE* out = popen(command.c_str(), "r");
  long before = -1, rss = -1, peak = -1;
  unsigned records = 0;
  const bool read =
      out != nullptr &&
      std::fscanf(out, "%ld %ld %ld %u", &before, &rss, &peak, &records) == 4;
  const int status = out != nullptr ? pclose(out) : -1;
  if (!read || status != 0) {
    std::printf("set merely open: the --open-only run failed\n");
    return;
  }
  std::printf(
      "set merely open (%u records; fresh process, SHARE + SET + NEXT): "
      "peak %ld KiB, resident %ld KiB (%ld KiB before SHARE)\n",
      records, peak, rss, before);
}

// Runs sqlite3 on `db` with `script`; the wall time of the whole run.
double RunSqlite(const std::string& dir, const std::string& db,
                 const std::string& script) {
  const std::string file = dir + "/script.sql";
  std::ofstream(file) << script;
  const std::string command =
      "sqlite3 " + ShellWord(db) + " < " + ShellWord(file) + " > /dev/null";
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

const char kSqlitePragmas[] =
    "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\n";

// What sqlite3 reports for the journal mode and the synchronous level of a
// connection that ran `kSqlitePragmas`, e.g. "wal 2" (2 is FULL).
std::string SqliteSettings(const std::string& dir, const std::string& db) {
  const std::string file = dir + "/settings.sql";
  std::ofstream(file) << kSqlitePragmas
                      << "PRAGMA journal_mode;\nPRAGMA synchronous;\n";
  const std::string command =
      "sqlite3 " + ShellWord(db) + " < " + ShellWord(file);
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return "?";
  std::string text;
  char line[64];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string word = line;
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) {
      word.pop_back();
    }
    text += (text.empty() ? "" : " ") + word;
  }
  pclose(out);
  return text;
}

// sqlite3 on the same cases, in cases.db of the benchmark's folder.
class Sqlite {
 public:
  Sqlite(const std::string& dir, int n, uint32_t seed)
      : dir_(dir), db_(dir + "/cases.db"), n_(n), gen_(seed), rng_(seed + 1) {}

  // Loads the n cases in one transaction and makes the five indexes.
  bool Load() {
    std::printf("\nsqlite3 (WAL, synchronous=FULL, COLLATE NOCASE indexes)\n");
    std::string load = std::string(kSqlitePragmas) +
                       "CREATE TABLE cases(case_no TEXT, caption TEXT, judge "
                       "TEXT, action_code TEXT, status TEXT, date INTEGER, "
                       "atty TEXT, acct TEXT, remarks TEXT);\nBEGIN;\n";
    for (int i = 0; i < n_; ++i) load += InsertSql(gen_.Next());
    load += "COMMIT;\n";
    if (RunSqlite(dir_, db_, load) < 0) {
      std::printf("sqlite3 failed\n");
      return false;
    }
    // The pragmas print the journal mode they set ("wal") and then
    // journal_mode and synchronous as the connection has them: "wal wal 2".
    const std::string settings = SqliteSettings(dir_, db_);
    std::printf(
        "sqlite3 settings (journal_mode=WAL, mode, synchronous): %s%s\n",
        settings.c_str(), settings == "wal wal 2" ? "" : "  NOT WAL + FULL");
    base_ = RunSqlite(dir_, db_, kSqlitePragmas);  // start-up cost
    const double index_s =
        RunSqlite(
            dir_, db_,
            std::string(kSqlitePragmas) +
                "CREATE INDEX i1 ON cases(case_no COLLATE NOCASE, date);\n"
                "CREATE INDEX i2 ON cases(caption COLLATE NOCASE, date);\n"
                "CREATE INDEX i3 ON cases(date, case_no COLLATE NOCASE);\n"
                "CREATE INDEX i4 ON cases(atty COLLATE NOCASE, date, "
                "caption COLLATE NOCASE);\n"
                "CREATE INDEX i5 ON cases(acct COLLATE NOCASE, date);\n") -
        base_;
    Row("sqlite CREATE INDEX x5", index_s, n_);
    return true;
  }

  // `count` durable inserts (autocommit: one transaction each) in one
  // sqlite3 run; the time sqlite3 reports for each statement (".timer on",
  // in milliseconds) goes to `us`.
  void TimedInserts(int count, bench::Samples* us) {
    std::string script = std::string(kSqlitePragmas) + ".timer on\n";
    for (int i = 0; i < count; ++i) script += InsertSql(gen_.Next());
    const std::string file = dir_ + "/inserts.sql";
    std::ofstream(file) << script;
    const std::string command =
        "sqlite3 " + ShellWord(db_) + " < " + ShellWord(file);
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return;
    char line[256];
    double seconds = 0;
    while (std::fgets(line, sizeof line, out) != nullptr) {
      if (std::sscanf(line, "Run Time: real %lf", &seconds) == 1) {
        us->Add(seconds * 1e6);
      }
    }
    pclose(out);
  }

  // Updates, deletes, ordered scans and locator pages, `ops` of each.
  void Rest(int ops) {
    std::string updates = kSqlitePragmas;
    for (int i = 0; i < ops; ++i) {
      updates += "UPDATE cases SET judge='J" + std::to_string(i) +
                 "' WHERE rowid=" + std::to_string(1 + rng_() % n_) + ";\n";
    }
    Row("sqlite UPDATE non-key", Run(updates), ops);
    updates = kSqlitePragmas;
    for (int i = 0; i < ops; ++i) {
      updates += "UPDATE cases SET caption='C" + std::to_string(i) +
                 "' WHERE rowid=" + std::to_string(1 + rng_() % n_) + ";\n";
    }
    Row("sqlite UPDATE key", Run(updates), ops);
    std::string deletes = kSqlitePragmas;
    for (int i = 0; i < ops; ++i) {
      deletes +=
          "DELETE FROM cases WHERE rowid=" + std::to_string(1 + rng_() % n_) +
          ";\n";
    }
    Row("sqlite DELETE", Run(deletes), ops);
    const char* orders[] = {"case_no COLLATE NOCASE, date",
                            "caption COLLATE NOCASE, date",
                            "date, case_no COLLATE NOCASE",
                            "atty COLLATE NOCASE, date, caption COLLATE NOCASE",
                            "acct COLLATE NOCASE, date"};
    const char* names[] = {"case", "caption", "date", "atty", "acct"};
    for (int k = 0; k < 5; ++k) {
      const std::string what = std::string("sqlite ordered scan ") + names[k];
      Row(what.c_str(),
          Run(std::string("SELECT * FROM cases ORDER BY ") + orders[k] + ";\n"),
          n_);
    }
    std::string pages;
    for (int i = 0; i < ops; ++i) {
      pages += "SELECT * FROM cases WHERE case_no >= 'CV-" +
               std::to_string(rng_() % 10000000) +
               "' COLLATE NOCASE ORDER BY case_no COLLATE NOCASE, date LIMIT "
               "11;\n";
    }
    Row("sqlite locator + 11-row page", Run(pages), ops);
  }

 private:
  // The wall time of a run of `script` less the start-up cost.
  double Run(const std::string& script) {
    return RunSqlite(dir_, db_, script) - base_;
  }

  std::string dir_, db_;
  int n_;
  Generator gen_;
  std::mt19937 rng_;
  double base_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace taldo;
  int n = 100000;
  int ops = 1000;
  uint32_t seed = 20261213;
  bool sqlite = true;
  bool keep = false;
  if (argc == 3 && std::string(argv[1]) == "--open-only") {
    return OpenOnly(argv[2]);
  }
  if (argc >= 4 && std::string(argv[1]) == "--export-only") {
    bool exclusive = false;
    int passes = 1;
    bool usage = false;
    for (int i = 4; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--exclusive") {
        exclusive = true;
      } else if (a == "--passes" && i + 1 < argc) {
        passes = std::atoi(argv[++i]);
      } else {
        usage = true;
      }
    }
    if (!usage) return ExportOnly(argv[2], argv[3], exclusive, passes);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--large") {
      n = 1000000;
    } else if (a == "--n" && i + 1 < argc) {
      n = std::atoi(argv[++i]);
    } else if (a == "--ops" && i + 1 < argc) {
      ops = std::atoi(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::atol(argv[++i]));
    } else if (a == "--no-sqlite") {
      sqlite = false;
    } else if (a == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--n N] [--large] [--ops K] [--seed S] "
                   "[--no-sqlite] [--keep]\n"
                   "       %s --open-only FOLDER\n"
                   "       %s --export-only FOLDER ORDER [--exclusive] "
                   "[--passes P]\n",
                   argv[0], argv[0], argv[0]);
      return 64;
    }
  }
  std::error_code no_self;
  const std::string self = fs::read_symlink("/proc/self/exe", no_self);
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/file_bench." +
                    std::to_string(seed) + "." + std::to_string(n);
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::current_path(dir);
  std::printf("N = %d cases, %d operations per timed statement, seed %u\n", n,
              ops, seed);
  std::printf("folder %s\n\n", dir.c_str());

  Generator gen(seed);
  std::string path;
  files::BuildFileName(app::CasesDeclaration().name, &path);
  auto start = Clock::now();
  if (!BulkLoad(path, n, &gen)) {
    std::fprintf(stderr, "bulk load failed\n");
    return 2;
  }
  Row("load records (no commits)", Seconds(start), n);

  RecordFile cases(&app::CasesDeclaration());
  start = Clock::now();
  const int built = files::Build(cases);
  Row("BUILD of the five keys", Seconds(start), n,
      built == 0 ? "" : "(BUILD returned an error)");
  files::Close(cases);

  const bool with_sqlite =
      sqlite && std::system("command -v sqlite3 > /dev/null 2>&1") == 0;
  Sqlite lite(dir, n, seed);
  const bool sqlite_loaded = with_sqlite && lite.Load();
  std::printf("\n");

  if (files::Share(cases) != 0) {
    std::fprintf(stderr, "SHARE failed\n");
    return 2;
  }
  // `ops` rounds of: a floor sample, ADD, PUT of a key field, PUT of a
  // non-key field, DELETE; after each tenth of them, as many durable inserts
  // of sqlite3.
  const std::string journal = files::JournalFileName(path);
  bench::FloorProbe probe(dir + "/SYNC.TST");
  bench::Samples floor_us, sqlite_us;
  std::vector<bench::UpdateKind> kinds(4);
  kinds[0].name = "ADD";
  kinds[1].name = "PUT key field";
  kinds[2].name = "PUT non-key field";
  kinds[3].name = "DELETE";
  std::mt19937 rng(seed + 7);
  const uint32_t records = static_cast<uint32_t>(n);
  auto change = [&](bool key_field, int i) {
    files::Get(cases, 1 + rng() % records);
    const std::string text = (key_field ? "Cap " : "J ") + std::to_string(i);
    if (key_field) {
      PutText(cases.record(), app::kCaptionOffset, app::kCaptionLength, text);
    } else {
      PutText(cases.record(), app::kJudgeOffset, app::kJudgeLength, text);
    }
  };
  const int block = std::max(1, ops / 10);
  start = Clock::now();
  for (int i = 0; i < ops; ++i) {
    probe.Sample(&floor_us);
    FillRecord(gen.Next(), cases.record(), &cases.memo());
    bench::TimeUpdate(journal, &kinds[0], [&] { return files::Add(cases); });
    change(true, i);
    bench::TimeUpdate(journal, &kinds[1], [&] { return files::Put(cases); });
    change(false, i);
    bench::TimeUpdate(journal, &kinds[2], [&] { return files::Put(cases); });
    // A record deleted already is passed over for the next one.
    uint32_t number = 1 + rng() % records;
    while (files::Get(cases, number) != 0) number = number % records + 1;
    bench::TimeUpdate(journal, &kinds[3], [&] { return files::Delete(cases); });
    if (sqlite_loaded && (i + 1) % block == 0) {
      lite.TimedInserts(block, &sqlite_us);
    }
  }
  Row("durable update rounds (see below)", Seconds(start), ops);
  // The journal keeps its size through checkpoints: once it has reached the
  // checkpoint size an entry's sync finds its blocks allocated and the size
  // unchanged; it grows again only when an entry runs past that size.
  std::error_code no_size;
  std::printf("journal file: %llu bytes (checkpoints past %u)\n",
              static_cast<unsigned long long>(fs::file_size(journal, no_size)),
              static_cast<unsigned>(files::kJournalFirstEntry +
                                    files::kJournalCheckpointBytes));

  // CLOSE checkpoints what the journal holds: here the entries of a tenth
  // of the rounds' PUTs of a key field.
  for (int i = 0; i < block; ++i) {
    change(true, i);
    files::Put(cases);
  }
  const uint32_t journal_bytes =
      bench::JournalEnd(journal) - files::kJournalFirstEntry;
  uint64_t syncs = platform::SyncCount();
  start = Clock::now();
  files::Close(cases);
  const double close_us = Seconds(start) * 1e6;
  syncs = platform::SyncCount() - syncs;
  if (files::Share(cases) != 0) {
    std::fprintf(stderr, "SHARE failed\n");
    return 2;
  }

  // An export in each order (record order, then each key), with the reads
  // and lock calls per row; `how` follows the order's name in the rows.
  auto export_each_order = [&](const char* how) {
    for (int k = -1; k < 5; ++k) {
      CountingFileSystem counts;
      platform::ScopedFileSystem counted(&counts);
      start = Clock::now();
      if (k < 0) {
        files::Set(cases);
      } else {
        files::Set(cases.key(k));
      }
      long rows = 0;
      while (files::Next(cases) == 0) ++rows;
      const double seconds = Seconds(start);
      const std::string what =
          std::string("export order ") + kOrderNames[k + 1] + how;
      Row(what.c_str(), seconds, static_cast<double>(rows),
          CallsPerRow(counts, rows).c_str());
    }
  };
  export_each_order("");

  start = Clock::now();
  for (int i = 0; i < ops; ++i) {
    PutText(cases.record(), app::kCaseNoOffset, app::kCaseNoLength,
            "CV-" + std::to_string(rng() % 10000000));
    core::PutI32(cases.record() + app::kDateOffset, 0);
    files::Set(cases.key(app::kCaseNoKey), cases.key(app::kCaseNoKey));
    for (int j = 0; j < 11 && files::Next(cases) == 0; ++j) {
    }
  }
  Row("locator SET + 11-record page", Seconds(start), ops);
  files::Close(cases);

  // The same exports with the file open exclusively: no header lock and no
  // header read per record, records and memos from the blocks the first
  // reads kept; the difference is what sharing costs per row.
  if (files::Open(cases) == 0) {
    export_each_order(", exclusive");
    files::Close(cases);
  }

  std::printf("\npeak memory of this run: %ld KiB\n", MemoryKib("VmHWM:"));
  if (!self.empty()) OpenOnlyFigures(self, dir);
  if (sqlite_loaded) {
    Row("sqlite durable INSERT (statement)",
        sqlite_us.Mean() * 1e-6 * static_cast<double>(sqlite_us.size()),
        static_cast<double>(sqlite_us.size()));
    lite.Rest(ops);
  } else if (sqlite) {
    std::printf("\nsqlite3 not available: no comparison\n");
  }

  bench::PrintDurableUpdates(kinds, floor_us, sqlite_us);
  std::printf(
      "CLOSE with %u journal bytes (the rounds' last entries and %d PUTs of "
      "a key field): %.0f us, %llu syncs\n",
      journal_bytes, block, close_us, static_cast<unsigned long long>(syncs));
  fs::current_path("/");
  if (keep) {
    std::printf("folder %s kept\n", dir.c_str());
  } else {
    fs::remove_all(dir);
  }
  return 0;
}
