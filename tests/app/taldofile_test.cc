// Runs the real taldofile tool on file sets in fresh folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cases_file.h"
#include "runtime/core/byte_order.h"
#include "runtime/core/text_table.h"
#include "runtime/files/create_file_set.h"
#include "runtime/platform/dos_file.h"
#include "tests/support/temp_folder.h"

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
    ASSERT_TRUE(folder_.ok());
    dir_ = root_ / "set";
    fs::create_directory(dir_);
  }

  // A taldofile process started with `args` (and --dir of the test's folder
  // first), `input` on standard input; its outputs go to files of their
  // own, so that several can run at once.  `in_child` runs in the child
  // before the program (limits, signal dispositions).
  struct Started {
    pid_t pid = -1;
    fs::path out, err;
  };
  Started Start(std::vector<std::string> args, const std::string& input = "",
                const fs::path& dir = {},
                const std::function<void()>& in_child = {}) {
    const std::string tag = std::to_string(++runs_);
    Started started;
    started.out = root_ / ("stdout" + tag);
    started.err = root_ / ("stderr" + tag);
    const fs::path in = root_ / ("stdin" + tag);
    WriteFile(in, input);
    args.insert(args.begin(), {"--dir", (dir.empty() ? dir_ : dir).string()});
    started.pid = fork();
    if (started.pid == 0) {
      const int fds[3] = {
          open(in.c_str(), O_RDONLY),
          open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
          open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      for (int i = 0; i < 3; ++i) dup2(fds[i], i);
      if (in_child) in_child();
      std::string program = TALDOFILE_BINARY;
      std::vector<char*> argv{program.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return started;
  }

  // Waits for the process; one that has not ended after a generous bound
  // (it hangs or spins) is killed and reported with exit status -1.
  static ToolResult Finish(const Started& started) {
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = waitpid(started.pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      usleep(10000);
    }
    if (done == 0) {
      kill(started.pid, SIGKILL);
      waitpid(started.pid, &status, 0);
    }
    ToolResult result;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = ReadFile(started.out);
    result.err = ReadFile(started.err);
    return result;
  }

  ToolResult Run(std::vector<std::string> args, const std::string& input = "",
                 const fs::path& dir = {},
                 const std::function<void()>& in_child = {}) {
    return Finish(Start(std::move(args), input, dir, in_child));
  }

  std::string Export(const std::string& order = "record",
                     const fs::path& dir = {}) {
    ToolResult r = Run({"export", "--order", order}, "", dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.out;
  }

  // A file set of `n` cases made through import.
  void MakeCases(int n) {
    std::string csv = "case_no,caption,status,date,atty,acct,remarks\r\n";
    for (int i = 1; i <= n; ++i) {
      csv += "CV-" + std::to_string(i % 17) + ",Caption " +
             std::to_string(i % 13) + ",OPN,2026-0" +
             std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + ",A" +
             std::to_string(i % 5) + ",F" + std::to_string(i) + ",remark " +
             std::to_string(i) + "\r\n";
    }
    ToolResult r = Run({"import"}, csv);
    ASSERT_EQ(r.exit_status, 0) << r.err;
  }

  taldo::test_support::TempFolder folder_{"taldofile_test"};
  fs::path root_ = folder_.path();
  fs::path dir_;
  int runs_ = 0;
};

// An input of whole cases (what every case needs), one for each number.
std::string Cases(const std::vector<std::string>& case_numbers) {
  std::string csv = "case_no,caption,status,date\r\n";
  for (const std::string& n : case_numbers) {
    csv += n + ",Caption " + n + ",OPN,2026-03-02\r\n";
  }
  return csv;
}

const char kHeader[] =
    "record,case_no,caption,judge,action_code,status,date,atty,acct,"
    "remarks\r\n";

TEST_F(TaldofileTest, ExportAndImportRoundTripThroughTheCsv) {
  const std::string csv =
      "remarks,date,caption,case_no,judge,status,action_code,atty,acct\r\n"
      "\"quoted \"\"text\"\", with comma\",2026-12-01,Smith v Jones,CV-1,"
      "Judge A,OPN,HR,abc,F-100\r\n"
      "Caf\xC3\xA9 \xC2\xBD \xE2\x96\x91,1900-02-28,\"Doe, Jane\",CV-2,,"
      "\xC3\xA9t,,,\r\n"
      "x,2099-12-31,Last day,CV-3,,SET,,,\n"
      "  lead,1801-01-01,Low date,cv-0,,NEW,,ZZ,\r\n";
  ToolResult r = Run({"import"}, csv);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string exported = Export();
  EXPECT_EQ(exported,
            std::string(kHeader) +
                "1,CV-1,Smith v Jones,Judge A,HR,OPN,2026-12-01,abc,F-100,"
                "\"quoted \"\"text\"\", with comma\"\r\n"
                "2,CV-2,\"Doe, Jane\",,,\xC3\xA9t,1900-02-28,,,"
                "Caf\xC3\xA9 \xC2\xBD \xE2\x96\x91\r\n"
                "3,CV-3,Last day,,,SET,2099-12-31,,,x\r\n"
                "4,cv-0,Low date,,,NEW,1801-01-01,ZZ,,\"  lead\"\r\n");

  // The export imports into a new set unchanged.
  const fs::path copy = root_ / "copy";
  fs::create_directory(copy);
  r = Run({"import"}, exported, copy);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(Export("record", copy), exported);

  // Key orders: date, caption.
  std::vector<std::string> lines;
  std::istringstream by_date(Export("date"));
  for (std::string line; std::getline(by_date, line);) {
    lines.push_back(line.substr(0, 2));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"re", "4,", "2,", "1,", "3,"}));
  const std::string by_caption = Export("caption");
  EXPECT_LT(by_caption.find("2,CV-2"), by_caption.find("3,CV-3"));
  EXPECT_LT(by_caption.find("3,CV-3"), by_caption.find("4,cv-0"));
  EXPECT_LT(by_caption.find("4,cv-0"), by_caption.find("1,CV-1"));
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
       "line 2, column remarks: character \"\xE2\x98\x83\" (U+2603) is not "
       "in code page 437"},
      {"case_no,date\r\nA,2026-01-01\r\nB,2026-02-30\r\n",
       "line 3, column date: bad date"},
      {"case_no,date\r\nA,yesterday\r\n", "line 2, column date: bad date"},
      {"case_no,acct\r\nA,\xFF\r\n", "line 2, column acct: invalid UTF-8"},
      {"case_no,colour\r\nA,red\r\n", "line 1, column 2 (colour): unknown"},
      {"case_no,caption\r\nA\r\n", "line 2: 1 fields, the header has 2"},
      {"case_no,caption\r\n\"A,b\r\n", "line 2: quoted field is not closed"},
      // Only well-formed UTF-8: no overlong forms ("A", "i"), surrogates or
      // values above U+10FFFF, even where they would name a character of
      // code page 437.
      {"case_no,acct\r\nA,\xC1\x81\r\n", "line 2, column acct: invalid UTF-8"},
      {"case_no,acct\r\nA,\xE0\x81\xA9\r\n",
       "line 2, column acct: invalid UTF-8"},
      {"case_no,acct\r\nA,\xC0\xA0\r\n", "line 2, column acct: invalid UTF-8"},
      {"case_no,acct\r\nA,\xED\xA0\x80\r\n",
       "line 2, column acct: invalid UTF-8"},
      {"case_no,acct\r\nA,\xF4\x90\x80\x80\r\n",
       "line 2, column acct: invalid UTF-8"},
      // Input echoed in a message reaches the terminal escaped: a title
      // change, a screen clear, a C1 control and a stray byte.
      {"case_no,date\r\nA,\x1B]0;owned\x07\x1B[2J\r\n",
       "bad date \"\\x1b]0;owned\\x07\\x1b[2J\""},
      {"case_no,\x1B[2J\xC2\x9B"
       "1m\x9B\r\nA,b\r\n",
       "(\\x1b[2J\\u009b1m\\x9b): unknown column"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    ToolResult r = Run({"import"}, c.csv);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "CASES.DAT"));
    // Readable characters pass (the snowman is named as itself); no byte of
    // a control reaches the terminal.
    for (size_t i = 0; i < r.err.size(); ++i) {
      const auto byte = static_cast<unsigned char>(r.err[i]);
      const auto next =
          i + 1 < r.err.size() ? static_cast<unsigned char>(r.err[i + 1]) : 0;
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F))
          << "raw byte " << static_cast<int>(byte) << " in " << r.err;
      EXPECT_FALSE(byte == 0xC2 && next >= 0x80 && next <= 0x9F)
          << "C1 control in " << r.err;
    }
  }
  // With a file set present, a refused import leaves it as it was.
  MakeCases(3);
  const std::string before = ReadFile(dir_ / "CASES.DAT");
  ToolResult r = Run({"import"}, Cases({"NEW", "THIRTEEN_CHARS"}));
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

TEST_F(TaldofileTest, BuildPutsLostMemoBlocksBackAndCheckIsCleanAfter) {
  MakeCases(20);
  // Record 3 loses the link to its memo block, as a station that died
  // between its memo write and its record write left it.
  std::string data = ReadFile(dir_ / "CASES.DAT");
  taldo::core::PutU32(
      reinterpret_cast<uint8_t*>(data.data()) + 462 + 2 * 67 + 1, 0);
  WriteFile(dir_ / "CASES.DAT", data);
  ToolResult lost = Run({"check"});
  EXPECT_EQ(lost.exit_status, 1);
  EXPECT_NE(lost.out.find("CASES.MEM: 1 block(s) neither in a memo nor on "
                          "the free chain"),
            std::string::npos)
      << lost.out;
  ToolResult built = Run({"build"});
  ASSERT_EQ(built.exit_status, 0) << built.err;
  EXPECT_NE(built.err.find(
                "rebuilt; 1 lost memo block(s) put back on the free chain"),
            std::string::npos)
      << built.err;
  ToolResult checked = Run({"check"});
  EXPECT_EQ(checked.exit_status, 0) << checked.out;
  // The next remark takes the block back: the memo file does not grow.
  const auto size = fs::file_size(dir_ / "CASES.MEM");
  ASSERT_EQ(Run({"import"},
                "case_no,caption,status,date,remarks\r\nNEW,New,OPN,2026-01-02,"
                "a new remark\r\n")
                .exit_status,
            0);
  EXPECT_EQ(fs::file_size(dir_ / "CASES.MEM"), size);
  EXPECT_EQ(Run({"check"}).exit_status, 0);
  EXPECT_NE(Export().find("a new remark"), std::string::npos);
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

// The options file of the folder is read as TALDO reads it: its collating
// table decides the order of the key values, so that a key written by one
// program is found by the other.  Here the table sorts Z before A.
TEST_F(TaldofileTest, OptionsFileCollatingTableOrdersTheKeysAsInTaldo) {
  std::string table(taldo::core::TextTableBytes());
  table[taldo::core::kCollatingFlagOffset] = 1;
  for (int b = 0; b < 256; ++b) {
    int weight = b;
    if (b >= 'A' && b <= 'Z') weight = 'Z' - (b - 'A');
    table[taldo::core::kCollatingTableOffset + b] = static_cast<char>(weight);
  }
  WriteFile(dir_ / "OPTIONS.CTL", std::string("\x86\xA7\0\0", 4) + table);
  ToolResult r = Run({"import"},
                     "case_no,caption,status,date\r\nC1,ALPHA,O,2026-01-01\r\n"
                     "C2,MIKE,O,2026-01-01\r\nC3,ZULU,O,2026-01-01\r\n");
  ASSERT_EQ(r.exit_status, 0) << r.err;
  const std::string by_caption = Export("caption");
  EXPECT_LT(by_caption.find("3,C3,ZULU"), by_caption.find("2,C2,MIKE"));
  EXPECT_LT(by_caption.find("2,C2,MIKE"), by_caption.find("1,C1,ALPHA"));
  EXPECT_EQ(Run({"check"}).exit_status, 0);
  // A rebuild encodes the keys the same way: the key file is unchanged.
  const std::string k02 = ReadFile(dir_ / "CASES.K02");
  ASSERT_EQ(Run({"build"}).exit_status, 0);
  EXPECT_EQ(ReadFile(dir_ / "CASES.K02"), k02);
}

// Links planted among the set's names are refused with a message naming
// them, and nothing is written through them: not when the set is made, not
// when its keys are rebuilt.
TEST_F(TaldofileTest, SymbolicLinksInTheFolderAreRefusedAndNotWrittenThrough) {
  const fs::path victim = root_ / "victim.txt";
  WriteFile(victim, "precious");
  const fs::path made = root_ / "made.txt";

  fs::create_symlink(made, dir_ / "CASES.K02");  // dangling: first import
  ToolResult r = Run({"import"}, Cases({"A"}));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("CASES.K02 is a symbolic link"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(made));

  fs::remove_all(dir_);
  fs::create_directory(dir_);
  MakeCases(30);
  fs::remove(dir_ / "CASES.K02");
  fs::create_symlink(victim, dir_ / "CASES.K02");
  for (const char* command : {"build", "export", "info"}) {
    SCOPED_TRACE(command);
    r = Run({command});
    // info lists the key files on standard output and goes on.
    EXPECT_EQ(r.exit_status, std::string(command) == "info" ? 0 : 2);
    EXPECT_NE((r.out + r.err).find("CASES.K02"), std::string::npos);
    EXPECT_NE((r.out + r.err).find("symbolic link"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(ReadFile(victim), "precious");
  }
  fs::remove(dir_ / "CASES.DAT");
  fs::create_symlink(victim, dir_ / "CASES.DAT");
  r = Run({"import"}, Cases({"A"}));
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(ReadFile(victim), "precious");
}

// A busy mark left by another program: info shows it and goes on; export
// and import give up after --wait seconds naming the mark and the command
// that clears it (build, which opens the file for itself).
TEST_F(TaldofileTest, BusyMarksAreReportedAndWaitedForOnlyABoundedTime) {
  MakeCases(5);
  const std::string clean = ReadFile(dir_ / "CASES.DAT");
  struct Mark {
    const char* what;
    size_t offset;
    char byte;
    const char* named;
  };
  const Mark marks[] = {
      {"busy bit", 2, static_cast<char>(0xA9), "the busy bit"},
      {"busy mark", 71, 0x34, "busy mark 0x00000034"},
  };
  for (const Mark& m : marks) {
    SCOPED_TRACE(m.what);
    std::string bytes = clean;
    bytes[m.offset] = m.byte;
    WriteFile(dir_ / "CASES.DAT", bytes);
    ToolResult info = Run({"info"});
    EXPECT_EQ(info.exit_status, 0) << info.err;
    EXPECT_NE(info.out.find("marked busy by another program"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("CASES.K01 (CAS:CASE_NO_KEY): height 1"),
              std::string::npos);
    const ToolResult runs[] = {Run({"export", "--wait", "1"}),
                               Run({"import", "--wait", "1"}, Cases({"X"}))};
    for (const ToolResult& r : runs) {
      EXPECT_EQ(r.exit_status, 2);
      EXPECT_NE(r.err.find(m.named), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("\"taldofile build\" clears the mark"),
                std::string::npos)
          << r.err;
    }
    ToolResult built = Run({"build"});
    EXPECT_EQ(built.exit_status, 0) << built.err;
    EXPECT_EQ(Run({"info"}).out.find("marked busy"), std::string::npos);
    const std::string exported = Export();
    EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 6);
  }
  EXPECT_EQ(Run({"export", "--wait", "soon"}).exit_status, 64);
  EXPECT_EQ(Run({"check", "--wait", "1"}).exit_status, 64);
}

// Two imports started into an empty folder at the same moment (their
// start-up jitter makes them meet at any step of making the set): one makes
// the set, the other waits for it and adds to it; no row is lost.
TEST_F(TaldofileTest, ImportsRacingToCreateTheSetBothAddAllTheirRows) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const fs::path dir = root_ / ("race" + std::to_string(round));
    fs::create_directory(dir);
    std::vector<std::string> a_rows, b_rows;
    for (int i = 0; i < 6; ++i) {
      a_rows.push_back("A" + std::to_string(i));
      b_rows.push_back("B" + std::to_string(i));
    }
    const std::string first = Cases(a_rows), second = Cases(b_rows);
    Started a = Start({"import"}, first, dir);
    Started b = Start({"import"}, second, dir);
    const ToolResult ra = Finish(a), rb = Finish(b);
    EXPECT_EQ(ra.exit_status, 0) << ra.err;
    EXPECT_EQ(rb.exit_status, 0) << rb.err << ra.err;
    const std::string all = Export("record", dir);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 13) << all;
  }
}

// An import that finds another program making the set (its creation claim
// held) waits for it only as long as --wait says, touching nothing, and
// names what it waited for; once the maker is gone the next import makes
// the set.
TEST_F(TaldofileTest, ImportWaitsForAnotherMakerOnlyAsLongAsWaitSays) {
  const std::string claim_path =
      taldo::files::ClaimFileName((dir_ / "CASES.DAT").string());
  taldo::platform::DosFile made;
  ASSERT_TRUE(taldo::platform::DosCreateNew(claim_path, &made).ok());
  taldo::platform::DosClose(&made);
  taldo::platform::DosFile claim;
  ASSERT_TRUE(
      taldo::platform::DosOpen(claim_path, taldo::platform::kModeShared, &claim)
          .ok());
  ASSERT_TRUE(
      taldo::platform::DosLockByte(claim, taldo::files::kClaimByte).ok());
  const auto start = std::chrono::steady_clock::now();
  ToolResult waited = Run({"import", "--wait", "1"}, Cases({"X"}));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(waited.exit_status, 2);
  EXPECT_NE(waited.err.find("another program is making the file set"),
            std::string::npos)
      << waited.err;
  EXPECT_GE(took, std::chrono::seconds(1));
  EXPECT_LT(took, std::chrono::seconds(20)) << "--wait 1 was not honoured";
  EXPECT_FALSE(fs::exists(dir_ / "CASES.DAT"));
  taldo::platform::DosClose(&claim);
  ToolResult made_set = Run({"import", "--wait", "1"}, Cases({"X"}));
  EXPECT_EQ(made_set.exit_status, 0) << made_set.err;
  const std::string exported = Export();
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 2);
}

// A creator of old killed half-way left an empty data file, or a memo file
// without its header: no station could open the set, and imports waited
// half a minute before failing.  The next import makes the set again at
// once and adds its row.
TEST_F(TaldofileTest, ImportMakesASetLeftUnfinishedAgain) {
  ASSERT_EQ(Run({"import"}, "case_no\r\n").exit_status, 0);
  const std::string empty_set = ReadFile(dir_ / "CASES.DAT");
  ASSERT_EQ(empty_set.size(), 462u);
  struct Case {
    const char* what;
    std::string data;
    bool memo;  // the memo file is there, empty
  };
  const Case cases[] = {
      {"empty data file", "", false},
      {"data file cut short", empty_set.substr(0, 100), false},
      {"empty memo file", empty_set, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      fs::remove(entry.path());
    }
    WriteFile(dir_ / "CASES.DAT", c.data);
    if (c.memo) WriteFile(dir_ / "CASES.MEM", "");
    const auto start = std::chrono::steady_clock::now();
    ToolResult r = Run({"import", "--wait", "5"}, Cases({"X"}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(4));
    const std::string exported = Export();
    EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), 2)
        << exported;
  }
}

// An import stopped half-way (here by a file size limit) says how many rows
// it added and from which line on nothing was; --skip with that number adds
// the rest, so that no row is added twice.  A FIFO planted as the dump file
// does not hold up the stop.
TEST_F(TaldofileTest, StoppedImportSaysWhatItAddedAndSkipFinishesTheJob) {
  std::string csv = "case_no,caption,status,date,remarks\r\n";
  for (int i = 0; i < 40; ++i) {
    csv += "C" + std::to_string(i) + ",Caption " + std::to_string(i) +
           ",OPN,2026-03-02,remark " + std::to_string(i) + "\r\n";
  }
  ASSERT_EQ(mkfifo((dir_ / "KORVANE.DMP").c_str(), 0600), 0);
  ToolResult stopped = Run({"import"}, csv, {}, [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{32768, 32768};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(stopped.exit_status, 2) << stopped.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      stopped.err, m,
      std::regex("([0-9]+) row\\(s\\) were added; nothing from input line "
                 "([0-9]+) on was added.*--skip ([0-9]+)")))
      << stopped.err;
  const int added = std::stoi(m[1]);
  EXPECT_GT(added, 0);
  EXPECT_LT(added, 40);
  EXPECT_EQ(std::stoi(m[2]), added + 2);  // the header is line 1
  EXPECT_EQ(std::stoi(m[3]), added);
  std::string exported = Export();
  EXPECT_EQ(std::count(exported.begin(), exported.end(), '\n'), added + 1);

  EXPECT_EQ(Run({"import", "--skip", "41"}, csv).exit_status, 64);
  EXPECT_EQ(Run({"import", "--skip", "-1"}, csv).exit_status, 64);
  EXPECT_EQ(Run({"export", "--skip", "1"}).exit_status, 64);
  ToolResult rest = Run({"import", "--skip", m[3]}, csv);
  ASSERT_EQ(rest.exit_status, 0) << rest.err;
  EXPECT_NE(rest.err.find(std::to_string(40 - added) + " case(s) added"),
            std::string::npos)
      << rest.err;
  exported = Export();
  std::istringstream lines(exported);
  std::string line;
  std::getline(lines, line);  // header
  std::set<std::string> seen;
  while (std::getline(lines, line)) {
    const std::string case_no =
        line.substr(line.find(',') + 1,
                    line.find(',', line.find(',') + 1) - line.find(',') - 1);
    EXPECT_TRUE(seen.insert(case_no).second) << "twice: " << case_no;
  }
  EXPECT_EQ(seen.size(), 40u);
}

// A key file that a rebuild would make anew is named, with the advice to
// rebuild, whatever its error.
TEST_F(TaldofileTest, DamagedKeyFileIsNamedWithTheAdviceToRebuild) {
  MakeCases(30);
  struct Damage {
    const char* file;
    std::function<void(std::string*)> apply;
    const char* expected;
  };
  const Damage cases[] = {
      {"CASES.K03", [](std::string* b) { (*b)[31] = 9; },
       ": 27 DATA FILE DOES NOT MATCH PROGRAM in "},
      {"CASES.K04", [](std::string* b) { b->resize(100); },
       ": 38 INVALID KEY FILE in "},
      {"CASES.K05", [](std::string* b) { b->clear(); },
       ": 46 KEY FILE MUST BE REBUILT"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string saved = ReadFile(dir_ / c.file);
    std::string bytes = saved;
    c.apply(&bytes);
    if (bytes.empty()) {
      fs::remove(dir_ / c.file);
    } else {
      WriteFile(dir_ / c.file, bytes);
    }
    ToolResult r = Run({"export"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(run taldofile build)"), std::string::npos) << r.err;
    ToolResult info = Run({"info"});
    EXPECT_NE(info.out.find(std::string(c.file) + " (CAS:"), std::string::npos);
    EXPECT_NE(info.out.find("(run taldofile build)"), std::string::npos)
        << info.out;
    WriteFile(dir_ / c.file, saved);
  }
}

}  // namespace
