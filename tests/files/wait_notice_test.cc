// The file manager's long waits are shown and answer a keyboard break: two
// stations in one process (each file its own open file description), a fake
// clock that the wait hooks move on, and a handler that records the notices.
#include "runtime/core/wait_notice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "tests/files/cases_like.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

class RecordingHandler final : public core::WaitNoticeHandler {
 public:
  void Show(std::string_view text) override {
    events.push_back("show " + std::string(text));
  }
  void End() override { events.push_back("end"); }
  std::vector<std::string> events;
};

class FileWaitNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    platform::SetClock(&clock_);
    core::SetWaitNoticeHandler(&handler_);
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
    ASSERT_EQ(Share(a_), 0);
    ASSERT_EQ(Share(b_), 0);
    std::fill(a_.record(), a_.record() + a_.fcb.record_buffer.size(), ' ');
    ASSERT_EQ(Add(a_), 0);
  }
  void TearDown() override {
    Close(a_);
    Close(b_);
    SetWaitHooks({});
    core::SetWaitNoticeHandler(nullptr);
    platform::SetClock(nullptr);
  }
  std::string Shown(core::WaitReason reason) const {
    return "show " + core::WaitNoticeText(reason, "CASES.DAT");
  }

  test_support::TempFolder folder_{"wait_notice_test"};
  const std::string dir_ = folder_.path();
  test_support::CurrentFolder in_folder_{folder_.path()};
  platform::FakeClock clock_;
  RecordingHandler handler_;
  const FileDeclaration decl_ = CasesLike();
  platform::OpenFileTable table_a_, table_b_;
  RecordFile a_{&decl_, &table_a_};
  RecordFile b_{&decl_, &table_b_};
};

// A record held by the other station: shown after about a second, ended
// when the wait ends (the hold wait ran out, or the holder let go); a wait
// that ends sooner shows nothing.
TEST_F(FileWaitNoticeTest, HeldRecordWaitIsShownUntilItEnds) {
  ASSERT_EQ(Hold(a_), 0);
  ASSERT_EQ(Get(a_, 1), 0);
  const struct {
    int release_after;  // polls; 0: never (the hold wait of 3 s runs out)
    int result;
    std::vector<std::string> events;
  } kCases[] = {
      {0, kRecordAlreadyHeld, {Shown(core::WaitReason::kHeldRecord), "end"}},
      {40, 0, {Shown(core::WaitReason::kHeldRecord), "end"}},
      {5, 0, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.release_after);
    handler_.events.clear();
    if (!Has(a_, kStateHeldHere)) {
      ASSERT_EQ(Hold(a_), 0);
      ASSERT_EQ(Get(a_, 1), 0);
    }
    int polls = 0;
    SetWaitHooks({[&] {
                    clock_.AdvanceTicks(1);
                    if (++polls == c.release_after) Release(a_);
                  },
                  {}});
    ASSERT_EQ(Hold(b_, 3), 0);
    EXPECT_EQ(Get(b_, 1), c.result);
    EXPECT_EQ(handler_.events, c.events);
    SetWaitHooks({});
    Release(b_);
  }
}

// The header lock held by another station (an update in progress) is
// waited for with the notice, and the wait calls the break poll, so Ctrl-C
// is answered; before, it spun without either.
TEST_F(FileWaitNoticeTest, HeaderLockWaitIsShownAndPollsTheBreak) {
  ASSERT_EQ(TakeHeaderLock(&a_.fcb), 0);
  ASSERT_TRUE(a_.fcb.header_locked);
  int polls = 0;
  SetWaitHooks({[&] {
                  clock_.AdvanceTicks(1);
                  if (++polls == 30) ReleaseHeaderLock(&a_.fcb);
                },
                {}});
  EXPECT_EQ(Get(b_, 1), 0);
  EXPECT_EQ(polls, 30);
  EXPECT_EQ(handler_.events, (std::vector<std::string>{
                                 Shown(core::WaitReason::kHeaderLock), "end"}));
}

// A file another program marked busy: waited for with the notice until the
// abandon interval clears the mark.
TEST_F(FileWaitNoticeTest, BusyFileWaitIsShownUntilTheMarkIsCleared) {
  uint8_t bytes[kFileHeaderSize];
  ASSERT_EQ(ReadHeader(&a_.fcb, bytes, true, false), 0);
  core::PutU16(bytes + data_header::kAttributes,
               core::GetU16(bytes + data_header::kAttributes) | kAttrBusy);
  ASSERT_TRUE(platform::DosWrite(a_.fcb.data, 0, bytes, sizeof bytes).ok());
  SetAbandonInterval(50);
  SetWaitHooks({nullptr, [&] { clock_.AdvanceTicks(1); }});
  b_.fcb.operation = kOpGet;
  EXPECT_EQ(RefreshHeader(&b_.fcb, false), 0);
  SetAbandonInterval(0);
  EXPECT_EQ(handler_.events, (std::vector<std::string>{
                                 Shown(core::WaitReason::kBusyFile), "end"}));
}

}  // namespace
}  // namespace taldo::files
