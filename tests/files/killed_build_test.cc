// BUILD killed at any moment (SIGKILL, which nothing can hold) leaves key
// files that SHARE opens and that agree with the records: each key file is
// the old one or the new one, never a part.  A temporary file it leaves is
// replaced by the next BUILD.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/key_rebuild.h"
#include "runtime/files/statements.h"
#include "tests/files/cases_like.h"
#include "tests/files/keys_agree.h"
#include "tests/support/processor_timer.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using test_support::PutText;

constexpr int kWaitMs = 60000;

class KilledBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    ASSERT_EQ(BuildFileName(decl_.name, &path_), 0);
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path_, CreateKeyFile).code, 0);
  }

  void AddCases(int count) {
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Open(f), 0);
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i) {
      uint8_t* r = f.record();
      const std::string id = std::to_string(random() % 100000);
      PutText(r, 12, "K-" + id);
      PutText(r + 12, 15, "CAPTION " + id);
      PutText(r + 27, 10, "JUDGE");
      PutText(r + 37, 3, "OPN");
      core::PutU32(r + 40, 60000 + random() % 5000);
      PutText(r + 44, 3, i % 3 ? "ABC" : "");
      PutText(r + 47, 13, i % 2 ? "ACCT " + id : "");
      PutText(r + 60, 2, "HR");
      PutText(f.memo().data(), 40, "");
      ASSERT_EQ(Add(f), 0);
    }
    ASSERT_EQ(Close(f), 0);
  }

  // A child that opens the set and builds its keys again and again until
  // it is killed after `microseconds` of processor time.  Its wait status.
  int BuildUntilKilled(long microseconds) {
    int alive[2];
    EXPECT_EQ(pipe(alive), 0);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(alive[0]);
      core::SetFatalHandler([](const core::FatalReport&) { _exit(70); });
      platform::OpenFileTable table;
      RecordFile f(&decl_, &table);
      if (Open(f) != 0) _exit(2);
      test_support::RaiseAfterProcessorTime(SIGKILL, microseconds);
      for (;;) {
        if (Build(f) != 0) _exit(3);
      }
    }
    close(alive[1]);
    // The pipe's write end closes when the child dies.
    pollfd p{alive[0], POLLIN, 0};
    const bool ended = poll(&p, 1, kWaitMs) == 1;
    close(alive[0]);
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return ended ? status : -1;
  }

  // SHARE opens the set, and every key tree is sound and holds exactly the
  // live records' entries.
  void ExpectSharedKeysAgree() {
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Share(f), 0);
    ExpectKeysAgree(f);
    EXPECT_EQ(Close(f), 0);
  }

  const FileDeclaration decl_ = CasesLike();
  test_support::TempFolder folder_{"killed_build_test"};
  const std::string dir_ = folder_.path();
  test_support::CurrentFolder in_folder_{folder_.path()};
  std::string path_;
};

TEST_F(KilledBuildTest, KilledAtAnyMomentLeavesWholeKeyFiles) {
  AddCases(600);
  std::mt19937 random(std::random_device{}());
  constexpr int kTimes = 30;
  for (int time = 0; time < kTimes; ++time) {
    const long after = 200 + static_cast<long>(random() % 40000);
    SCOPED_TRACE("killed after " + std::to_string(after) + " us");
    const int status = BuildUntilKilled(after);
    ASSERT_NE(status, -1) << "the building child did not end";
    ASSERT_TRUE(WIFSIGNALED(status)) << "wait status " << status;
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    ExpectSharedKeysAgree();
    if (HasFatalFailure()) return;
  }
  // The next BUILD replaces whatever temporary file a killed one left.
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Open(f), 0);
  EXPECT_EQ(Build(f), 0);
  EXPECT_EQ(Close(f), 0);
  for (int key = 1; key <= static_cast<int>(decl_.keys.size()); ++key) {
    EXPECT_FALSE(
        std::filesystem::exists(BuildingFileName(KeyFileName(path_, key))));
  }
  ExpectSharedKeysAgree();
}

// Whatever lies under the temporary name (a stray file, or a link planted
// there) is removed, never written through, and BUILD succeeds.
TEST_F(KilledBuildTest, StrayOrPlantedTemporaryIsReplacedNotWrittenThrough) {
  AddCases(20);
  const std::string victim = dir_ + "/victim.txt";
  {
    std::FILE* v = std::fopen(victim.c_str(), "w");
    ASSERT_NE(v, nullptr);
    std::fputs("precious", v);
    std::fclose(v);
  }
  const std::string temp1 = BuildingFileName(KeyFileName(path_, 1));
  const std::string temp2 = BuildingFileName(KeyFileName(path_, 2));
  {
    std::FILE* stray = std::fopen(temp1.c_str(), "w");
    ASSERT_NE(stray, nullptr);
    std::fputs("half a key file", stray);
    std::fclose(stray);
  }
  std::filesystem::create_symlink(victim, temp2);
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Open(f), 0);
  EXPECT_EQ(Build(f), 0);
  EXPECT_EQ(Close(f), 0);
  EXPECT_FALSE(std::filesystem::exists(temp1));
  EXPECT_FALSE(std::filesystem::is_symlink(temp2));
  EXPECT_EQ(std::filesystem::file_size(victim), 8u);
  ExpectSharedKeysAgree();
}

}  // namespace
}  // namespace taldo::files
