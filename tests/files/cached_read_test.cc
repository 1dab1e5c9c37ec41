// Sequential reads served from the blocks one locked visit read: a change
// made by another process between two NEXTs is seen by the second, a held
// record is still waited for, and this process's own writes are never
// hidden by what was kept.  Stations are real processes; every wait between
// them waits for a byte on a pipe, with a generous bound.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"
#include "runtime/files/statements.h"
#include "runtime/platform/file_system.h"
#include "runtime/platform/forwarding_file_system.h"
#include "tests/files/cases_like.h"
#include "tests/support/pipe_signal.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using test_support::kPipeWaitMs;
constexpr int kJudgeOffset = 27;
constexpr int kJudgeLength = 10;

std::string Text(const uint8_t* bytes, int offset, int length) {
  std::string s(reinterpret_cast<const char*>(bytes) + offset, length);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

void Fill(RecordFile& f, const std::string& case_no, int32_t date,
          const std::string& remarks) {
  uint8_t* r = f.record();
  PutText(r, 0, 12, case_no);
  PutText(r, 12, 15, "CAPTION " + case_no);
  PutText(r, kJudgeOffset, kJudgeLength, "JUDGE");
  PutText(r, 37, 3, "OPN");
  core::PutU32(r + 40, static_cast<uint32_t>(date));
  PutText(r, 44, 3, "ABC");
  PutText(r, 47, 13, "ACCT");
  PutText(r, 60, 2, "HR");
  PutText(f.memo().data(), 0, 40, remarks);
}

using test_support::Signal;

class CachedReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Share(f), 0);
    // Case numbers 00-1001 .. 00-1006 are records 1 .. 6, in that order.
    for (int i = 1; i <= 6; ++i) {
      Fill(f, "00-" + std::to_string(1000 + i), 70000 + i, "seed");
      ASSERT_EQ(Add(f), 0);
    }
  }

  // Runs `body` in a child process with its own table of open files, once
  // `go` is signalled; `done` is signalled when body returned.  The exit
  // status is body's result (70 when a statement stopped).
  pid_t Fork(Signal* go, Signal* done,
             const std::function<int(RecordFile&)>& body) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      core::SetFatalHandler([](const core::FatalReport&) { _exit(70); });
      platform::OpenFileTable table;
      RecordFile file(&decl_, &table);
      if (!go->Wait() || Share(file) != 0) _exit(1);
      const int rc = body(file);
      done->Send();
      _exit(rc);
    }
    return pid;
  }

  static int Join(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  const FileDeclaration decl_ = CasesLike();
  test_support::TempFolder folder_{"cached_read_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
};

// Counts the header lock calls and the reads of the files (reads through a
// mapping, which make no system call, are left to be made as usual).
class CountingFileSystem final : public platform::ForwardingFileSystem {
 public:
  CountingFileSystem() : ForwardingFileSystem(&platform::CurrentFileSystem()) {}
  bool ReadsMayBeMapped() const override { return base().ReadsMayBeMapped(); }
  platform::DosError Read(const platform::DosFile& file, uint64_t offset,
                          void* buffer, size_t size, size_t* got) override {
    ++reads;
    return ForwardingFileSystem::Read(file, offset, buffer, size, got);
  }
  platform::DosError LockByte(const platform::DosFile& file,
                              uint64_t offset) override {
    ++locks;
    return ForwardingFileSystem::LockByte(file, offset);
  }
  int reads = 0;
  int locks = 0;
};

// While alive, this process reads the files through their mappings, or,
// when not `mapped`, as on a file system that must see every read (a
// network folder's): through the blocks kept from a locked read.
class ReadPath {
 public:
  explicit ReadPath(bool mapped) {
    if (!mapped) scoped_.emplace(&every_read_);
  }

 private:
  platform::ForwardingFileSystem every_read_{&platform::CurrentFileSystem()};
  std::optional<platform::ScopedFileSystem> scoped_;
};

// A shared station reads the rest of a leaf without the lock, through the
// files' mappings or from what its first NEXT kept where the file system
// must see every read: each such NEXT looks at the journal's state once (a
// read of the file only where it is not mapped), until another station
// commits an update; the NEXT after it takes the lock.
TEST_F(CachedReadTest, SharedReadsAlongALeafTakeNoLockUntilAnUpdate) {
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "kept blocks");
    SetUp();
    const ReadPath read_path(mapped);
    Signal go, done;
    const pid_t child = Fork(&go, &done, [](RecordFile& g) {
      if (Get(g, 6) != 0) return 2;
      PutText(g.record(), kJudgeOffset, kJudgeLength, "ELSEWHERE");
      return Put(g);
    });
    platform::OpenFileTable table;
    RecordFile f(&decl_, &table);
    ASSERT_EQ(Share(f), 0);
    ASSERT_EQ(Set(f.key(0)), 0);
    ASSERT_EQ(Next(f), 0);
    {
      CountingFileSystem counts;
      platform::ScopedFileSystem counted(&counts);
      for (uint32_t n = 2; n <= 4; ++n) {
        ASSERT_EQ(Next(f), 0);
        EXPECT_EQ(Pointer(f), n);
      }
      EXPECT_EQ(counts.locks, 0);
      EXPECT_EQ(counts.reads, mapped ? 0 : 3);
    }
    go.Send();
    ASSERT_TRUE(done.Wait());
    ASSERT_EQ(Join(child), 0);
    {
      CountingFileSystem counts;
      platform::ScopedFileSystem counted(&counts);
      ASSERT_EQ(Next(f), 0);
      EXPECT_EQ(Pointer(f), 5u);
      EXPECT_EQ(counts.locks, 1);
    }
    ASSERT_EQ(Next(f), 0);
    EXPECT_EQ(Pointer(f), 6u);
    EXPECT_EQ(Text(f.record(), kJudgeOffset, kJudgeLength), "ELSEWHERE");
    ASSERT_EQ(Close(f), 0);
  }
}

// EOF in a shared file answers from the header as last read while nothing
// was committed since, without the lock; once another station deleted every
// record, it sees the file empty.
TEST_F(CachedReadTest, EofTakesTheLockOnlyAfterAnUpdate) {
  Signal go, done;
  const pid_t child = Fork(&go, &done, [](RecordFile& g) {
    for (uint32_t n = 1; n <= 6; ++n) {
      if (Get(g, n) != 0 || Delete(g) != 0) return 2;
    }
    return 0;
  });
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Share(f), 0);
  ASSERT_EQ(Set(f.key(0)), 0);
  ASSERT_EQ(Next(f), 0);
  {
    CountingFileSystem counts;
    platform::ScopedFileSystem counted(&counts);
    EXPECT_EQ(Eof(f), 0);
    EXPECT_EQ(Bof(f), 0);
    EXPECT_EQ(counts.locks, 0);
  }
  go.Send();
  ASSERT_TRUE(done.Wait());
  ASSERT_EQ(Join(child), 0);
  EXPECT_EQ(Eof(f), 1);
  EXPECT_EQ(Bof(f), 1);
}

struct Change {
  const char* name;
  // What the other station does once this one has read records 1 and 2.
  std::function<int(RecordFile&)> update;
  uint32_t next_record;    // what this station's next NEXT reads
  const char* next_judge;  // and the judge field it must show
  const char* next_memo;
};

TEST_F(CachedReadTest, ChangeByAnotherStationBetweenTwoNextsIsSeen) {
  const Change changes[] = {
      {"PUT of a non-key field",
       [](RecordFile& g) {
         if (Get(g, 3) != 0) return 2;
         PutText(g.record(), kJudgeOffset, kJudgeLength, "NEW JUDGE");
         return Put(g);
       },
       3, "NEW JUDGE", "seed"},
      {"PUT of the memo alone",
       [](RecordFile& g) {
         if (Get(g, 3) != 0) return 2;
         PutText(g.memo().data(), 0, 40, "new remarks");
         return Put(g);
       },
       3, "JUDGE", "new remarks"},
      {"PUT moving the next record away",
       [](RecordFile& g) {
         if (Get(g, 3) != 0) return 2;
         PutText(g.record(), 0, 12, "00-9999");
         return Put(g);
       },
       4, "JUDGE", "seed"},
      {"ADD of a record between",
       [](RecordFile& g) {
         Fill(g, "00-1002A", 1, "added");
         PutText(g.record(), kJudgeOffset, kJudgeLength, "ADDED");
         return Add(g);
       },
       7, "ADDED", "added"},
      {"DELETE of the next record",
       [](RecordFile& g) { return Get(g, 3) != 0 ? 2 : Delete(g); }, 4, "JUDGE",
       "seed"},
  };
  // Read through the files' mappings, and through kept blocks where the
  // file system in use must see every read (as a network folder's does).
  for (const bool mapped : {true, false})
    for (const Change& change : changes) {
      SCOPED_TRACE(change.name);
      SCOPED_TRACE(mapped ? "mapped" : "kept blocks");
      SetUp();
      Signal go, done;
      const pid_t child = Fork(&go, &done, change.update);
      const ReadPath read_path(mapped);
      platform::OpenFileTable table;
      RecordFile f(&decl_, &table);
      ASSERT_EQ(Share(f), 0);
      ASSERT_EQ(Set(f.key(0)), 0);
      ASSERT_EQ(Next(f), 0);
      ASSERT_EQ(Next(f), 0);
      ASSERT_EQ(Pointer(f), 2u);
      go.Send();
      ASSERT_TRUE(done.Wait());
      ASSERT_EQ(Join(child), 0);
      ASSERT_EQ(Next(f), 0);
      EXPECT_EQ(Pointer(f), change.next_record);
      EXPECT_EQ(Text(f.record(), kJudgeOffset, kJudgeLength),
                change.next_judge);
      EXPECT_EQ(Text(f.memo().data(), 0, 40), change.next_memo);
      ASSERT_EQ(Close(f), 0);
    }
}

// The same in record order, where a read brings in a whole block of
// records: another station rewrites a record of the block already read.
TEST_F(CachedReadTest, RecordOrderSeesAPutAfterReadsFromTheCache) {
  Signal go, done;
  const pid_t child = Fork(&go, &done, [](RecordFile& g) {
    if (Get(g, 5) != 0) return 2;
    PutText(g.record(), kJudgeOffset, kJudgeLength, "LATER");
    return Put(g);
  });
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Share(f), 0);
  ASSERT_EQ(Set(f), 0);
  CountingFileSystem counts;
  {
    platform::ScopedFileSystem counted(&counts);
    for (uint32_t n = 1; n <= 3; ++n) {
      ASSERT_EQ(Next(f), 0);
      EXPECT_EQ(Pointer(f), n);
    }
  }
  EXPECT_EQ(counts.locks, 1);  // the first NEXT's; the others read blocks
  go.Send();
  ASSERT_TRUE(done.Wait());
  ASSERT_EQ(Join(child), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 4u);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 5u);
  EXPECT_EQ(Text(f.record(), kJudgeOffset, kJudgeLength), "LATER");
}

// A folder in which this station may not make the journal (as one without
// the right to create files): making it is refused, while one that exists
// is found as usual.
class NoJournalMadeHere final : public platform::ForwardingFileSystem {
 public:
  explicit NoJournalMadeHere(std::string journal)
      : ForwardingFileSystem(&platform::CurrentFileSystem()),
        journal_(std::move(journal)) {}
  platform::DosError CreateNew(const std::string& path,
                               platform::DosFile* out) override {
    if (path == journal_ && !std::filesystem::exists(path)) {
      return platform::DosError::Of(platform::kDosAccessDenied);
    }
    return ForwardingFileSystem::CreateNew(path, out);
  }

 private:
  std::string journal_;
};

// A station that opened the set before it had a journal takes up the one
// another station made since, so its updates move the journal's mark: the
// other station, reading from kept blocks, sees them.
TEST_F(CachedReadTest, StationWithoutJournalTakesUpOneMadeSince) {
  std::string data_path;
  ASSERT_EQ(BuildFileName(decl_.name, &data_path), 0);
  const std::string journal = JournalFileName(data_path);
  ASSERT_TRUE(std::filesystem::remove(journal));  // no station has the set
  Signal opened, go, done;
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    core::SetFatalHandler([](const core::FatalReport&) { _exit(70); });
    NoJournalMadeHere refusing(journal);
    platform::ScopedFileSystem in_folder(&refusing);
    platform::OpenFileTable table;
    RecordFile g(&decl_, &table);
    if (Share(g) != 0 || g.fcb.journal != nullptr) _exit(1);
    opened.Send();
    if (!go.Wait() || Get(g, 3) != 0) _exit(2);
    PutText(g.record(), kJudgeOffset, kJudgeLength, "NO JOURNAL");
    const int rc = Put(g);
    done.Send();
    _exit(rc == 0 && g.fcb.journal != nullptr ? 0 : 3);
  }
  ASSERT_TRUE(opened.Wait());
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Share(f), 0);  // makes the journal
  ASSERT_NE(f.fcb.journal, nullptr);
  ASSERT_EQ(Set(f.key(0)), 0);
  ASSERT_EQ(Next(f), 0);
  ASSERT_EQ(Next(f), 0);
  go.Send();
  ASSERT_TRUE(done.Wait());
  ASSERT_EQ(Join(child), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 3u);
  EXPECT_EQ(Text(f.record(), kJudgeOffset, kJudgeLength), "NO JOURNAL");
}

// A record this station read (and so keeps) and another station then holds:
// NEXT with HOLD armed still waits for it, and gives 43 when the wait runs
// out; without HOLD it is read.
TEST_F(CachedReadTest, HoldArmedWaitsForARecordKeptInTheCache) {
  Signal go, held, release, finished;
  const pid_t child = Fork(&go, &finished, [&](RecordFile& g) {
    if (Hold(g) != 0 || Get(g, 3) != 0) return 2;
    held.Send();
    return release.Wait() ? Release(g) : 3;
  });
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  ASSERT_EQ(Share(f), 0);
  ASSERT_EQ(Set(f.key(0)), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Next(f), 0);  // records 1..3 kept
  ASSERT_EQ(Set(f.key(0)), 0);
  ASSERT_EQ(Next(f), 0);
  ASSERT_EQ(Next(f), 0);
  ASSERT_EQ(Pointer(f), 2u);
  go.Send();
  ASSERT_TRUE(held.Wait());
  ASSERT_EQ(Hold(f, 0), 0);
  EXPECT_EQ(Next(f), kRecordAlreadyHeld);
  EXPECT_EQ(Next(f), 0);  // without HOLD at once
  EXPECT_EQ(Pointer(f), 3u);
  release.Send();
  ASSERT_TRUE(finished.Wait());
  EXPECT_EQ(Join(child), 0);
  ASSERT_EQ(Previous(f), 0);
  ASSERT_EQ(Hold(f, 0), 0);
  EXPECT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 3u);
}

// This station's own updates between reads: what it wrote is what it reads
// next, in both orders.
TEST_F(CachedReadTest, OwnUpdatesAreReadBack) {
  platform::OpenFileTable table;
  RecordFile f(&decl_, &table);
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    ASSERT_EQ(exclusive ? Open(f) : Share(f), 0);
    ASSERT_EQ(Set(f), 0);
    ASSERT_EQ(Next(f), 0);
    ASSERT_EQ(Next(f), 0);  // record 2, records 3.. kept
    EXPECT_NE(f.fcb.read_cache, nullptr);
    ASSERT_EQ(Get(f, 3), 0);
    const std::string judge = exclusive ? "MINE X" : "MINE S";
    PutText(f.record(), kJudgeOffset, kJudgeLength, judge);
    PutText(f.memo().data(), 0, 40, judge);
    ASSERT_EQ(Put(f), 0);
    // GET leaves the sequence position at record 2.
    ASSERT_EQ(Next(f), 0);
    EXPECT_EQ(Pointer(f), 3u);
    EXPECT_EQ(Text(f.record(), kJudgeOffset, kJudgeLength), judge);
    EXPECT_EQ(Text(f.memo().data(), 0, 40), judge);
    ASSERT_EQ(Close(f), 0);
  }
}

}  // namespace
}  // namespace taldo::files
