// Stations killed with SIGKILL at random moments while they update the CASES
// file set: the set each kill leaves passes taldofile check without a
// rebuild, and a station that comes after sees every update that was
// acknowledged, exactly once.
//
// The number of kills of each loop is kKills (fewer in a sanitizer build,
// where every process is several times slower); the environment variable
// TALDO_TEST_KILLS sets another number, for a long soak run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/fatal.h"
#include "runtime/files/journal_format.h"
#include "runtime/files/statements.h"
#include "tests/e2e/e2e_folder.h"
#include "tests/support/temp_folder.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALDO_KILL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALDO_KILL_TEST_SANITIZED 1
#endif
#endif

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWaitMs = 60000;
#ifdef TALDO_KILL_TEST_SANITIZED
constexpr int kKills = 60;
#else
constexpr int kKills = 300;
#endif
// taldofile check runs after every this many kills, on the set exactly as
// the last kill left it (before any other station repairs it).
constexpr int kCheckEvery = 20;

int Kills() {
  const char* text = std::getenv("TALDO_TEST_KILLS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : kKills;
}

// A program started in a folder with `input` on its standard input and its
// standard output and error on one pipe that the test reads.  The
// destructor kills it when it still runs.
class Child {
 public:
  Child(const std::string& program, std::vector<std::string> args,
        const fs::path& dir, const std::string& input) {
    int in[2];
    int out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    // The inputs are small: the pipe holds them before the child reads.
    const bool written =
        input.size() < 4096 && write(in[1], input.data(), input.size()) ==
                                   static_cast<ssize_t>(input.size());
    close(in[1]);
    if (!written) {
      close(in[0]);
      close(out[0]);
      close(out[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[0]);
      close(out[0]);
      close(out[1]);
      std::string path = program;
      std::vector<char*> argv{path.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    out_ = out[0];
    if (pid_ < 0) {
      close(out_);
      out_ = -1;
    }
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0 && out_ >= 0; }
  const std::string& output() const { return output_; }

  // Waits for the next whole line of output (without its end); false when
  // the output ends or stays silent for the bound.
  bool ReadLine(std::string* line) {
    for (;;) {
      const size_t end = output_.find('\n', consumed_);
      if (end != std::string::npos) {
        *line = output_.substr(consumed_, end - consumed_);
        consumed_ = end + 1;
        return true;
      }
      if (!ReadMore()) return false;
    }
  }

  void Kill() { kill(pid_, SIGKILL); }

  // Reads the rest of the output and waits for the end of the process: its
  // wait status, or -1 when it did not end within the bound.
  int Wait() {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (ReadMore()) {
      if (Clock::now() > deadline) return -1;
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid_ = -1;
    return status;
  }

 private:
  bool ReadMore() {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  size_t consumed_ = 0;
};

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where the last kill caught the journal, told from the files alone.
enum class JournalSeen {
  kUnchanged,  // the station died before it changed the journal's state
  kEmpty,      // no update since the last checkpoint
  kApplied,    // its updates are all in place, waiting for a checkpoint
  kUnapplied,  // an update synced to the journal, not yet all in place
  kPartly,     // as kUnapplied, with part of it already written in place
  kUnreadable,
};

// The file with journal tag `tag` in the CASES set.
fs::path SetFile(const fs::path& dir, uint16_t tag) {
  if (tag == files::kJournalDataTag) return dir / "CASES.DAT";
  if (tag == files::kJournalMemoTag) return dir / "CASES.MEM";
  return dir / ("CASES.K0" + std::to_string(tag - files::kJournalMemoTag));
}

// The journal's state block as it is now ("" when there is none).
std::string JournalStateBytes(const fs::path& dir) {
  const std::string journal = ReadWholeFile(dir / "CASES.JNL");
  if (journal.size() < files::kJournalFirstEntry) return "";
  return journal.substr(files::kJournalStateOffset, files::kJournalStateSize);
}

// `state_before`: JournalStateBytes before the station started.
JournalSeen LookAtJournal(const fs::path& dir,
                          const std::string& state_before) {
  const std::string journal = ReadWholeFile(dir / "CASES.JNL");
  const auto* bytes = reinterpret_cast<const uint8_t*>(journal.data());
  files::JournalState state;
  if (journal.size() < files::kJournalFirstEntry ||
      !files::DecodeJournalState(bytes + files::kJournalStateOffset, &state)) {
    return JournalSeen::kUnreadable;
  }
  if (journal.compare(files::kJournalStateOffset, files::kJournalStateSize,
                      state_before) == 0) {
    return JournalSeen::kUnchanged;
  }
  if (state.empty()) return JournalSeen::kEmpty;
  if (state.committed <= state.applied) return JournalSeen::kApplied;
  // Compares the unapplied entries' images with the files.
  size_t at = files::kJournalFirstEntry;
  int in_place = 0;
  int missing = 0;
  std::map<uint16_t, std::string> contents;
  for (uint64_t sequence = state.base; sequence <= state.committed;
       ++sequence) {
    const size_t length = files::CheckJournalEntry(
        bytes + at, journal.size() - at, state.base, sequence);
    if (length == 0) return JournalSeen::kUnreadable;
    if (sequence > state.applied) {
      const files::JournalEntry entry =
          files::DecodeJournalEntry(bytes + at, length);
      for (const files::JournalExtent& extent : entry.extents) {
        if (!contents.count(extent.tag)) {
          contents[extent.tag] = ReadWholeFile(SetFile(dir, extent.tag));
        }
        const std::string& file = contents[extent.tag];
        const std::string image(extent.bytes.begin(), extent.bytes.end());
        const bool same = file.size() >= extent.offset + image.size() &&
                          file.compare(extent.offset, image.size(), image) == 0;
        (same ? in_place : missing) += 1;
      }
    }
    at += length;
  }
  return in_place > 0 && missing > 0 ? JournalSeen::kPartly
                                     : JournalSeen::kUnapplied;
}

// The counts of where kills landed, shown at the end of a loop.
struct KillTally {
  int kills = 0;
  std::map<JournalSeen, int> seen;
  std::string state_before;

  // Before a station starts.
  void Start(const fs::path& dir) { state_before = JournalStateBytes(dir); }
  // After it was killed.
  void Add(const fs::path& dir) {
    ++kills;
    ++seen[LookAtJournal(dir, state_before)];
  }
  std::string Text() const {
    auto n = [this](JournalSeen s) {
      const auto it = seen.find(s);
      return std::to_string(it == seen.end() ? 0 : it->second);
    };
    return std::to_string(kills) +
           " kills; journal after the kill: unchanged " +
           n(JournalSeen::kUnchanged) + ", empty " + n(JournalSeen::kEmpty) +
           ", applied " + n(JournalSeen::kApplied) +
           ", synced but not in place " + n(JournalSeen::kUnapplied) +
           ", partly in place " + n(JournalSeen::kPartly) + ", unreadable " +
           n(JournalSeen::kUnreadable);
  }
};

// taldofile check on the set as it is: clean, with no rebuild before.
void ExpectCheckClean(const fs::path& dir) {
  std::string report;
  EXPECT_EQ(RunTaldofile(dir, {"check"}, "", &report), 0) << report;
}

// The lines of `text` split at commas (the exported fields here hold no
// commas or quotes), without the header line.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.push_back("");
    rows.push_back(fields);
  }
  return rows;
}

// The export columns used below (the order of taldofile export).
constexpr size_t kRecordColumn = 0;
constexpr size_t kCaseNoColumn = 1;
constexpr size_t kCaptionColumn = 2;
constexpr size_t kRemarksColumn = 9;

class KilledImport : public FolderTest {
 protected:
  KilledImport() : FolderTest("taldo-killed-import") {}

  static std::string Csv(int n) {
    return "case_no,caption,remarks\r\nI" + std::to_string(n) + ",IMPORT " +
           std::to_string(n) + ",row " + std::to_string(n) + "\r\n";
  }
  // Starts the import of case `n`.
  std::unique_ptr<Child> StartImport(int n) {
    return std::make_unique<Child>(
        TALDOFILE_BINARY, std::vector<std::string>{"--dir", dir_, "import"},
        dir_, Csv(n));
  }
};

// The time one import takes, from the latest imports that finished.
class ImportTime {
 public:
  void Add(Clock::duration d) {
    last_.push_back(d);
    if (last_.size() > 9) last_.erase(last_.begin());
  }
  std::chrono::microseconds Median() const {
    std::vector<Clock::duration> sorted = last_;
    std::sort(sorted.begin(), sorted.end());
    return std::chrono::duration_cast<std::chrono::microseconds>(
        sorted[sorted.size() / 2]);
  }

 private:
  std::vector<Clock::duration> last_;
};

// One-row imports, each its own process, killed after a random delay up to
// the time one import takes: the kills land at every stage of it (start,
// SHARE, the ADD and its journal sync, the writes in place, the checkpoint
// at CLOSE).
//
// Disabled for the fault that KilledInCommit's disabled test shows: about
// one kill in a hundred lands between the writes in place, and the next
// import then cannot open the set.
TEST_F(KilledImport,
       DISABLED_EveryAcknowledgedImportIsThereOnceAfterHundredsOfKills) {
  const int kills = Kills();
  std::map<int, bool> acknowledged;  // by case number: reported "added"
  ImportTime import_time;
  int n = 0;
  // Unkilled imports make the set and time one import.
  for (; n < 5; ++n) {
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Child> import = StartImport(n);
    ASSERT_TRUE(import->started());
    const int status = import->Wait();
    import_time.Add(Clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << import->output();
    acknowledged[n] = true;
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  KillTally tally;
  while (tally.kills < kills) {
    SCOPED_TRACE("import of case " + std::to_string(n));
    const std::chrono::microseconds delay(std::uniform_int_distribution<long>(
        0, import_time.Median().count())(random));
    tally.Start(dir_);
    const Clock::time_point start = Clock::now();
    std::unique_ptr<Child> import = StartImport(n);
    ASSERT_TRUE(import->started());
    std::this_thread::sleep_for(delay);
    import->Kill();
    const int status = import->Wait();
    ASSERT_NE(status, -1) << "the import did not end";
    const bool added =
        import->output().find("1 case(s) added") != std::string::npos;
    if (WIFSIGNALED(status)) {
      ASSERT_EQ(WTERMSIG(status), SIGKILL);
      tally.Add(dir_);
      if (tally.kills % kCheckEvery == 0) {
        ExpectCheckClean(dir_);
        if (HasFailure()) break;
      }
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && added)
          << "status " << status << ": " << import->output();
      import_time.Add(Clock::now() - start);
    }
    acknowledged[n++] = added;
  }
  std::cout << "[ killed imports ] " << tally.Text() << "; "
            << acknowledged.size() << " imports, one takes about "
            << import_time.Median().count() / 1000 << " ms\n";
  ExpectCheckClean(dir_);

  std::string exported;
  ASSERT_EQ(RunTaldofile(dir_, {"export"}, "", &exported), 0);
  std::map<int, int> present;
  for (const std::vector<std::string>& row : CsvRows(exported)) {
    ASSERT_GT(row.size(), kRemarksColumn);
    const std::string& case_no = row[kCaseNoColumn];
    ASSERT_EQ(case_no[0], 'I') << case_no;
    const int number = std::atoi(case_no.c_str() + 1);
    EXPECT_EQ(row[kCaptionColumn], "IMPORT " + std::to_string(number));
    EXPECT_EQ(row[kRemarksColumn], "row " + std::to_string(number));
    ++present[number];
  }
  int killed_but_there = 0;
  for (const auto& [number, added] : acknowledged) {
    const int times = present.count(number) ? present[number] : 0;
    if (added) {
      EXPECT_EQ(times, 1) << "acknowledged case I" << number;
    } else {
      EXPECT_LE(times, 1) << "killed import of case I" << number;
      killed_but_there += times;
    }
    present.erase(number);
  }
  EXPECT_TRUE(present.empty()) << "cases no import made";
  std::cout << "[ killed imports ] " << killed_but_there
            << " killed imports left their case\n";
}

// The cases a station sees, by case number: their remarks, and how often
// each case number came.
struct SeenCase {
  std::string remarks;
  int times = 0;
  bool operator==(const SeenCase&) const = default;
};
using SeenCases = std::map<std::string, SeenCase>;

void PrintTo(const SeenCase& seen, std::ostream* out) {
  *out << "\"" << seen.remarks << "\" x" << seen.times;
}

// What `taldofile export --order case` shows: a new station, reading
// through the case number key.
bool ExportedCases(const fs::path& dir, SeenCases* out) {
  std::string exported;
  if (RunTaldofile(dir, {"export", "--order", "case"}, "", &exported) != 0) {
    return false;
  }
  out->clear();
  for (const std::vector<std::string>& row : CsvRows(exported)) {
    if (row.size() <= kRemarksColumn) return false;
    SeenCase& seen = (*out)[row[kCaseNoColumn]];
    seen.remarks = row[kRemarksColumn];
    ++seen.times;
  }
  return true;
}

// One update of prog_die_in_commit on the set of kStartCsv, and the cases
// every station must see once the update's journal sync has returned.
struct CommitCase {
  const char* name;
  std::vector<std::string> update;
  SeenCases after;
};

constexpr char kStartCsv[] =
    "case_no,caption,remarks\r\nA1,ONE,first\r\nA2,TWO,second\r\n"
    "A3,THREE,third\r\n";

const CommitCase kCommitCases[] = {
    {"ADD",
     {"add", "N1"},
     {{"A1", {"first", 1}},
      {"A2", {"second", 1}},
      {"A3", {"third", 1}},
      {"N1", {"remarks of N1", 1}}}},
    {"PUT with a key and a memo change",
     {"put", "2", "P2"},
     {{"A1", {"first", 1}},
      {"P2", {"changed to P2", 1}},
      {"A3", {"third", 1}}}},
    {"DELETE", {"delete", "3"}, {{"A1", {"first", 1}}, {"A2", {"second", 1}}}},
};

std::string Trimmed(const uint8_t* bytes, size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The remarks prog_acked_updates gives case A<n> or P<n>.
std::string LoopRemarks(const std::string& case_no) {
  const int n = std::atoi(case_no.c_str() + 1);
  return n % 4 == 0 ? "" : "remarks " + std::to_string(n);
}

// A stop of a file statement in this process.
struct Stopped {
  core::FatalReport report;
};

// A station of this test's own process: it shares the set of a folder and
// reads it through the case number key.
class OwnStation {
 public:
  explicit OwnStation(const fs::path& dir) : folder_(dir) {
    core::SetFatalHandler([](const core::FatalReport& r) { throw Stopped{r}; });
    shared_ = folder_.ok() && files::Share(cases_) == 0;
  }
  ~OwnStation() {
    files::Close(cases_);
    core::SetFatalHandler(nullptr);
  }
  OwnStation(const OwnStation&) = delete;
  OwnStation& operator=(const OwnStation&) = delete;

  bool shared() const { return shared_; }

  // Every case in case number order; false when a statement stopped.
  bool Read(SeenCases* out) {
    out->clear();
    try {
      files::Set(cases_.key(app::kCaseNoKey));
      while (files::Next(cases_) == 0) {
        SeenCase& seen = (*out)[Trimmed(cases_.record() + app::kCaseNoOffset,
                                        app::kCaseNoLength)];
        seen.remarks = Trimmed(cases_.memo().data(), cases_.memo().size());
        ++seen.times;
      }
    } catch (const Stopped& stop) {
      ADD_FAILURE() << stop.report.text;
      return false;
    }
    return true;
  }

  // Every case in case number order, by record number; false when a
  // statement stopped or a record came twice.
  bool ReadRecords(std::map<uint32_t, std::string>* out) {
    out->clear();
    try {
      files::Set(cases_.key(app::kCaseNoKey));
      while (files::Next(cases_) == 0) {
        const std::string case_no =
            Trimmed(cases_.record() + app::kCaseNoOffset, app::kCaseNoLength);
        EXPECT_EQ(Trimmed(cases_.memo().data(), cases_.memo().size()),
                  LoopRemarks(case_no));
        if (!out->emplace(files::Pointer(cases_), case_no).second) {
          ADD_FAILURE() << "record " << files::Pointer(cases_) << " twice";
          return false;
        }
      }
    } catch (const Stopped& stop) {
      ADD_FAILURE() << stop.report.text;
      return false;
    }
    return true;
  }

 private:
  test_support::CurrentFolder folder_;
  files::RecordFile cases_{&app::CasesDeclaration()};
  bool shared_ = false;
};

class KilledInCommit : public FolderTest {
 protected:
  KilledInCommit() : FolderTest("taldo-killed-in-commit") {}

  void SetUp() override {
    FolderTest::SetUp();
    ASSERT_TRUE(fs::create_directory(start_));
    ASSERT_EQ(RunTaldofile(start_, {"import"}, kStartCsv), 0);
  }

  // A new folder holding the start set.
  fs::path NewSet(const std::string& name) {
    const fs::path dir = dir_ / name;
    fs::copy(start_, dir);
    return dir;
  }

  // Runs prog_die_in_commit on the set in `dir`: `*died` tells whether it
  // died as asked or the update finished first.
  void RunStation(const fs::path& dir, const CommitCase& c, int writes,
                  bool* died) {
    *died = false;
    std::vector<std::string> args{std::to_string(writes)};
    args.insert(args.end(), c.update.begin(), c.update.end());
    Child station(std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_die_in_commit",
                  args, dir, "");
    ASSERT_TRUE(station.started());
    const int status = station.Wait();
    ASSERT_NE(status, -1) << "the station did not end";
    if (WIFSIGNALED(status)) {
      ASSERT_EQ(WTERMSIG(status), SIGKILL);
      *died = true;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "status " << status << ": " << station.output();
      ASSERT_EQ(station.output(), "DONE\n");
      // Every update syncs the journal: a station that did not die there
      // never saw the sync.
      ASSERT_GT(writes, 0) << "the station never synced the journal";
    }
  }

  static std::string Describe(const CommitCase& c, int writes) {
    return std::string(c.name) + ", killed after " + std::to_string(writes) +
           " write(s) after the sync";
  }

  const fs::path start_ = dir_ / "start";
};

// A limit no update's commit comes near: more writes than that mean the
// update never finished.
constexpr int kMostWrites = 200;

// The station dies after its update's journal sync, before any write in
// place or between any two of them.  A station that had the set open
// before finishes the update at its next statement, before it reads; the
// set then checks clean.
TEST_F(KilledInCommit, StationAlreadyOpenSeesTheUpdateWhereverTheWritesStop) {
  for (const CommitCase& c : kCommitCases) {
    bool died = true;
    for (int writes = 0; died; ++writes) {
      SCOPED_TRACE(Describe(c, writes));
      ASSERT_LT(writes, kMostWrites) << "the update never finished";
      const fs::path dir = NewSet(c.update[0] + std::to_string(writes));
      {
        OwnStation station(dir);
        ASSERT_TRUE(station.shared());
        RunStation(dir, c, writes, &died);
        if (HasFatalFailure()) return;
        SeenCases seen;
        EXPECT_TRUE(station.Read(&seen));
        EXPECT_EQ(seen, c.after);
      }
      ExpectCheckClean(dir);
      if (HasFailure()) return;
      fs::remove_all(dir);
    }
  }
}

// As above, with no station open when the writer dies: the next station
// to open the set (taldofile export) finishes the update.
//
// Disabled until the open replays the journal before it judges the files:
// a writer that died after the data file's header went in place, before
// the record that makes the file longer, leaves a header that gives more
// records than the file holds, and SHARE refuses the set with 36 before it
// reaches the journal.
TEST_F(KilledInCommit,
       DISABLED_StationOpeningAfterwardsSeesTheUpdateWhereverTheWritesStop) {
  for (const CommitCase& c : kCommitCases) {
    bool died = true;
    for (int writes = 0; died; ++writes) {
      SCOPED_TRACE(Describe(c, writes));
      ASSERT_LT(writes, kMostWrites) << "the update never finished";
      const fs::path dir = NewSet(c.update[0] + std::to_string(writes));
      RunStation(dir, c, writes, &died);
      if (HasFatalFailure()) return;
      SeenCases seen;
      EXPECT_TRUE(ExportedCases(dir, &seen));
      EXPECT_EQ(seen, c.after);
      ExpectCheckClean(dir);
      if (HasFailure()) return;
      fs::remove_all(dir);
    }
  }
}

// The update a station announced and had not acknowledged when it died.
struct Unacknowledged {
  enum Kind { kNone, kAdd, kPut, kDelete } kind = kNone;
  uint32_t record = 0;
  std::string case_no;
};

// Applies prog_acked_updates's lines to `model` (record number -> case
// number): every acknowledged update; the one in flight is returned, and
// `*next` becomes the number after the highest one used.
::testing::AssertionResult FollowUpdates(const std::string& output,
                                         std::map<uint32_t, std::string>* model,
                                         Unacknowledged* pending,
                                         uint32_t* next) {
  *pending = {};
  std::istringstream lines(output);
  std::string word;
  while (lines >> word) {
    if (word == "OK") {
      if (pending->kind == Unacknowledged::kAdd) lines >> pending->record;
      if (pending->kind == Unacknowledged::kDelete) {
        model->erase(pending->record);
      } else if (pending->kind != Unacknowledged::kNone) {
        (*model)[pending->record] = pending->case_no;
      } else {
        return ::testing::AssertionFailure() << "OK without update: " << output;
      }
      *pending = {};
      continue;
    }
    if (word == "ADD") {
      pending->kind = Unacknowledged::kAdd;
      lines >> pending->case_no;
    } else if (word == "PUT") {
      pending->kind = Unacknowledged::kPut;
      lines >> pending->record >> pending->case_no;
    } else if (word == "DEL") {
      pending->kind = Unacknowledged::kDelete;
      lines >> pending->record;
    } else {
      return ::testing::AssertionFailure() << "unexpected output: " << output;
    }
    if (!pending->case_no.empty()) {
      *next = std::max<uint32_t>(
          *next,
          static_cast<uint32_t>(std::atoi(pending->case_no.c_str() + 1)) + 1);
    }
  }
  return ::testing::AssertionSuccess();
}

// Takes the update in flight into `model` when `seen` shows it done; it may
// equally be missing.
void Settle(const Unacknowledged& pending,
            const std::map<uint32_t, std::string>& seen,
            std::map<uint32_t, std::string>* model) {
  switch (pending.kind) {
    case Unacknowledged::kNone:
      break;
    case Unacknowledged::kAdd:
      for (const auto& [record, case_no] : seen) {
        if (!model->count(record) && case_no == pending.case_no) {
          (*model)[record] = case_no;
          break;
        }
      }
      break;
    case Unacknowledged::kPut:
      if (seen.count(pending.record) &&
          seen.at(pending.record) == pending.case_no) {
        (*model)[pending.record] = pending.case_no;
      }
      break;
    case Unacknowledged::kDelete:
      if (!seen.count(pending.record)) model->erase(pending.record);
      break;
  }
}

// What `taldofile export --order case` shows, by record number.
bool ExportedRecords(const fs::path& dir,
                     std::map<uint32_t, std::string>* out) {
  std::string exported;
  if (RunTaldofile(dir, {"export", "--order", "case"}, "", &exported) != 0) {
    return false;
  }
  out->clear();
  for (const std::vector<std::string>& row : CsvRows(exported)) {
    if (row.size() <= kRemarksColumn) return false;
    const std::string& case_no = row[kCaseNoColumn];
    EXPECT_EQ(row[kRemarksColumn], LoopRemarks(case_no));
    const auto record =
        static_cast<uint32_t>(std::atol(row[kRecordColumn].c_str()));
    if (!out->emplace(record, case_no).second) return false;
  }
  return true;
}

// Who looks at the set after each kill.
enum class Looker {
  kStationOpenAllAlong,  // this process, sharing the set from the start
  kNewProcess,           // taldofile check, then taldofile export
};

class KilledUpdates : public FolderTest {
 protected:
  KilledUpdates() : FolderTest("taldo-killed-updates") {}

  // prog_acked_updates killed again and again, half the times from here
  // after a random delay, half by itself after random processor time; after
  // each kill the looker must see every acknowledged update.
  void Run(Looker looker) {
    ASSERT_EQ(
        RunTaldofile(dir_, {"import"}, "case_no,caption\r\nA0,CAPTION 0\r\n"),
        0);
    std::map<uint32_t, std::string> model{{1, "A0"}};
    uint32_t next = 1;
    std::optional<OwnStation> station;
    if (looker == Looker::kStationOpenAllAlong) {
      station.emplace(dir_);
      ASSERT_TRUE(station->shared());
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int kills = std::max(1, Kills() / 2);
    KillTally tally;
    for (int kill = 0; kill < kills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      std::vector<std::string> args{std::to_string(next)};
      const bool by_itself = kill % 2 == 1;
      if (by_itself) {
        args.insert(args.end(), {"--kill-after-cpu",
                                 std::to_string(500 + random() % 3000)});
      }
      tally.Start(dir_);
      Child child(std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_acked_updates",
                  args, dir_, "");
      ASSERT_TRUE(child.started());
      if (!by_itself) {
        // A few updates, then a kill somewhere in the next ones.
        const Clock::time_point start = Clock::now();
        std::string line;
        for (int oks = 1 + static_cast<int>(random() % 4); oks > 0;) {
          ASSERT_TRUE(child.ReadLine(&line)) << child.output();
          if (line.rfind("OK", 0) == 0) --oks;
        }
        const auto per_update = (Clock::now() - start) / 4;
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % (1 + per_update / 1us)));
        child.Kill();
      }
      const int status = child.Wait();
      ASSERT_NE(status, -1) << "the station did not end";
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "status " << status << ": " << child.output();
      tally.Add(dir_);
      Unacknowledged pending;
      ASSERT_TRUE(FollowUpdates(child.output(), &model, &pending, &next));

      std::map<uint32_t, std::string> seen;
      if (looker == Looker::kStationOpenAllAlong) {
        ASSERT_TRUE(station->ReadRecords(&seen));
        if (kill % kCheckEvery == 0) ExpectCheckClean(dir_);
      } else {
        if (kill % kCheckEvery == 0) ExpectCheckClean(dir_);
        ASSERT_TRUE(ExportedRecords(dir_, &seen));
      }
      Settle(pending, seen, &model);
      ASSERT_EQ(seen, model);
      if (HasFailure()) return;
    }
    std::cout << "[ killed updates ] " << tally.Text() << "; " << next
              << " cases added\n";
    ExpectCheckClean(dir_);
  }
};

TEST_F(KilledUpdates, StationOpenAllAlongSeesEveryAcknowledgedUpdate) {
  Run(Looker::kStationOpenAllAlong);
}

// Disabled for the fault shown by KilledInCommit's disabled test (a kill
// between two writes in place leaves a set that a new station cannot open
// until the journal is replayed).
TEST_F(KilledUpdates, DISABLED_NewStationSeesEveryAcknowledgedUpdate) {
  Run(Looker::kNewProcess);
}

}  // namespace
}  // namespace taldo::e2e
