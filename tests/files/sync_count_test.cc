// How many data syncs each update of a case-like file set costs: one, the
// journal's, whatever the update wrote; none for reads; and the checkpoint
// at CLOSE syncs each file of the set and the journal once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/sync_counter.h"
#include "tests/files/cases_like.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using test_support::PutText;

struct Stopped {
  int code;
};

// Fills the record and memo buffers; an empty text leaves that field blank.
void Fill(RecordFile& f, const std::string& case_no, const std::string& caption,
          int32_t date, const std::string& remarks) {
  uint8_t* r = f.record();
  PutText(r, 12, case_no);
  PutText(r + 12, 15, caption);
  PutText(r + 27, 10, "JUDGE");
  PutText(r + 37, 3, "OPN");
  core::PutU32(r + 40, static_cast<uint32_t>(date));
  PutText(r + 44, 3, "ABC");
  PutText(r + 47, 13, "A-100");
  PutText(r + 60, 2, "HR");
  PutText(f.memo().data(), 40, remarks);
}

class SyncCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow({2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    core::SetFatalHandler(
        [](const core::FatalReport& report) { throw Stopped{report.code}; });
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
  }
  void TearDown() override {
    core::SetFatalHandler({});
    platform::SetClock(nullptr);
  }

  const FileDeclaration decl_ = CasesLike();
  test_support::TempFolder folder_{"sync_count_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  platform::FakeClock clock_;
};

TEST_F(SyncCountTest, UpdateSyncsTheJournalOnceAndReadsSyncNothing) {
  for (bool shared : {true, false}) {
    RecordFile f(&decl_);
    ASSERT_EQ(shared ? Share(f) : Open(f), 0);
    // Data file, memo file, then the five keys: case number + date, caption
    // + date, date + case number, atty + date + caption, acct + date.  The
    // first three leave blank values out; atty and acct enter them.
    struct Step {
      const char* what;
      std::function<int()> run;
      uint64_t syncs;
    };
    const Step steps[] = {
        {"ADD with memo and every key value",
         [&] {
           Fill(f, "89-1003", "SMITH V JONES", 70000, "first");
           return Add(f);
         },
         1},
        {"ADD with blank memo, case number, caption and date",
         [&] {
           Fill(f, "", "", 0, "");
           return Add(f);
         },
         1},
        {"GET", [&] { return Get(f, 1); }, 0},
        {"PUT of a field no key uses",
         [&] {
           PutText(f.record() + 27, 10, "OTHER");
           return Put(f);
         },
         1},
        {"PUT of the memo alone",
         [&] {
           PutText(f.memo().data(), 40, "changed remark");
           return Put(f);
         },
         1},
        {"PUT of the caption (caption and atty keys)",
         [&] {
           PutText(f.record() + 12, 15, "ADAMS V STATE");
           return Put(f);
         },
         1},
        {"PUT changing nothing", [&] { return Put(f); }, 1},
        {"a key order read through",
         [&] {
           Set(f.key(1));
           while (Next(f) == 0) {
           }
           return 0;
         },
         0},
        {"DELETE of a record with memo and every key value",
         [&] {
           Get(f, 1);
           return Delete(f);
         },
         1},
        {"DELETE of a record with blanks",
         [&] {
           Get(f, 2);
           return Delete(f);
         },
         1},
    };
    for (const Step& step : steps) {
      const uint64_t before = platform::SyncCount();
      EXPECT_EQ(step.run(), 0) << step.what;
      EXPECT_EQ(platform::SyncCount() - before, step.syncs)
          << step.what << (shared ? " (shared)" : " (exclusive)");
    }
    const uint64_t before = platform::SyncCount();
    ASSERT_EQ(Close(f), 0);
    EXPECT_EQ(platform::SyncCount() - before, 8u) << "data, memo, five keys "
                                                     "and the journal";
    // The next round starts from an empty file again.
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
  }
}

}  // namespace
}  // namespace taldo::files
