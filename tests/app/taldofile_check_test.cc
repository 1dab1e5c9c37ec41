// taldofile check as a process: it is as strict as the writers, bounded by
// the files' sizes, never waits for a busy mark, and keeps its work files in
// a private folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A check that takes longer than this is taken as hung and killed.
constexpr unsigned kCheckBoundSeconds = 120;

// Holds one run's exit status together with its standard output and error, read back from files.
struct ToolResult {
  int exit_status = -1;  // -1: killed by a signal (also the time bound)
  std::string out;
  std::string err;
};

// A missing file gives an empty string, because a failed stream yields an empty range.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // The temporary stream truncates the file, writes the bytes, and closes at the end of the
  // statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Does no bounds check, so the caller must keep offset and width inside the string.
uint8_t* At(std::string* bytes, size_t offset) {
  return reinterpret_cast<uint8_t*>(bytes->data()) + offset;
}

class TaldofileCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = root_ / "set";
    work_ = root_ / "tmp";
    fs::create_directory(dir_);
    fs::create_directory(work_);
  }

  // Runs taldofile on the test's file set with $TMPDIR set to the test's
  // own work folder.
  ToolResult Run(std::vector<std::string> args, const std::string& input = "") {
    // Using files rather than pipes means the parent can wait for the child first without a full
    // pipe blocking it.
    const fs::path in = root_ / "stdin", out = root_ / "stdout",
                   err = root_ / "stderr";
    WriteFile(in, input);
    args.insert(args.begin(), {"--dir", dir_.string()});
    const pid_t pid = fork();
    if (pid == 0) {
      const int fds[3] = {
          open(in.c_str(), O_RDONLY),
          open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
          open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      // The three descriptors become the child's standard input, output and error, in that order.
      for (int i = 0; i < 3; ++i) dup2(fds[i], i);
      // The tool's work files go to work_, where the test can look at them.
      setenv("TMPDIR", work_.c_str(), 1);
      // When SIGALRM kills the child, WIFEXITED is false and exit_status stays -1.
      alarm(kCheckBoundSeconds);  // survives exec: a hung tool is killed
      std::string program = TALDOFILE_BINARY;
      std::vector<char*> argv{program.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only when execv fails. _exit skips the atexit handlers and stream flushes the
      // child inherited from the test process.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ToolResult result;
    // Death by a signal, including the time bound, leaves the -1 in place.
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  // Case i gets month 1 + i % 9 and day 10 + i % 10, so every date is valid; case 1 gets
  // "2026-02-11".
  void MakeCases(int n) {
    std::string csv = "case_no,caption,status,date,atty,acct,remarks\r\n";
    for (int i = 1; i <= n; ++i) {
      csv += "CV-" + std::to_string(i) + ",Caption " + std::to_string(i % 13) +
             ",OPN,2026-0" + std::to_string(1 + i % 9) + "-1" +
             std::to_string(i % 10) + ",A" + std::to_string(i % 5) + ",F" +
             std::to_string(i) + ",remark " + std::to_string(i) + "\r\n";
    }
    ToolResult r = Run({"import"}, csv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  taldo::test_support::TempFolder folder_{"taldofile_check_test"};
  // This initializer runs after folder_'s, following declaration order.
  fs::path root_ = folder_.path();
  fs::path dir_;
  fs::path work_;
};

struct Damage {
  const char* what;
  const char* file;
  std::function<void(std::string*)> apply;
  const char* expected;  // part of the output
};

// Applies each damage to a clean set in turn, runs check, and restores.
void ExpectEachReported(const fs::path& dir, const std::vector<Damage>& cases,
                        const std::function<ToolResult()>& check) {
  // Each damage is applied alone to the clean set, and the file is restored afterwards so the next
  // damage starts clean.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir / c.file;
    const std::string saved = ReadFile(target);
    std::string bytes = saved;
    c.apply(&bytes);
    WriteFile(target, bytes);
    const ToolResult r = check();
    // Status 1 means check found a problem, as opposed to failing to run.
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(target), bytes);  // check never writes
    WriteFile(target, saved);
  }
}

constexpr size_t kFieldDescriptors = 85;  // first field descriptor

// The root node's block of a key file image.
size_t RootOffset(const std::string& key_file) {
  // The first four bytes, read as a block number, times 512 give the root node's byte offset.
  return size_t{taldo::core::GetU32(
             reinterpret_cast<const uint8_t*>(key_file.data()))} *
         512;
}

TEST_F(TaldofileCheckTest, EveryByteTheWritersNeverProduceIsAProblem) {
  MakeCases(60);
  ToolResult clean = Run({"check"});
  // A clean set must give status 0 and no output, so any report below comes from the damage.
  ASSERT_EQ(clean.exit_status, 0) << clean.out << clean.err;
  ASSERT_EQ(clean.out, "");
  using taldo::core::PutU16;
  using taldo::core::PutU32;
  // Each entry writes at a fixed offset and expects the tool's own wording. For instance,
  // kFieldDescriptors + 21 = 106 is the offset that the "field descriptor extras" message names.
  const std::vector<Damage> cases = {
      {"checksum word", "CASES.DAT",
       [](std::string* b) { PutU16(At(b, 83), 0x1234); }, "checksum word"},
      {"picture count 65535", "CASES.DAT",
       [](std::string* b) { PutU16(At(b, 15), 0xFFFF); },
       "number of picture entries"},
      {"record name", "CASES.DAT", [](std::string* b) { (*b)[37] ^= 0x20; },
       "record name"},
      {"stamp time 0", "CASES.DAT",
       [](std::string* b) { PutU32(At(b, 75), 0); }, "change stamp"},
      {"stamp time past the day", "CASES.DAT",
       [](std::string* b) { PutU32(At(b, 75), 8640001); }, "change stamp"},
      {"field descriptor extras", "CASES.DAT",
       [](std::string* b) { (*b)[kFieldDescriptors + 21] = 1; },
       "declaration block differs from the declaration at offset 106"},
      {"damaged field name", "CASES.DAT",
       [](std::string* b) { (*b)[kFieldDescriptors + 1] = 'X'; },
       "declaration block differs from the declaration at offset 86"},
      {"key header byte 24", "CASES.K01", [](std::string* b) { (*b)[24] = 1; },
       "CASES.K01: header byte 24"},
      {"key header byte 35", "CASES.K02", [](std::string* b) { (*b)[35] = 1; },
       "CASES.K02: header: bytes after byte 34"},
      {"key header byte 511", "CASES.K02",
       [](std::string* b) { (*b)[511] = 1; },
       "CASES.K02: header: bytes after byte 34"},
      {"byte after the root's last entry", "CASES.K03",
       [](std::string* b) { (*b)[RootOffset(*b) + 511] = 1; },
       "CASES.K03: node"},
      {"block past the node count", "CASES.K04",
       [](std::string* b) { b->append(511, '\0').push_back('\x01'); },
       "CASES.K04: block"},
      {"memo text past the memo length", "CASES.MEM",
       [](std::string* b) { (*b)[6 + 4 + 100] = 'Z'; },
       "bytes after the text are not zero"},
      {"memo stored with a trailing blank", "CASES.MEM",
       [](std::string* b) { (*b)[6 + 4 + 8] = ' '; }, "trailing blanks"},
      {"memo block without text", "CASES.MEM",
       [](std::string* b) { b->replace(6 + 4, 8, 8, '\0'); }, "holds no text"},
  };
  ExpectEachReported(dir_, cases, [this] { return Run({"check"}); });
  // Once every file is restored, the set checks clean again.
  EXPECT_EQ(Run({"check"}).exit_status, 0);
}

// A huge node count must be checked against the file's size and reported. If the tool looped or
// waited on a busy mark instead, the alarm would kill it and the status would be -1, not 1.
TEST_F(TaldofileCheckTest, ImpossibleCountsAndBusyMarksAreReportedNotWaitedOn) {
  MakeCases(30);
  const std::vector<Damage> cases = {
      {"key node count 0x7FFFFFFF", "CASES.K05",
       [](std::string* b) { taldo::core::PutU32(At(b, 8), 0x7FFFFFFF); },
       "CASES.K05: header counts 2147483647 nodes, the file holds"},
      {"busy bit", "CASES.DAT", [](std::string* b) { (*b)[2] |= 0x01; },
       "busy bit set"},
      {"busy mark", "CASES.DAT",
       [](std::string* b) { taldo::core::PutU32(At(b, 71), 77); },
       "busy mark 77"},
  };
  ExpectEachReported(dir_, cases, [this] { return Run({"check"}); });
}

TEST_F(TaldofileCheckTest, WorkFolderIsPrivateAndRemovedAfterTheCheck) {
  MakeCases(20);
  ToolResult r = Run({"check"});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  // The tool's work files are gone once the check ends.
  EXPECT_TRUE(fs::is_empty(work_));
  // Without a usable temporary folder the check says so and finds nothing.
  fs::remove_all(work_);
  // TMPDIR now names a folder that no longer exists.
  r = Run({"check"});
  // The check must fail, naming the work folder, rather than report the set as clean.
  EXPECT_NE(r.exit_status, 0);
  EXPECT_NE(r.err.find("work folder"), std::string::npos) << r.err;
}

}  // namespace
