// What the tests of killed stations share: a child process the test reads
// and kills, the look at the journal a kill left, and a station of the
// test's own process that reads the set through its case number key.
//
// The import loop makes kKills kills and the update loop half as many
// (fewer in a sanitizer build, where every process is several times
// slower); the environment variable TALDO_TEST_KILLS sets another number,
// for a long soak run.
#ifndef TALDO_TESTS_E2E_KILLED_STATION_SUPPORT_H_
#define TALDO_TESTS_E2E_KILLED_STATION_SUPPORT_H_

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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

constexpr int kChildWaitMs = 60000;
#ifdef TALDO_KILL_TEST_SANITIZED
constexpr int kKills = 60;
#else
constexpr int kKills = 300;
#endif
// taldofile check runs after every this many kills, on the set exactly as
// the last kill left it (before any other station repairs it).
constexpr int kCheckEvery = 20;

inline int Kills() {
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
        const std::filesystem::path& dir, const std::string& input) {
    int in[2];
    int out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    // The inputs are small: the pipe (64 KiB on Linux) holds them before
    // the child reads.
    const bool written =
        input.size() < 32768 && write(in[1], input.data(), input.size()) ==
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
    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(kChildWaitMs);
    while (ReadMore()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
    }
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pid_ = -1;
    return status;
  }

 private:
  bool ReadMore() {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, kChildWaitMs) <= 0) return false;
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

inline std::string ReadWholeFile(const std::filesystem::path& path) {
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
inline std::filesystem::path SetFile(const std::filesystem::path& dir,
                                     uint16_t tag) {
  if (tag == files::kJournalDataTag) return dir / "CASES.DAT";
  if (tag == files::kJournalMemoTag) return dir / "CASES.MEM";
  return dir / ("CASES.K0" + std::to_string(tag - files::kJournalMemoTag));
}

// The journal's state block as it is now ("" when there is none).
inline std::string JournalStateBytes(const std::filesystem::path& dir) {
  const std::string journal = ReadWholeFile(dir / "CASES.JNL");
  if (journal.size() < files::kJournalFirstEntry) return "";
  return journal.substr(files::kJournalStateOffset, files::kJournalStateSize);
}

// `state_before`: JournalStateBytes before the station started.
inline JournalSeen LookAtJournal(const std::filesystem::path& dir,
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
  void Start(const std::filesystem::path& dir) {
    state_before = JournalStateBytes(dir);
  }
  // After it was killed.
  JournalSeen Add(const std::filesystem::path& dir) {
    ++kills;
    const JournalSeen s = LookAtJournal(dir, state_before);
    ++seen[s];
    return s;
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
inline void ExpectCheckClean(const std::filesystem::path& dir) {
  std::string report;
  EXPECT_EQ(RunTaldofile(dir, {"check"}, "", &report), 0) << report;
}

// The lines of `text` split at commas (the exported fields here hold no
// commas or quotes), without the header line.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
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

// A case as a station reads it.
struct CaseRow {
  uint32_t record = 0;
  std::string case_no;
  std::string remarks;
};

inline std::string Trimmed(const uint8_t* bytes, size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A stop of a file statement in this process.
struct Stopped {
  core::FatalReport report;
};

// A station of this test's own process: it shares the set of a folder and
// reads it through the case number key.
class OwnStation {
 public:
  explicit OwnStation(const std::filesystem::path& dir) : folder_(dir) {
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
  bool Read(std::vector<CaseRow>* out) {
    out->clear();
    try {
      files::Set(cases_.key(app::kCaseNoKey));
      while (files::Next(cases_) == 0) {
        out->push_back(
            {files::Pointer(cases_),
             Trimmed(cases_.record() + app::kCaseNoOffset, app::kCaseNoLength),
             Trimmed(cases_.memo().data(), cases_.memo().size())});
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

// What `taldofile export --order case` shows: a new station, reading
// through the case number key.  False when it fails.
inline bool ExportedRows(const std::filesystem::path& dir,
                         std::vector<CaseRow>* out) {
  std::string exported;
  if (RunTaldofile(dir, {"export", "--order", "case"}, "", &exported) != 0) {
    return false;
  }
  out->clear();
  for (const std::vector<std::string>& row : CsvRows(exported)) {
    if (row.size() <= kRemarksColumn) return false;
    out->push_back(
        {static_cast<uint32_t>(std::atol(row[kRecordColumn].c_str())),
         row[kCaseNoColumn], row[kRemarksColumn]});
  }
  return true;
}

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_KILLED_STATION_SUPPORT_H_
