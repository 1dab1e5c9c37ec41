// A header lock that cannot be had is never taken as granted: SHARE finds
// out at the open that the folder gives no locks, and a statement whose lock
// request fails stops with the DOS error before it writes anything.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "runtime/files/file_name.h"
#include "runtime/files/header_lock.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/dos_error.h"
#include "runtime/platform/forwarding_file_system.h"
#include "runtime/platform/posix_file_system.h"
#include "tests/files/cases_like.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using platform::DosError;
using platform::DosFile;

struct Stopped {
  int code;
  std::string line;
};

// The files as the POSIX file system gives them, except that byte locks may
// be refused with a chosen error -- as on a network mount without a lock
// service -- and every write is checked against the header locks held.
class LockFaultFileSystem : public platform::ForwardingFileSystem {
 public:
  LockFaultFileSystem() : ForwardingFileSystem(&posix_) {}

  // From now on every LockByte fails with `error` (nothing is locked).
  void RefuseLocks(DosError error) { refusal_ = error; }
  void AllowLocks() { refusal_.reset(); }

  DosError LockByte(const DosFile& file, uint64_t offset) override {
    if (refusal_) return *refusal_;
    DosError error = base().LockByte(file, offset);
    if (error.ok() && offset == kHeaderLockOffset) ++locks_held_;
    return error;
  }
  DosError UnlockByte(const DosFile& file, uint64_t offset) override {
    DosError error = base().UnlockByte(file, offset);
    if (error.ok() && offset == kHeaderLockOffset && locks_held_ > 0) {
      --locks_held_;
    }
    return error;
  }
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override {
    ++writes_;
    if (locks_held_ == 0) ++unlocked_writes_;
    return base().Write(file, offset, data, size);
  }

  int writes() const { return writes_; }
  int unlocked_writes() const { return unlocked_writes_; }
  int locks_held() const { return locks_held_; }

 private:
  platform::PosixFileSystem posix_;
  std::optional<DosError> refusal_;
  int locks_held_ = 0;
  int writes_ = 0;
  int unlocked_writes_ = 0;
};

void Fill(RecordFile& f, const std::string& case_no) {
  uint8_t* r = f.record();
  PutText(r, 0, 12, case_no);
  PutText(r, 12, 15, "CAPTION " + case_no);
  PutText(r, 27, 10, "JUDGE");
  PutText(r, 37, 3, "OPN");
  PutText(r, 44, 3, "ABC");
  PutText(r, 47, 13, "ACCT");
  PutText(r, 60, 2, "HR");
  PutText(f.memo().data(), 0, 40, "remark " + case_no);
}

// What the POSIX file system reports for a lock request refused with errno.
struct Refusal {
  const char* what;
  int errno_value;
  int share_code;  // what SHARE returns
};
const Refusal kRefusals[] = {
    {"no lock service (ENOLCK)", ENOLCK, core::error_code::kNoByteLocks},
    {"no byte-range locks (EINVAL)", EINVAL, core::error_code::kNoByteLocks},
    {"locks not supported (EOPNOTSUPP)", EOPNOTSUPP,
     core::error_code::kNoByteLocks},
    {"an I/O error (EIO)", EIO, platform::kDosUnknownError},
};

class LockFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    platform::SetClock(&clock_);
    core::SetFatalHandler([](const core::FatalReport& report) {
      throw Stopped{report.code, report.statement_line};
    });
    RecordFile& maker = Station();
    ASSERT_EQ(Create(maker), 0);
    for (const char* case_no : {"89-0001", "89-0002", "89-0003"}) {
      Fill(maker, case_no);
      ASSERT_EQ(Add(maker), 0);
    }
    ASSERT_EQ(Close(maker), 0);
  }
  void TearDown() override {
    stations_.clear();
    core::SetFatalHandler({});
    platform::SetClock(nullptr);
  }

  RecordFile& Station() {
    tables_.push_back(std::make_unique<platform::OpenFileTable>());
    stations_.push_back(
        std::make_unique<RecordFile>(&decl_, tables_.back().get()));
    return *stations_.back();
  }

  // The live records as a fresh exclusive open finds them.
  uint32_t LiveRecords() {
    RecordFile& reader = Station();
    EXPECT_EQ(Open(reader), 0);
    const uint32_t live = reader.fcb.record_count - reader.fcb.deleted_count;
    Close(reader);
    return live;
  }

  test_support::TempFolder folder_{"lock_failure_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  platform::FakeClock clock_;
  const FileDeclaration decl_ = CasesLike(0x20);  // case numbers unique
  std::vector<std::unique_ptr<platform::OpenFileTable>> tables_;
  std::vector<std::unique_ptr<RecordFile>> stations_;
};

// SHARE takes the header lock once at the open; a folder whose file system
// refuses it is not shared (the code names the folder when the refusal says
// there are no locks), the file stays closed and nothing is written.  An
// exclusive open, which needs no header lock, still works there.
TEST_F(LockFailureTest, ShareRefusesAFolderWhoseLocksFail) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    LockFaultFileSystem fs;
    platform::ScopedFileSystem use(&fs);
    fs.RefuseLocks(platform::DosErrorFromLockErrno(r.errno_value));
    RecordFile& station = Station();
    EXPECT_EQ(Share(station), r.share_code);
    EXPECT_EQ(core::ErrorCode(), r.share_code);
    EXPECT_FALSE(station.is_open());
    EXPECT_EQ(fs.writes(), 0);
    if (r.share_code == core::error_code::kNoByteLocks) {
      EXPECT_EQ(core::ErrorText(),
                "NO BYTE-RANGE LOCKS ON THE FILE SYSTEM OF " + folder_.path());
    }
    EXPECT_EQ(Open(station), 0);
    Fill(station, "90-" + std::to_string(r.errno_value));
    EXPECT_EQ(Add(station), 0);
    EXPECT_EQ(Close(station), 0);
  }
}

// An open whose sharing mode cannot be enforced (the file system refuses the
// locks that carry it) is refused with the same code: OPEN as well as SHARE,
// for nothing would keep a second station out.
TEST_F(LockFailureTest, OpenRefusesASharingModeThatCannotBeEnforced) {
  class NoSharingLocks : public platform::ForwardingFileSystem {
   public:
    NoSharingLocks() : ForwardingFileSystem(&posix_) {}
    DosError Open(const std::string&, uint8_t, DosFile* out) override {
      *out = DosFile{};
      return platform::DosErrorFromLockErrno(ENOLCK);
    }

   private:
    platform::PosixFileSystem posix_;
  } fs;
  platform::ScopedFileSystem use(&fs);
  RecordFile& station = Station();
  EXPECT_EQ(Open(station), core::error_code::kNoByteLocks);
  EXPECT_EQ(Share(station), core::error_code::kNoByteLocks);
  EXPECT_FALSE(station.is_open());
}

// A lock request that fails in the middle of a session stops the statement
// with the DOS error; nothing is written without the lock and the files keep
// what they had.
TEST_F(LockFailureTest, LockFailureStopsTheStatementBeforeAnyWrite) {
  struct Statement {
    const char* name;
    std::function<void(RecordFile&)> run;
  };
  const std::vector<Statement> statements = {
      {"ADD",
       [](RecordFile& f) {
         Fill(f, "99-0001");
         Add(f);
       }},
      {"PUT",
       [](RecordFile& f) {
         PutText(f.record(), 0, 12, "99-0002");
         Put(f);
       }},
      {"DELETE", [](RecordFile& f) { Delete(f); }},
      {"GET with HOLD",
       [](RecordFile& f) {
         Hold(f);
         Get(f, 2);
       }},
      {"NEXT", [](RecordFile& f) { Next(f); }},
      {"SET", [](RecordFile& f) { Set(f.key(0)); }},
      {"RELEASE", [](RecordFile& f) { Release(f); }},
  };
  for (const Refusal& r : kRefusals) {
    for (const Statement& s : statements) {
      SCOPED_TRACE(std::string(r.what) + ", " + s.name);
      LockFaultFileSystem fs;
      platform::ScopedFileSystem use(&fs);
      RecordFile& station = Station();
      ASSERT_EQ(Share(station), 0);
      ASSERT_EQ(Get(station, 1), 0);
      const int writes = fs.writes();
      const DosError refusal = platform::DosErrorFromLockErrno(r.errno_value);
      fs.RefuseLocks(refusal);
      try {
        s.run(station);
        ADD_FAILURE() << "the statement went on without the lock";
      } catch (const Stopped& stop) {
        EXPECT_EQ(stop.code, refusal.code);
      }
      EXPECT_EQ(fs.writes(), writes);
      EXPECT_EQ(fs.unlocked_writes(), 0);
      EXPECT_FALSE(station.fcb.header_locked);
      fs.AllowLocks();
      EXPECT_EQ(Close(station), 0);
      EXPECT_EQ(fs.locks_held(), 0);
      EXPECT_EQ(LiveRecords(), 3u);
    }
  }
}

// The guard gives the lock back on every way out of a statement: a return
// with an error code as well as a stop.
TEST_F(LockFailureTest, StatementsGiveTheHeaderLockBackOnEveryPath) {
  LockFaultFileSystem fs;
  platform::ScopedFileSystem use(&fs);
  RecordFile& station = Station();
  ASSERT_EQ(Share(station), 0);
  EXPECT_EQ(Get(station, 99), kRecordNotFound);
  EXPECT_EQ(fs.locks_held(), 0);
  Fill(station, "89-0001");
  EXPECT_EQ(Add(station), kDuplicateKey);
  EXPECT_EQ(fs.locks_held(), 0);
  ASSERT_EQ(Set(station), 0);
  ASSERT_EQ(Next(station), 0);
  ASSERT_EQ(Next(station), 0);
  ASSERT_EQ(Next(station), 0);
  EXPECT_EQ(Next(station), kRecordNotAvailable);
  EXPECT_EQ(fs.locks_held(), 0);
  EXPECT_THROW(Set(station.key(9)), Stopped);
  EXPECT_EQ(fs.locks_held(), 0);
  EXPECT_FALSE(station.fcb.header_locked);
  EXPECT_EQ(fs.unlocked_writes(), 0);
}

#ifndef NDEBUG
// Debug builds check the rule itself: a write of a shared set's data or memo
// file by a station that does not hold the header lock stops at once.
TEST_F(LockFailureTest, DebugBuildsStopAWriteOfASharedSetWithoutTheLock) {
  RecordFile& station = Station();
  ASSERT_EQ(Share(station), 0);
  ASSERT_EQ(Get(station, 1), 0);
  ASSERT_FALSE(station.fcb.header_locked);
  EXPECT_DEATH(WriteHeader(&station.fcb), "header lock");
  EXPECT_DEATH(ClearHeldBit(&station.fcb, 1), "header lock");
  RecordPrefix prefix = station.fcb.record_prefix;
  EXPECT_DEATH(WriteMemo(&station.fcb.memo, &prefix, false), "header lock");
  // Under the lock the same write goes through.
  ASSERT_EQ(RefreshHeader(&station.fcb, true), 0);
  EXPECT_EQ(WriteHeader(&station.fcb), 0);
  ReleaseHeaderLock(&station.fcb);
}
#endif

}  // namespace
}  // namespace taldo::files
