// Stations as real processes: forked children open the same file set and
// work on it while the test process watches.  Every wait between processes
// waits for a byte on a pipe, with a generous bound.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/statements.h"
#include "runtime/platform/dos_error.h"
#include "tests/files/cases_like.h"
#include "tests/files/keys_agree.h"
#include "tests/support/pipe_signal.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using test_support::kPipeWaitMs;

// Writes a case record at fixed offsets: case number 0..11, caption 12..26, judge, type, the date
// as four bytes at 40, atty at 44 and acct at 47. Atty is given empty text when the date is
// divisible by 3 and acct when it is even, so keys see both blank and filled values; for example,
// 70001 fills both, and 70002 leaves both empty.
void Fill(RecordFile& f, const std::string& case_no, int32_t date,
          const std::string& remarks) {
  uint8_t* r = f.record();
  PutText(r, 0, 12, case_no);
  PutText(r, 12, 15, "CAPTION " + case_no);
  PutText(r, 27, 10, "JUDGE");
  PutText(r, 37, 3, "OPN");
  core::PutU32(r + 40, static_cast<uint32_t>(date));
  PutText(r, 44, 3, date % 3 == 0 ? "" : "ABC");
  PutText(r, 47, 13, date % 2 == 0 ? "" : "ACCT");
  PutText(r, 60, 2, "HR");
  PutText(f.memo().data(), 0, 40, remarks);
}

using test_support::Signal;

class StationTest : public ::testing::Test {
 protected:
  // Each test starts from a newly created, empty file set in the temporary folder, which
  // in_folder_ has made the current folder.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
  }
  // Kills and reaps any child that was never joined, so a failed assertion leaves no process
  // holding the file set open. It also sets the abandon interval back to 0 for the next test.
  void TearDown() override {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    SetAbandonInterval(0);
  }

  // Runs `body` in a child process with its own table of open files; the
  // child's exit status is body's result (70 when a statement stopped).
  pid_t Fork(const std::function<int(RecordFile&)>& body) {
    // Flushes stdio first so that output buffered in the parent is not copied into the child.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // In the child, a stopped statement ends the process with status 70, and _exit skips gtest's
      // and the parent's exit handlers.
      core::SetFatalHandler([](const core::FatalReport&) { _exit(70); });
      // Each child gets its own open file table and RecordFile, so it behaves as a separate
      // station rather than sharing the parent's handles.
      platform::OpenFileTable table;
      RecordFile file(&decl_, &table);
      _exit(body(file));
    }
    children_.push_back(pid);
    return pid;
  }

  // Removes the child from children_ so TearDown does not kill it again. A signal death comes back
  // negated, e.g. -9 for SIGKILL.
  int Join(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    children_.erase(std::find(children_.begin(), children_.end(), pid));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  // Adds case numbers 00-1001, 00-1002, … with dates 70001, 70002, …, which become records
  // 1..count in order.
  void AddCases(RecordFile& f, int count) {
    for (int i = 1; i <= count; ++i) {
      Fill(f, "00-" + std::to_string(1000 + i), 70000 + i, "seed");
      ASSERT_EQ(Add(f), 0);
    }
  }

  // Declaration order matters: folder_ is built before in_folder_, which uses folder_.path().
  const FileDeclaration decl_ = CasesLike();
  test_support::TempFolder folder_{"station_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  std::vector<pid_t> children_;
};

TEST_F(StationTest, ShareOfAFileOpenedByAnotherProcessIsReadOnly) {
  // The Signals exist before the fork, so parent and child share their pipes.
  Signal ready, done;
  const pid_t child = Fork([&](RecordFile& f) {
    if (Open(f) != 0) return 1;
    ready.Send();
    done.Wait();
    return 0;
  });
  ASSERT_TRUE(ready.Wait());
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  EXPECT_EQ(Share(f), kOpenedReadOnly);
  EXPECT_EQ(Set(f), 0);
  EXPECT_EQ(Close(f), 0);
  // While the child still has the file opened by Open, the parent's own Open is refused with DOS
  // access denied.
  EXPECT_EQ(Open(f), platform::kDosAccessDenied);
  done.Send();
  EXPECT_EQ(Join(child), 0);
  // Once the child has exited, an Open succeeds.
  EXPECT_EQ(Open(f), 0);
}

TEST_F(StationTest, HoldOfAnotherProcessIsWaitedForUntilTheHoldWait) {
  {
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Share(f), 0);
    AddCases(f, 8);
  }
  Signal ready, done;
  const pid_t child = Fork([&](RecordFile& f) {
    if (Share(f) != 0 || Hold(f) != 0 || Get(f, 7) != 0) return 1;
    ready.Send();
    done.Wait();
    return Close(f);
  });
  ASSERT_TRUE(ready.Wait());
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Share(f), 0);
  // Holds with a wait of 2, which the timing check below expects as roughly two seconds before
  // kRecordAlreadyHeld.
  ASSERT_EQ(Hold(f, 2), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(f, 7), kRecordAlreadyHeld);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_GE(waited, 1.9);
  EXPECT_LT(waited, 30.0);
  EXPECT_EQ(Get(f, 7), 0);  // without HOLD at once
  // The record is still held by the child, so DELETE after an unheld GET is refused.
  EXPECT_EQ(Delete(f), kRecordNotAvailable);
  done.Send();
  EXPECT_EQ(Join(child), 0);
  // After the child's Close has released record 7, holding and deleting it works.
  ASSERT_EQ(Hold(f, 2), 0);
  EXPECT_EQ(Get(f, 7), 0);
  EXPECT_EQ(Delete(f), 0);
}

TEST_F(StationTest, HoldOfAKilledProcessIsClearedAfterTheAbandonInterval) {
  {
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Share(f), 0);
    AddCases(f, 8);
  }
  Signal ready;
  const pid_t child = Fork([&](RecordFile& f) {
    if (Share(f) != 0 || Hold(f) != 0 || Get(f, 7) != 0) return 1;
    ready.Send();
    // The child never releases its hold; only SIGKILL ends it.
    for (;;) pause();
  });
  ASSERT_TRUE(ready.Wait());
  kill(child, SIGKILL);
  EXPECT_EQ(Join(child), -SIGKILL);
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Share(f), 0);
  // With StaleWait(1), the dead child's hold on record 7 is cleared after about one second, so Get
  // succeeds and leaves the record held by this process.
  ASSERT_EQ(StaleWait(1), 0);
  ASSERT_EQ(Hold(f), 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Get(f, 7), 0);
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_GE(waited, 0.9);
  EXPECT_TRUE(Has(f, kStateHeldHere));
  ASSERT_EQ(Put(f), 0);
}

TEST_F(StationTest, PutByOneProcessIsSeenByTheOthersNextRead) {
  {
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Share(f), 0);
    AddCases(f, 5);  // case numbers 00-1001 .. 00-1005 = records 1..5
  }
  Signal read_two, changed;
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  // The child waits until the parent has read records 1 and 2, then gives record 4 the case number
  // 00-0000, which sorts before every other key-0 value.
  const pid_t child = Fork([&](RecordFile& g) {
    if (!read_two.Wait() || Share(g) != 0 || Get(g, 4) != 0) return 1;
    Fill(g, "00-0000", 1, "moved to the front");
    if (Put(g) != 0) return 2;
    changed.Send();
    return 0;
  });
  ASSERT_EQ(Share(f), 0);
  ASSERT_EQ(Set(f.key(0)), 0);
  ASSERT_EQ(Next(f), 0);
  ASSERT_EQ(Next(f), 0);
  ASSERT_EQ(Pointer(f), 2u);
  read_two.Send();
  ASSERT_TRUE(changed.Wait());
  EXPECT_EQ(Join(child), 0);
  // The parent's position in key 0 survives the other process's Put: next comes record 3, then 5,
  // because record 4's key now sorts at the front.
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 3u);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 5u);  // record 4 moved away
  // Restarting key-0 order shows the changed record 4 first.
  ASSERT_EQ(Set(f.key(0)), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 4u);
}

TEST_F(StationTest, FourProcessesAddingAndDeletingLeaveConsistentKeys) {
  {
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Share(f), 0);
    AddCases(f, 20);
  }
  constexpr int kProcesses = 4;
  constexpr int kAdds = 60;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcesses; ++p) {
    pids.push_back(Fork([p](RecordFile& f) {
      if (const int rc = Share(f); rc != 0) {
        // Said on standard error, so that a failure tells which error.
        const platform::DosError dos = platform::LastDosError();
        fprintf(stderr, "SHARE gave %d (DOS error %d/%d)\n", rc, dos.code,
                dos.extended);
        return 1;
      }
      // Seeding with p + 1 gives each process a different but repeatable sequence.
      std::mt19937 random(static_cast<unsigned>(p + 1));
      std::vector<uint32_t> mine;
      int deleted = 0;
      for (int i = 0; i < kAdds; ++i) {
        const std::string case_no =
            std::to_string(p) + "-" + std::to_string(1000 + i);
        Fill(f, case_no, 60000 + static_cast<int32_t>(random() % 5000),
             i % 2 ? "remark " + case_no : "");
        if (Add(f) != 0) return 2;
        mine.push_back(Pointer(f));
        // i % 3 == 2 occurs 20 times in 0..59, which is the kAdds / 3 deletions that the return
        // value checks.
        if (i % 3 == 2) {
          const size_t pick = random() % mine.size();
          if (Hold(f) != 0 || Get(f, mine[pick]) != 0) return 3;
          // Case numbers begin with the process digit, so byte 0 confirms the held record is one
          // this process added.
          if (f.record()[0] != static_cast<uint8_t>('0' + p)) return 4;
          if (Delete(f) != 0) return 5;
          mine.erase(mine.begin() + static_cast<long>(pick));
          ++deleted;
        } else if (i % 4 == 1) {
          if (Get(f, mine.back()) != 0) return 6;
          // Sets the newest record's date to 59000 + i, below every added date (60000..64999), so
          // the Put moves its date keys.
          core::PutU32(f.record() + 40, 59000 + static_cast<uint32_t>(i));
          if (Put(f) != 0) return 7;
        }
      }
      return deleted == kAdds / 3 ? 0 : 8;
    }));
  }
  for (pid_t pid : pids) EXPECT_EQ(Join(pid), 0);
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Share(f), 0);
  uint32_t live = 0;
  ExpectKeysAgree(f, &live);
  // 20 seeded records plus 4 × (60 − 20) kept adds gives 180.
  EXPECT_EQ(live, 20u + kProcesses * (kAdds - kAdds / 3));
}

TEST_F(StationTest, ProcessKilledInTheMiddleOfUpdatesLeavesARepairableSet) {
  Signal busy;
  const pid_t child = Fork([&](RecordFile& f) {
    if (Share(f) != 0) return 1;
    for (int i = 0;; ++i) {
      Fill(f, "K-" + std::to_string(i), 65000 + i % 700, "memo text");
      if (Add(f) != 0) return 2;
      if (i % 2 == 1) {
        // On odd i, deletes the record numbered one below the one just added, and only when that
        // GET succeeds.
        if (Get(f, Pointer(f) - 1) == 0 && Delete(f) != 0) return 3;
      }
      // The signal goes once at i == 200, so at least 201 adds have happened before the kill.
      if (i == 200) busy.Send();
    }
  });
  ASSERT_TRUE(busy.Wait());
  kill(child, SIGKILL);
  EXPECT_EQ(Join(child), -SIGKILL);
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  // After the kill, Share may succeed or report kMustRebuild; either is accepted.
  const int shared = Share(f);
  EXPECT_TRUE(shared == 0 || shared == kMustRebuild) << shared;
  // A successful Share leaves the file open, and it is closed so Build starts from the same closed
  // state in both cases.
  if (shared == 0) {
    ASSERT_EQ(Close(f), 0);
  }
  ASSERT_TRUE(Build(f) == 0);
  ExpectKeysAgree(f);
  ASSERT_EQ(Close(f), 0);
  ASSERT_EQ(Share(f), 0);
  // After the rebuild, a normal Share and Add must still keep the keys consistent.
  Fill(f, "AFTER", 70000, "");
  EXPECT_EQ(Add(f), 0);
  ExpectKeysAgree(f);
}

}  // namespace
}  // namespace taldo::files
