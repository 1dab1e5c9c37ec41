// The commit that ends every update, on a case-like file set under the
// fault-injecting file system: a sync that fails stops the statement with its
// DOS error and frees the header lock; without helper threads every written
// file is still synced, so a power loss right after keeps the update.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_check.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/file_system.h"
#include "tests/files/cases_like.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using test_support::PutText;

using test_support::FaultFileSystem;
using test_support::FileOp;

struct Stopped {
  int code;
};

// A case with a value for every key and a remark.
void Fill(RecordFile& f, const std::string& case_no, int32_t date) {
  uint8_t* r = f.record();
  PutText(r, 12, case_no);
  PutText(r + 12, 15, "CAPTION " + case_no);
  PutText(r + 27, 10, "JUDGE");
  PutText(r + 37, 3, "OPN");
  core::PutU32(r + 40, static_cast<uint32_t>(date));
  PutText(r + 44, 3, "ABC");
  PutText(r + 47, 13, "A-" + case_no);
  PutText(r + 60, 2, "HR");
  PutText(f.memo().data(), 40, "remark " + case_no);
}

class UpdateCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow({2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    core::SetFatalHandler(
        [](const core::FatalReport& report) { throw Stopped{report.code}; });
    core::SetFatalScreenHook([](std::string_view) {});
    ASSERT_EQ(BuildFileName(decl_.name, &path_), 0);
    // Made before the fault file system is installed: on disk for good.
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path_, CreateKeyFile).code, 0);
  }
  void TearDown() override {
    core::SetFatalHandler({});
    core::SetFatalScreenHook({});
    platform::SetClock(nullptr);
  }

  // True when another station can take the header lock now.
  bool HeaderLockFree() {
    platform::DosFile other;
    if (!platform::DosOpen(path_, platform::kModeShared, &other).ok()) {
      return false;
    }
    const bool free = platform::DosLockByte(other, 0).ok();
    platform::DosClose(&other);
    return free;
  }

  const FileDeclaration decl_ = CasesLike();
  std::string path_;
  test_support::TempFolder folder_{"update_commit_test"};
  const std::string dir_ = folder_.path();
  test_support::CurrentFolder in_folder_{folder_.path()};
  platform::FakeClock clock_;
  FaultFileSystem fs_;
};

TEST_F(UpdateCommitTest, FailingSyncStopsTheUpdateWithItsErrorAndUnlocks) {
  platform::ScopedFileSystem use(&fs_);
  const platform::DosError disk_full{platform::kDosUnknownError,
                                     platform::kDosExtendedDiskFull};
  struct Case {
    const char* what;
    std::function<int(RecordFile&)> run;
  };
  // Each case starts on a record of its own, current in the buffer.
  const Case cases[] = {
      {"ADD",
       [](RecordFile& f) {
         Fill(f, "91-0000", 70100);
         return Add(f);
       }},
      {"PUT of a key value",
       [](RecordFile& f) {
         Fill(f, "91-0001", 70101);
         return Put(f);
       }},
      {"PUT of a field no key uses",
       [](RecordFile& f) {
         PutText(f.record() + 27, 10, "OTHER");
         return Put(f);
       }},
      {"DELETE", [](RecordFile& f) { return Delete(f); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    Fill(f, "90-000" + std::to_string(n), 70000 + n);
    ++n;
    ASSERT_EQ(Add(f), 0);
    fs_.FailNth(FileOp::kSync, 1, disk_full);
    int stopped = 0;
    try {
      c.run(f);
    } catch (const Stopped& stop) {
      stopped = stop.code;
    }
    EXPECT_EQ(stopped, platform::kDosUnknownError);
    // The fatal report shows the failed sync's own error.
    EXPECT_EQ(platform::LastDosError().extended, disk_full.extended);
    EXPECT_TRUE(HeaderLockFree());
    fs_.Heal();
    Close(f);
  }
}

// Without helper threads the checkpoint at CLOSE syncs every file itself:
// the updates survive a power loss right after it, keys and all.
TEST_F(UpdateCommitTest, UpdatesSurvivePowerLossWhenNoHelperThreadStarts) {
  platform::ScopedFileSystem use(&fs_);
  fs_.FailAll(FileOp::kThread, platform::DosError::Ok());
  {
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    for (int i = 0; i < 3; ++i) {
      Fill(f, "90-000" + std::to_string(i), 70000 + i);
      ASSERT_EQ(Add(f), 0);
    }
    ASSERT_EQ(Get(f, 2), 0);
    ASSERT_EQ(Delete(f), 0);
    ASSERT_EQ(Close(f), 0);
  }
  // The checkpoint syncs data, memo and five keys: six helpers refused.
  EXPECT_GE(fs_.Count(FileOp::kThread), 6);
  fs_.LosePower();

  RecordFile f(&decl_);
  ASSERT_EQ(Share(f), 0);
  EXPECT_EQ(f.fcb.record_count, 3u);
  EXPECT_EQ(f.fcb.deleted_count, 1u);
  for (int i = 0; i < f.key_count(); ++i) {
    KeyTree& tree = f.keys[i]->tree();
    ASSERT_EQ(tree.Refresh(), 0);
    const KeyCheckResult check = CheckKeyTree(&tree);
    EXPECT_TRUE(check.ok()) << "key " << i << "\n" << check.Describe();
    EXPECT_EQ(check.entries, 2u) << "key " << i;
  }
  ASSERT_EQ(Get(f, 3), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.memo().data()), 14),
            "remark 90-0002");
  Close(f);
}

}  // namespace
}  // namespace taldo::files
