// taldofile and the journal: check reads the set as recovery would leave it,
// recover finishes the updates a station left half-way, and backup copies a
// consistent set while other processes have it open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/fatal.h"
#include "runtime/files/journal_format.h"
#include "runtime/files/statements.h"
#include "runtime/platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using taldo::test_support::FaultFileSystem;
using taldo::test_support::FileOp;

// A process that has not done what the test waits for by then has failed.
constexpr auto kBound = std::chrono::seconds(60);

struct ToolResult {
  int exit_status = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
};

struct Stopped {
  int code;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutText(uint8_t* at, size_t length, std::string_view text) {
  for (size_t i = 0; i < length; ++i) {
    at[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

// A child process in `dir` with standard output to `out`; its standard input
// is the read end of a pipe whose write end `*input` gets (-1: none).
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir,
            const fs::path& out, const fs::path& err, int* input = nullptr) {
  int pipe_fds[2] = {-1, -1};
  if (input != nullptr && pipe(pipe_fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = input != nullptr ? pipe_fds[0] : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (input != nullptr) close(pipe_fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(raw[0], raw.data());
    _exit(127);
  }
  if (input != nullptr) {
    close(pipe_fds[0]);
    *input = pipe_fds[1];
  }
  return pid;
}

// The exit status of `pid`, -1 when it was killed or outlived the bound.
int Reap(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(10000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once the file holds `text`, polling up to the bound.
bool WaitForText(const fs::path& file, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadFile(file).find(text) != std::string::npos) return true;
    usleep(10000);
  }
  return false;
}

class TaldofileJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = root_ / "set";
    backup_ = root_ / "backup";
    fs::create_directory(dir_);
    fs::create_directory(backup_);
  }
  void TearDown() override {
    taldo::core::SetFatalHandler({});
    taldo::core::SetFatalScreenHook({});
  }

  // taldofile with `args`, --dir `dir` (the set's folder unless given)
  // first, run from the test's root folder.
  ToolResult Run(std::vector<std::string> args, const fs::path& dir = {},
                 const std::string& input = "") {
    const std::string tag = std::to_string(++runs_);
    const fs::path out = root_ / ("out" + tag), err = root_ / ("err" + tag);
    args.insert(args.begin(), {TALDOFILE_BINARY, "--dir",
                               (dir.empty() ? dir_ : dir).string()});
    int feed = -1;
    const pid_t pid = Spawn(args, root_, out, err, &feed);
    if (!input.empty() && write(feed, input.data(), input.size()) !=
                              static_cast<ssize_t>(input.size())) {
      ADD_FAILURE() << "input not written";
    }
    close(feed);
    ToolResult result;
    result.exit_status = Reap(pid);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  std::string Export(const fs::path& dir) {
    const ToolResult r = Run({"export"}, dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }

  void MakeCases(int n) {
    std::string csv = "case_no,caption,status,date,atty,acct,remarks\r\n";
    for (int i = 1; i <= n; ++i) {
      csv += "CV-" + std::to_string(i) + ",Caption " + std::to_string(i % 7) +
             ",OPN,2026-0" + std::to_string(1 + i % 9) + "-1" +
             std::to_string(i % 10) + ",A" + std::to_string(i % 5) + ",F" +
             std::to_string(i) + ",remark " + std::to_string(i) + "\r\n";
    }
    const ToolResult r = Run({"import"}, dir_, csv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  // Adds two cases in this process on a file system that loses power: the
  // first whole, the second cut off once its journal entry was synced and
  // the first of its writes in place (the data file's header, now counting
  // the new record) was made.  The files then lack updates that the journal
  // holds committed, left by another machine as far as the tools can tell.
  void LeaveTornAdd() {
    taldo::test_support::CurrentFolder here(dir_);
    ASSERT_TRUE(here.ok());
    taldo::core::SetFatalHandler(
        [](const taldo::core::FatalReport& r) { throw Stopped{r.code}; });
    taldo::core::SetFatalScreenHook([](std::string_view) {});
    FaultFileSystem fault;
    {
      taldo::platform::ScopedFileSystem use(&fault);
      taldo::files::RecordFile cases(&taldo::app::CasesDeclaration());
      ASSERT_EQ(taldo::files::Share(cases), 0);
      for (const char* case_no : {"J-1", "J-2"}) {
        uint8_t* r = cases.record();
        PutText(r, taldo::app::kCasesRecordLength, "");
        PutText(r + taldo::app::kCaseNoOffset, taldo::app::kCaseNoLength,
                case_no);
        PutText(r + taldo::app::kCaptionOffset, taldo::app::kCaptionLength,
                std::string("Torn ") + case_no);
        std::fill_n(r + taldo::app::kDateOffset, taldo::app::kDateLength, 0);
        PutText(cases.memo().data(), taldo::app::kRemarksLength, "journal");
        if (std::string_view(case_no) == "J-1") {
          ASSERT_EQ(taldo::files::Add(cases), 0);
          continue;
        }
        // The entry, the state, then one write in place.
        fault.CutPowerAfter(FileOp::kWrite, 3);
        int code = 0;
        try {
          code = taldo::files::Add(cases);
        } catch (const Stopped& stop) {
          code = stop.code;
        }
        ASSERT_NE(code, 0);
        ASSERT_TRUE(fault.PowerCut());
      }
    }  // the files are closed without a word written
    fault.Heal();
  }

  taldo::test_support::TempFolder folder_{"taldofile_journal_test"};
  fs::path root_ = folder_.path();
  fs::path dir_, backup_;
  int runs_ = 0;
};

constexpr char kPendingNote[] =
    "CASES.JNL: note: 2 committed update(s) not yet written in place; "
    "recovery finishes them\n";

TEST_F(TaldofileJournalTest, CheckReadsTheSetAsRecoveryWouldLeaveIt) {
  MakeCases(3);
  LeaveTornAdd();
  const std::string data = ReadFile(dir_ / "CASES.DAT");
  const std::string journal = ReadFile(dir_ / "CASES.JNL");

  ToolResult r = Run({"check"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, kPendingNote);
  // Nothing was written, to the files or to the journal.
  EXPECT_EQ(ReadFile(dir_ / "CASES.DAT"), data);
  EXPECT_EQ(ReadFile(dir_ / "CASES.JNL"), journal);

  // Without the journal the torn update shows.
  fs::rename(dir_ / "CASES.JNL", root_ / "saved.jnl");
  r = Run({"check"});
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.out.find("CASES.DAT: file is"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("CASES.JNL"), std::string::npos) << r.out;
  fs::rename(root_ / "saved.jnl", dir_ / "CASES.JNL");
}

TEST_F(TaldofileJournalTest, RecoverFinishesTheUpdatesAndEmptiesTheJournal) {
  MakeCases(3);
  LeaveTornAdd();
  ToolResult r = Run({"recover"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Recovered 2 updates\n");

  r = Run({"check"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  const std::string exported = Export(dir_);
  EXPECT_NE(exported.find("4,J-1,Torn J-1,,,,,,,journal\r\n"),
            std::string::npos)
      << exported;
  EXPECT_NE(exported.find("5,J-2,Torn J-2,,,,,,,journal\r\n"),
            std::string::npos)
      << exported;

  r = Run({"recover"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Nothing to recover\n");
}

// A journal whose header and state are both damaged was being emptied by a
// checkpoint, after every file was synced: check notes it and reads the
// files as they are; recover starts it again.  A set without a journal, or
// with one that cannot be used, gets the matching answer.
TEST_F(TaldofileJournalTest, DamagedOrMissingJournalIsANoteOrAClearFailure) {
  MakeCases(3);
  std::string journal = ReadFile(dir_ / "CASES.JNL");
  ASSERT_GT(journal.size(), 600u);
  for (size_t i = 0; i < 64; ++i) journal[i] = journal[512 + i] = '\x5A';
  WriteFile(dir_ / "CASES.JNL", journal);
  ToolResult r = Run({"check"});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("CASES.JNL: note: header and state are damaged"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile(dir_ / "CASES.JNL"), journal);
  r = Run({"recover"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Nothing to recover\n");
  r = Run({"check"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");

  fs::remove(dir_ / "CASES.JNL");
  EXPECT_EQ(Run({"check"}).out, "");
  r = Run({"recover"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "Nothing to recover\n");
  EXPECT_FALSE(fs::exists(dir_ / "CASES.JNL"));  // not made by the tool

  // A journal that is a directory cannot be opened: recovery fails and
  // names it.
  fs::create_directory(dir_ / "CASES.JNL");
  r = Run({"recover"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("CASES.JNL"), std::string::npos) << r.err;
  fs::remove(dir_ / "CASES.JNL");

  fs::remove(dir_ / "CASES.DAT");
  r = Run({"recover"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

// The bytes of every file of the set in the folder, by name.
std::map<std::string, std::string> SetFiles(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    out[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return out;
}

// A journal with one committed entry, left by a station on another machine:
// recovery replays it whatever this machine's cache holds.
std::string CraftedJournal(const taldo::files::JournalExtent& extent) {
  namespace f = taldo::files;
  std::string bytes(f::kJournalFirstEntry, '\0');
  auto* at = reinterpret_cast<uint8_t*>(bytes.data());
  f::EncodeJournalHeader(f::JournalHeader{5}, at);
  const std::vector<uint8_t> entry =
      f::EncodeJournalEntry(f::JournalEntry{5, 5, {extent}});
  f::JournalState state;
  state.base = 5;
  state.committed = 5;
  state.applied = 4;
  state.end = static_cast<uint32_t>(bytes.size() + entry.size());
  state.cache_id = "another machine";
  f::EncodeJournalState(state, at + f::kJournalStateOffset);
  return bytes + std::string(entry.begin(), entry.end());
}

// Entries whose CRC checks but that no update writes: check reports the
// journal as a problem and recover refuses it, with the same reason, and
// neither writes a byte.
TEST_F(TaldofileJournalTest, CheckAndRecoverRefuseAHostileJournalAlike) {
  namespace f = taldo::files;
  MakeCases(3);
  struct Case {
    const char* name;
    f::JournalExtent extent;
    const char* reason;
  };
  const Case cases[] = {
      {"an offset near 2^32",
       {f::kJournalDataTag, 0xFFFFFF00u, std::vector<uint8_t>(16, 1)},
       "past its end"},
      {"an extent wrapping past 2^32",
       {f::kJournalMemoTag, 0xFFFFFFF8u, std::vector<uint8_t>(16, 1)},
       "past the largest offset"},
      {"the header overwritten",
       {f::kJournalDataTag, 0, std::vector<uint8_t>(85, 0)},
       "writes a data file header that is no header"},
      {"the declaration block overwritten",
       {f::kJournalDataTag, 90, std::vector<uint8_t>(4, 1)},
       "over its declaration block"},
      {"a file tag out of range",
       {60, 0, std::vector<uint8_t>(4, 1)},
       "file tag 60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / "CASES.JNL", CraftedJournal(c.extent));
    const std::map<std::string, std::string> before = SetFiles(dir_);
    ToolResult r = Run({"check"});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    const size_t at = r.out.find("CASES.JNL: update 1 of the journal");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string reason =
        r.out.substr(at + 11, r.out.find(';', at) - at - 11);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    r = Run({"recover"});
    EXPECT_EQ(r.exit_status, 2) << r.out;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(SetFiles(dir_), before);
  }
  fs::remove(dir_ / "CASES.JNL");
  EXPECT_EQ(Run({"check"}).exit_status, 0);
}

// A link under the journal's name, dangling or to a file, is refused with a
// message naming it: no fatal report, no dump file, nothing written through.
TEST_F(TaldofileJournalTest, ALinkAsTheJournalIsRefusedCleanly) {
  MakeCases(3);
  WriteFile(root_ / "target", "kept");
  for (const char* target : {"nowhere", "target"}) {
    SCOPED_TRACE(target);
    fs::remove(dir_ / "CASES.JNL");
    fs::create_symlink(root_ / target, dir_ / "CASES.JNL");
    const ToolResult r = Run({"export"});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(r.err.find("CASES.JNL is a symbolic link"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("ERROR CODE"), std::string::npos) << r.err;
    for (const fs::path& dir : {root_, dir_}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().extension(), ".DMP") << entry.path();
      }
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  EXPECT_EQ(ReadFile(root_ / "target"), "kept");
}

// While a station updates without pause, each backup is one consistent
// state; while a station only holds a case, the copy exports as the set
// does.  The torn updates of a station killed outright are in the copy.
TEST_F(TaldofileJournalTest, BackupCopiesAConsistentSetWhileStationsRun) {
  MakeCases(20);
  const std::string program_dir = TALDO_TEST_PROGRAM_DIR;
  const fs::path loop_out = root_ / "loop.out";
  const pid_t loop = Spawn({program_dir + "/prog_update_loop"}, dir_, loop_out,
                           root_ / "loop.err");
  ASSERT_GT(loop, 0);
  ASSERT_TRUE(WaitForText(loop_out, "ROUND 5\n")) << ReadFile(loop_out);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ToolResult r = Run({"backup", "backup"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    r = Run({"check"}, backup_);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  }
  kill(loop, SIGKILL);
  Reap(loop);
  EXPECT_FALSE(fs::exists(backup_ / "CASES.JNL"));
  EXPECT_FALSE(fs::exists(backup_ / "CASES.DAT.tmp"));

  // A killed station's last update is finished in the copy.
  ToolResult r = Run({"backup", "backup"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(Run({"check"}, backup_).exit_status, 0);

  int hold_input = -1;
  const fs::path hold_out = root_ / "hold.out";
  const pid_t holder = Spawn({program_dir + "/prog_hold_case", "1"}, dir_,
                             hold_out, root_ / "hold.err", &hold_input);
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(WaitForText(hold_out, "HOLDING 1\n"));
  r = Run({"backup", backup_.string()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  r = Run({"check"}, backup_);
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(Export(backup_), Export(dir_));
  // The set in use is not replaced by a backup of another one.
  r = Run({"backup", dir_.string()}, backup_);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("is open on a station"), std::string::npos) << r.err;
  close(hold_input);
  EXPECT_EQ(Reap(holder), 0);
}

TEST_F(TaldofileJournalTest,
       BackupRefusesBadFoldersAndLeavesAFailedOneAsItWas) {
  MakeCases(5);
  WriteFile(root_ / "plain", "x");
  fs::create_directory_symlink(dir_, root_ / "link-to-set");
  struct Refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const Refusal refusals[] = {
      {{"backup"}, "backup needs the folder"},
      {{"backup", "missing"}, "is not an existing folder"},
      {{"backup", "plain"}, "is not an existing folder"},
      {{"backup", "set"}, "the file set's own folder"},
      {{"backup", "link-to-set"}, "the file set's own folder"},
      {{"backup", "backup", "more"}, "unexpected argument"},
  };
  for (const Refusal& c : refusals) {
    SCOPED_TRACE(c.args.back());
    const ToolResult r = Run(c.args);
    EXPECT_EQ(r.exit_status, 64);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(fs::directory_iterator(backup_), fs::directory_iterator());

  // A stale temporary copy planted as a link is replaced, never written
  // through; an old journal beside the old files goes.
  WriteFile(root_ / "victim", "precious");
  fs::create_symlink(root_ / "victim", backup_ / "CASES.DAT.tmp");
  WriteFile(backup_ / "CASES.JNL", "old journal");
  ToolResult r = Run({"backup", "backup"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");
  EXPECT_FALSE(fs::exists(backup_ / "CASES.JNL"));
  const std::string first = Export(backup_);

  // A set that cannot be copied whole leaves the earlier backup alone.
  MakeCases(2);
  fs::remove(dir_ / "CASES.K03");
  r = Run({"backup", "backup"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("CASES.K03"), std::string::npos) << r.err;
  EXPECT_EQ(Export(backup_), first);
  for (const auto& entry : fs::directory_iterator(backup_)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  fs::remove_all(dir_);
  fs::create_directory(dir_);
  r = Run({"backup", "backup"});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

}  // namespace
