// CREATE on a case-like declaration in a temporary folder: the new set, the
// refusals that leave everything as it was, and the stop for a ".LOG" file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "runtime/files/file_name.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "tests/files/cases_like.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

namespace fs = std::filesystem;

struct Stopped {
  int code;
  std::string line;
};

class CreateStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow({2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    core::SetFatalHandler([](const core::FatalReport& report) {
      throw Stopped{report.code, report.statement_line};
    });
  }
  void TearDown() override {
    stations_.clear();
    core::SetFatalHandler({});
    platform::SetClock(nullptr);
  }

  // A station: its own table of open files and its file.
  RecordFile& Station(const FileDeclaration& decl) {
    tables_.push_back(std::make_unique<platform::OpenFileTable>());
    stations_.push_back(
        std::make_unique<RecordFile>(&decl, tables_.back().get()));
    return *stations_.back();
  }

  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void AddOne(RecordFile& f) {
    std::fill(f.record(), f.record() + 62, 'A');
    ASSERT_EQ(Add(f), 0);
  }

  test_support::TempFolder folder_{"create_statement_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  std::string dir_ = folder_.path();
  platform::FakeClock clock_;
  std::vector<std::unique_ptr<platform::OpenFileTable>> tables_;
  std::vector<std::unique_ptr<RecordFile>> stations_;
};

const std::vector<std::string> kWholeSet = {
    "CASES.DAT", "CASES.K01", "CASES.K02", "CASES.K03",
    "CASES.K04", "CASES.K05", "CASES.MEM"};

TEST_F(CreateStatementTest, MakesAnEmptySetAndLeavesItOpenExclusively) {
  const FileDeclaration decl = CasesLike();
  RecordFile& f = Station(decl);
  ASSERT_EQ(Create(f), 0);
  EXPECT_EQ(core::ErrorCode(), 0);
  // The open set has its journal beside it.
  std::vector<std::string> with_journal = kWholeSet;
  with_journal.insert(with_journal.begin() + 1, "CASES.JNL");
  EXPECT_EQ(Names(), with_journal);
  EXPECT_TRUE(f.is_open());
  EXPECT_FALSE(f.fcb.shared());
  EXPECT_EQ(f.fcb.record_count, 0u);
  // Usable at once, and another station may only read meanwhile.
  AddOne(f);
  RecordFile& other = Station(decl);
  EXPECT_EQ(Share(other), kOpenedReadOnly);
  ASSERT_EQ(Close(other), 0);

  // CREATE again over the open file: closed, made anew, empty.
  ASSERT_EQ(Create(f), 0);
  EXPECT_EQ(f.fcb.record_count, 0u);
  ASSERT_EQ(Set(f.key(0)), 0);
  EXPECT_EQ(Next(f), kRecordNotAvailable);
  ASSERT_EQ(Close(f), 0);
}

TEST_F(CreateStatementTest, RefusalsLeaveTheFolderAndAnOpenFileAsTheyWere) {
  struct Case {
    const char* what;
    const char* name;
    bool creatable;
    int expected;
  };
  const Case cases[] = {
      {"a character DOS refuses", "CA?ES.DAT", true, kInvalidFilename},
      {"a name too long", "CASESFILE1.DAT", true, kInvalidFilename},
      {"a reserved extension", "CASES.MEM", true, kInvalidFileExtension},
      {"a declaration that is not creatable", "CASES.DAT", false,
       kNoCreateAttribute},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileDeclaration decl = CasesLike();
    decl.name = c.name;
    if (!c.creatable) decl.attributes &= ~kAttrCreatable;
    platform::OpenFileTable table;
    RecordFile f(&decl, &table);
    EXPECT_EQ(Create(f), c.expected);
    EXPECT_EQ(core::ErrorCode(), c.expected);
    EXPECT_FALSE(f.is_open());
    EXPECT_TRUE(Names().empty());
  }
  // Refused while open: the file stays open with its record.
  FileDeclaration decl = CasesLike();
  RecordFile& f = Station(decl);
  ASSERT_EQ(Create(f), 0);
  AddOne(f);
  decl.attributes &= ~kAttrCreatable;
  EXPECT_EQ(Create(f), kNoCreateAttribute);
  EXPECT_TRUE(f.is_open());
  EXPECT_EQ(Get(f, 1), 0);
  ASSERT_EQ(Close(f), 0);
}

TEST_F(CreateStatementTest, FileOpenAtAnotherStationIsNotTruncated) {
  const FileDeclaration decl = CasesLike();
  RecordFile& first = Station(decl);
  ASSERT_EQ(Create(first), 0);
  AddOne(first);
  ASSERT_EQ(Close(first), 0);
  ASSERT_EQ(Share(first), 0);

  RecordFile& second = Station(decl);
  EXPECT_EQ(Create(second), 5);
  EXPECT_FALSE(second.is_open());
  EXPECT_EQ(Get(first, 1), 0);
  EXPECT_EQ(first.fcb.record_count, 1u);
}

TEST_F(CreateStatementTest, LogFileLeftBehindStopsNamingIt) {
  const FileDeclaration decl = CasesLike();
  std::ofstream(dir_ + "/CASES.LOG") << "log";
  RecordFile& f = Station(decl);
  try {
    Create(f);
    FAIL() << "CREATE did not stop";
  } catch (const Stopped& stop) {
    EXPECT_EQ(stop.code, 59);
    EXPECT_EQ(stop.line, fs::current_path().string() + "/CASES.LOG");
  }
  for (const std::string& name : kWholeSet) {
    EXPECT_FALSE(fs::exists(name)) << name;
  }
}

// A key longer than a key node can hold twice is refused before the data
// file is written: nothing is left in the folder, and an open file stays
// open.
TEST_F(CreateStatementTest, KeyTooLongForItsFileStopsBeforeAnythingIsWritten) {
  FileDeclaration decl = CasesLike();
  // Caption (15) seventeen times is 255 bytes, one case number (12) more
  // than the 245 a key file takes.
  AddKey(&decl, "CAS:LONG_KEY", 0x30,
         {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  ASSERT_GT(decl.keys.back().length(), 245u);
  RecordFile& f = Station(decl);
  try {
    Create(f);
    FAIL() << "CREATE did not stop";
  } catch (const Stopped& stop) {
    EXPECT_EQ(stop.code, kErrorInCreate);
    EXPECT_EQ(stop.line, fs::current_path().string() + "/CASES.K06");
  }
  // Only the stop's own report is left.
  EXPECT_EQ(Names(), std::vector<std::string>{"KORVANE.DMP"});
}

// CREATE (TALDO's first start) never writes through a link planted in the
// folder: a link in place of the data file is refused with 5 and nothing is
// made; one in place of a key file stops naming that key file.  The link's
// target, existing or not, is left as it was.
TEST_F(CreateStatementTest, LinksInTheFolderAreNeverWrittenThrough) {
  const FileDeclaration decl = CasesLike();
  const fs::path outside = fs::path(dir_) / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "victim.txt") << "precious";
  fs::create_symlink(outside / "made.txt", "CASES.DAT");
  RecordFile& f = Station(decl);
  EXPECT_EQ(Create(f), 5);
  EXPECT_FALSE(fs::exists(outside / "made.txt"));
  fs::remove("CASES.DAT");

  fs::create_symlink(outside / "victim.txt", "CASES.K02");
  try {
    Create(f);
    FAIL() << "CREATE did not stop";
  } catch (const Stopped& stop) {
    EXPECT_EQ(stop.code, kErrorInCreate);
    EXPECT_EQ(stop.line, fs::current_path().string() + "/CASES.K02");
  }
  std::ifstream in(outside / "victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  EXPECT_TRUE(fs::is_symlink("CASES.K02"));
}

}  // namespace
}  // namespace taldo::files
