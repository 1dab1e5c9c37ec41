// Runs the real taldofile tool on file sets in fresh folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"

namespace {

namespace fs = std::filesystem;

struct ToolResult {
  int exit_status = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class TaldofileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/taldofile_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "set";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs taldofile with `args` (and --dir of the test's folder first),
  // `input` on standard input; the outputs go through files.
  ToolResult Run(std::vector<std::string> args, const std::string& input = "",
                 const fs::path& dir = {}) {
    const fs::path in = root_ / "stdin", out = root_ / "stdout",
                   err = root_ / "stderr";
    WriteFile(in, input);
    args.insert(args.begin(), {"--dir", (dir.empty() ? dir_ : dir).string()});
    const pid_t pid = fork();
    if (pid == 0) {
      const int fds[3] = {
          open(in.c_str(), O_RDONLY),
          open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
          open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      for (int i = 0; i < 3; ++i) dup2(fds[i], i);
      std::string program = TALDOFILE_BINARY;
      std::vector<char*> argv{program.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ToolResult result;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  std::string Export(const std::string& order = "record",
                     const fs::path& dir = {}) {
    ToolResult r = Run({"export", "--order", order}, "", dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }

  // A file set of `n` cases made through import.
  void MakeCases(int n) {
    std::string csv = "case_no,caption,date,atty,acct,remarks\r\n";
    for (int i = 1; i <= n; ++i) {
      csv += "CV-" + std::to_string(i % 17) + ",Caption " +
             std::to_string(i % 13) + ",2026-0" + std::to_string(1 + i % 9) +
             "-1" + std::to_string(i % 10) + ",A" + std::to_string(i % 5) +
             ",F" + std::to_string(i) + ",remark " + std::to_string(i) + "\r\n";
    }
    ToolResult r = Run({"import"}, csv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  fs::path root_;
  fs::path dir_;
};

const char kHeader[] =
    "record,case_no,caption,judge,action_code,status,date,atty,acct,"
    "remarks\r\n";

TEST_F(TaldofileTest, ExportAndImportRoundTripThroughTheCsv) {
  const std::string csv =
      "remarks,date,caption,case_no,judge,status,action_code,atty,acct\r\n"
      "\"quoted \"\"text\"\", with comma\",2026-12-01,Smith v Jones,CV-1,"
      "Judge A,OPN,HR,abc,F-100\r\n"
      "Caf\xC3\xA9 \xC2\xBD \xE2\x96\x91,,\"Doe, Jane\",CV-2,,,,,\r\n"
      "x,200000,Raw days,CV-3,,,,,\n"  // not a valid date: kept as a count
      "  lead,1801-01-01,Low date,cv-0,,,,ZZ,\r\n";
  ToolResult r = Run({"import"}, csv);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string exported = Export();
  EXPECT_EQ(
      exported,
      std::string(kHeader) +
          "1,CV-1,Smith v Jones,Judge A,HR,OPN,2026-12-01,abc,F-100,"
          "\"quoted \"\"text\"\", with comma\"\r\n"
          "2,CV-2,\"Doe, Jane\",,,,,,,Caf\xC3\xA9 \xC2\xBD \xE2\x96\x91\r\n"
          "3,CV-3,Raw days,,,,200000,,,x\r\n"
          "4,cv-0,Low date,,,,1801-01-01,ZZ,,\"  lead\"\r\n");

  // The export imports into a new set unchanged.
  const fs::path copy = root_ / "copy";
  fs::create_directory(copy);
  r = Run({"import"}, exported, copy);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(Export("record", copy), exported);

  // Key orders: date (a date of 0 sorts first), caption.
  std::vector<std::string> lines;
  std::istringstream by_date(Export("date"));
  for (std::string line; std::getline(by_date, line);) {
    lines.push_back(line.substr(0, 2));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"re", "2,", "4,", "1,", "3,"}));
  const std::string by_caption = Export("caption");
  EXPECT_LT(by_caption.find("2,CV-2"), by_caption.find("4,cv-0"));
  EXPECT_LT(by_caption.find("4,cv-0"), by_caption.find("3,CV-3"));
  EXPECT_LT(by_caption.find("3,CV-3"), by_caption.find("1,CV-1"));
}

TEST_F(TaldofileTest, ImportRefusesBadRowsNamingLineAndColumnAndAddsNothing) {
  struct Case {
    std::string csv;
    std::string message;  // part of standard error
  };
  const Case cases[] = {
      {"case_no,caption\r\nA,ok\r\nB,Fifteen chars!!X\r\n",
       "line 3, column caption: value too long"},
      {"case_no,remarks\r\nA,\xE2\x98\x83\r\n",
       "line 2, column remarks: character U+2603 is not in code page 437"},
      {"case_no,date\r\nA,2026-01-01\r\nB,2026-02-30\r\n",
       "line 3, column date: bad date"},
      {"case_no,date\r\nA,yesterday\r\n", "line 2, column date: bad date"},
      {"case_no,acct\r\nA,\xFF\r\n", "line 2, column acct: invalid UTF-8"},
      {"case_no,colour\r\nA,red\r\n", "line 1, column 2 (colour): unknown"},
      {"case_no,caption\r\nA\r\n", "line 2: 1 fields, the header has 2"},
      {"case_no,caption\r\n\"A,b\r\n", "line 2: quoted field is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    ToolResult r = Run({"import"}, c.csv);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "CASES.DAT"));
  }
  // With a file set present, a refused import leaves it as it was.
  MakeCases(3);
  const std::string before = ReadFile(dir_ / "CASES.DAT");
  ToolResult r = Run({"import"}, "case_no\r\nNEW\r\nTHIRTEEN_CHARS\r\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(ReadFile(dir_ / "CASES.DAT"), before);
}

TEST_F(TaldofileTest, CheckIsCleanAfterImportAndFindsEachCorruption) {
  MakeCases(80);
  ToolResult clean = Run({"check"});
  ASSERT_EQ(clean.exit_status, 0) << clean.out << clean.err;
  EXPECT_EQ(clean.out, "");

  const size_t first = 462;  // first record offset of a new CASES.DAT
  const size_t length = 67;  // record length with its prefix
  struct Damage {
    const char* what;
    const char* file;
    std::function<void(std::string*)> apply;
    const char* expected;  // part of the output
  };
  const Damage cases[] = {
      {"header signature", "CASES.DAT", [](std::string* b) { (*b)[0] = 'X'; },
       "CASES.DAT: header"},
      {"record count beyond the file", "CASES.DAT",
       [](std::string* b) { (*b)[5] = 90; }, "records need"},
      {"record 2 marked deleted", "CASES.DAT",
       [&](std::string* b) { (*b)[first + length] |= 0x10; },
       "deleted records"},
      {"caption of record 1 changed", "CASES.DAT",
       [&](std::string* b) { (*b)[first + 5 + 12] = 'Q'; },
       "CASES.K02: record 1 has no entry"},
      {"memo link of record 3 beyond the memo file", "CASES.DAT",
       [&](std::string* b) {
         taldo::core::PutU32(
             reinterpret_cast<uint8_t*>(b->data()) + first + 2 * length + 1,
             999);
       },
       "memo of record 3 leads to block 999"},
      {"memo blocks shared", "CASES.DAT",
       [&](std::string* b) {
         taldo::core::PutU32(
             reinterpret_cast<uint8_t*>(b->data()) + first + 3 * length + 1, 1);
       },
       "belongs to record"},
      {"free chain head beyond the file", "CASES.MEM",
       [](std::string* b) { (*b)[2] = 0x7F; }, "free chain leads"},
      {"key node count", "CASES.K01", [](std::string* b) { (*b)[2 * 512] = 1; },
       "CASES.K01: "},
      {"key header entry length", "CASES.K03",
       [](std::string* b) { (*b)[31] = 9; }, "CASES.K03: cannot be opened"},
      {"key entry record number", "CASES.K05",
       [](std::string* b) { (*b)[2 * 512 + 13] ^= 0x40; }, "CASES.K05: "},
      {"key file missing", "CASES.K04", [](std::string* b) { b->clear(); },
       "CASES.K04: cannot be opened"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_ / c.file;
    const std::string saved = ReadFile(target);
    std::string bytes = saved;
    c.apply(&bytes);
    if (bytes.empty()) {
      fs::remove(target);
    } else {
      WriteFile(target, bytes);
    }
    const std::string data_before = ReadFile(dir_ / "CASES.DAT");
    ToolResult r = Run({"check"});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir_ / "CASES.DAT"), data_before);  // never writes
    WriteFile(target, saved);
  }
  EXPECT_EQ(Run({"check"}).exit_status, 0);
}

TEST_F(TaldofileTest, BuildRepairsDamagedKeysAndInfoShowsTheirShape) {
  MakeCases(600);
  std::string k03 = ReadFile(dir_ / "CASES.K03");
  k03[3 * 512 + 20] ^= 0x55;
  WriteFile(dir_ / "CASES.K03", k03);
  fs::remove(dir_ / "CASES.K01");
  EXPECT_EQ(Run({"check"}).exit_status, 1);
  ToolResult built = Run({"build"});
  ASSERT_EQ(built.exit_status, 0) << built.err;
  ToolResult checked = Run({"check"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out;
  ToolResult info = Run({"info"});
  ASSERT_EQ(info.exit_status, 0) << info.err;
  EXPECT_NE(info.out.find("CASES.DAT: records 600, deleted 0, live 600"),
            std::string::npos)
      << info.out;
  // 600 entries, fan-out 24: 25 leaves, 2 nodes above them, one root.
  EXPECT_NE(info.out.find("CASES.K01 (CAS:CASE_NO_KEY): height 3, nodes 28, "
                          "entries 600, fan-out 24, root 1, last leaf 28"),
            std::string::npos)
      << info.out;
}

TEST_F(TaldofileTest, MissingFilesGiveExitTwoAndBadArgumentsSixtyFour) {
  for (const char* command : {"check", "info", "export", "build"}) {
    SCOPED_TRACE(command);
    ToolResult r = Run({command});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "CASES.DAT"));
  }
  EXPECT_EQ(Run({"check"}, "", root_ / "no-such-folder").exit_status, 2);
  EXPECT_EQ(Run({"frobnicate"}).exit_status, 64);
  EXPECT_EQ(Run({"export", "--order", "colour"}).exit_status, 64);
  ToolResult help = Run({"import", "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Usage: taldofile"), std::string::npos);
}

}  // namespace
