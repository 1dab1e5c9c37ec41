// The journal when stations work on other machines than the one that wrote:
// a folder whose file system gives no cache id (a network folder) has its
// in-place writes synced by the writer, so the other machines' stations
// replay nothing but a dead writer's update; and a replay of updates already
// written in place leaves the holds of live stations alone.
#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal_format.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/file_system.h"
#include "runtime/platform/open_file_table.h"
#include "runtime/platform/posix_file_system.h"
#include "tests/files/cases_like.h"
#include "tests/files/journal_test_set.h"
#include "tests/files/keys_agree.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

namespace fs = std::filesystem;
using test_support::FaultFileSystem;
using test_support::FileOp;
using test_support::PutText;

void Fill(RecordFile& f, const std::string& case_no, const std::string& judge) {
  uint8_t* r = f.record();
  PutText(r, 12, case_no);
  PutText(r + 12, 15, "CAPTION " + case_no);
  PutText(r + 27, 10, judge);
  PutText(r + 37, 3, "OPN");
  core::PutU32(r + 40, 70000);
  PutText(r + 44, 3, "ABC");
  PutText(r + 47, 13, "A-" + case_no);
  PutText(r + 60, 2, "HR");
  PutText(f.memo().data(), 40, "remark " + case_no);
}

// Case number -> judge and memo of every live record.
Contents ReadContents(RecordFile& f) {
  Contents out;
  for (uint32_t n = 1; n <= f.fcb.record_count; ++n) {
    EXPECT_EQ(ReadRecord(&f.fcb, n), 0) << "record " << n;
    if (f.fcb.record_prefix.deleted()) continue;
    EXPECT_EQ(ReadMemo(&f.fcb.memo, f.fcb.record_prefix), 0) << "memo " << n;
    out[Text(f.record(), 12)] = {Text(f.record() + 27, 10),
                                 Text(f.fcb.memo.buffer.data(), 40)};
  }
  return out;
}

bool IsHeld(RecordFile& f, uint32_t number) {
  uint8_t status = 0;
  EXPECT_EQ(ReadStatus(&f.fcb, number, &status), 0);
  return status & kStatusHeld;
}

class JournalNetworkTest : public CasesFolderTest {
 protected:
  JournalNetworkTest() : CasesFolderTest("journal_network_test") {}

  void SetUp() override {
    CasesFolderTest::SetUp();
    if (HasFatalFailure()) return;
    MakeSet();
  }

  // Makes the set (again) with three cases and no journal entries.
  void MakeSet() {
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    {
      FileControlBlock fcb(&decl_);
      ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
    }
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    for (int i = 1; i <= 3; ++i) {
      const std::string no = "90-000" + std::to_string(i);
      Fill(f, no, "JUDGE");
      ASSERT_EQ(Add(f), 0);
      baseline_[no] = {"JUDGE", "remark " + no};
    }
    ASSERT_EQ(Close(f), 0);
  }

  Contents baseline_;
};

// After each update of a network writer every file of the set is on disk as
// it reads back, with no checkpoint: a power loss right after the update
// returns keeps it.
TEST_F(JournalNetworkTest, ANetworkWritersUpdatesAreOnDiskWhenTheyReturn) {
  FaultFileSystem faults;
  platform::ScopedFileSystem use(&faults);
  faults.SetCacheId("");
  Contents want = baseline_;
  {
    RecordFile writer(&decl_);
    ASSERT_EQ(Share(writer), 0);
    const struct {
      const char* what;
      std::function<int()> run;
    } steps[] = {
        {"ADD",
         [&] {
           Fill(writer, "91-0000", "NEW");
           want["91-0000"] = {"NEW", "remark 91-0000"};
           return Add(writer);
         }},
        {"PUT of a field and the memo",
         [&] {
           EXPECT_EQ(Get(writer, 2), 0);
           PutText(writer.record() + 27, 10, "OTHER");
           PutText(writer.memo().data(), 40, "changed");
           want["90-0002"] = {"OTHER", "changed"};
           return Put(writer);
         }},
        {"DELETE",
         [&] {
           EXPECT_EQ(Get(writer, 1), 0);
           want.erase("90-0001");
           return Delete(writer);
         }},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_EQ(step.run(), 0);
      for (const auto& [name, bytes] : SetFilesButJournal()) {
        EXPECT_TRUE(faults.DurableImage(name) == bytes)
            << name << " not synced";
      }
    }
  }  // the station ends without CLOSE: no checkpoint
  faults.LosePower();
  faults.Heal();
  // The journal's mark that the last update was applied was not synced:
  // that one update is written again, the others are only on disk in place.
  RecordFile next(&decl_);
  ASSERT_EQ(Share(next), 0);
  ExpectKeysAgree(next);
  EXPECT_EQ(ReadContents(next), want);
  EXPECT_EQ(Close(next), 0);
}

// A station on another machine, or one that has a cache id for the same
// folder, reads a network writer's update at its next statement without
// replaying the journal or syncing anything.
TEST_F(JournalNetworkTest, OtherStationsDoNotReplayANetworkWritersUpdates) {
  for (const char* reader_id : {"", "server-boot"}) {
    SCOPED_TRACE(std::string("reader cache id \"") + reader_id + "\"");
    FaultFileSystem faults;
    platform::ScopedFileSystem use(&faults);
    platform::OpenFileTable writer_files, reader_files;
    RecordFile writer(&decl_, &writer_files);
    RecordFile reader(&decl_, &reader_files);
    ASSERT_EQ(Share(writer), 0);
    ASSERT_EQ(Share(reader), 0);
    for (int i = 0; i < 2; ++i) {
      faults.SetCacheId("");
      Fill(writer, "91-000" + std::to_string(i), "NEW");
      ASSERT_EQ(Add(writer), 0);
      faults.SetCacheId(reader_id);
      const int syncs = faults.Count(FileOp::kSync);
      ASSERT_EQ(Get(reader, 4 + i), 0);
      EXPECT_EQ(Text(reader.record(), 12), "91-000" + std::to_string(i));
      EXPECT_EQ(faults.Count(FileOp::kSync), syncs)
          << "the reader replayed and checkpointed";
    }
    EXPECT_EQ(Close(reader), 0);
    EXPECT_EQ(Close(writer), 0);
  }
}

// A network writer that dies after its journal sync, before its writes in
// place, is still finished by the next station, whether the process died or
// the power went.
TEST_F(JournalNetworkTest, ADeadNetworkWriterIsFinishedByTheNextStation) {
  for (bool power_lost : {false, true}) {
    SCOPED_TRACE(power_lost ? "the power went" : "the process died");
    FaultFileSystem faults;
    platform::ScopedFileSystem use(&faults);
    faults.SetCacheId("");
    {
      RecordFile writer(&decl_);
      ASSERT_EQ(Share(writer), 0);
      faults.CutPowerAfter(FileOp::kSync, 1);
      Fill(writer, "91-1000", "NEW");
      EXPECT_THROW(Add(writer), Stopped);
    }
    if (power_lost) faults.LosePower();
    faults.Heal();
    RecordFile next(&decl_);
    ASSERT_EQ(Share(next), 0);
    ASSERT_EQ(Get(next, 4), 0);
    EXPECT_EQ(Text(next.record(), 12), "91-1000");
    ExpectKeysAgree(next);
    // Gone again for the next round.
    EXPECT_EQ(Delete(next), 0);
    EXPECT_EQ(Close(next), 0);
  }
}

// The sync of the writes in place failing stops the update with its error,
// naming a file of the set; the update is committed and the next station
// finds it whole.
TEST_F(JournalNetworkTest, AFailedSyncInPlaceStopsButLosesNothing) {
  FaultFileSystem faults;
  platform::ScopedFileSystem use(&faults);
  faults.SetCacheId("");
  std::optional<Stopped> stopped;
  {
    RecordFile writer(&decl_);
    ASSERT_EQ(Share(writer), 0);
    // The first sync is the journal's, the second one of the files written.
    faults.FailNth(
        FileOp::kSync, 2,
        {platform::kDosUnknownError, platform::kDosExtendedDiskFull});
    Fill(writer, "91-2000", "NEW");
    try {
      Add(writer);
    } catch (const Stopped& stop) {
      stopped = stop;
    }
  }
  faults.Heal();
  ASSERT_TRUE(stopped.has_value()) << "the failed sync was not reported";
  EXPECT_EQ(stopped->code, platform::kDosUnknownError);
  EXPECT_NE(stopped->line.find("CASES."), std::string::npos) << stopped->line;
  faults.LosePower();
  faults.Heal();
  RecordFile next(&decl_);
  ASSERT_EQ(Share(next), 0);
  Contents want = baseline_;
  want["91-2000"] = {"NEW", "remark 91-2000"};
  ExpectKeysAgree(next);
  EXPECT_EQ(ReadContents(next), want);
  EXPECT_EQ(Close(next), 0);
}

// Station A (one machine) puts record 1, station C holds it; A then dies
// putting record 2, which it held, after its journal sync.  Station B on
// another machine replays the journal from its start: record 1 keeps A's
// change and stays held by C, so B cannot take it and C can still put it;
// record 2 gets A's unfinished update as it was written, hold released.  A
// damaged journal state, which does not say what was applied, ends the
// same: only the last entry can be a dead writer's.
TEST_F(JournalNetworkTest, AReplayFromTheStartKeepsOtherStationsHolds) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "journal state damaged" : "journal state sound");
    if (damaged) MakeSet();
    FaultFileSystem faults;
    platform::ScopedFileSystem use(&faults);
    platform::OpenFileTable a_files, b_files, c_files;
    auto a = std::make_unique<RecordFile>(&decl_, &a_files);
    RecordFile b(&decl_, &b_files);
    RecordFile c(&decl_, &c_files);
    faults.SetCacheId("machine-a");
    ASSERT_EQ(Share(*a), 0);
    ASSERT_EQ(Share(b), 0);
    ASSERT_EQ(Share(c), 0);

    ASSERT_EQ(Get(*a, 1), 0);
    PutText(a->record() + 27, 10, "FIRST");
    ASSERT_EQ(Put(*a), 0);
    ASSERT_EQ(Hold(c), 0);
    ASSERT_EQ(Get(c, 1), 0);
    ASSERT_EQ(Hold(*a), 0);
    ASSERT_EQ(Get(*a, 2), 0);
    PutText(a->record() + 27, 10, "SECOND");
    faults.CutPowerAfter(FileOp::kSync, 1);
    EXPECT_THROW(Put(*a), Stopped);
    a.reset();
    faults.Heal();
    if (damaged) {
      std::fstream journal("CASES.JNL",
                           std::ios::binary | std::ios::in | std::ios::out);
      const std::string zeros(kJournalStateSize, '\0');
      journal.seekp(kJournalStateOffset);
      journal.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }

    faults.SetCacheId("machine-b");
    ASSERT_EQ(Hold(b, 0), 0);
    EXPECT_EQ(Get(b, 1), kRecordAlreadyHeld) << "C's hold was replayed away";
    EXPECT_TRUE(IsHeld(b, 1));
    EXPECT_FALSE(IsHeld(b, 2));
    Contents want = baseline_;
    want["90-0001"].first = "FIRST";
    want["90-0002"].first = "SECOND";
    ExpectKeysAgree(b);
    EXPECT_EQ(ReadContents(b), want);

    faults.SetCacheId("machine-a");
    PutText(c.record() + 27, 10, "THIRD");
    EXPECT_EQ(Put(c), 0);
    EXPECT_FALSE(IsHeld(c, 1));
    EXPECT_EQ(Close(c), 0);
    EXPECT_EQ(Close(b), 0);
  }
}

// A station on the server's own disk leaves its writes in place unsynced,
// under the server's cache id; a network station's update after it syncs
// only the files it wrote.  When the server then loses power, both updates
// are there: nothing of the first one was left to the server's memory alone.
TEST_F(JournalNetworkTest, ALocalAndANetworkUpdateSurviveTheServerLosingPower) {
  FaultFileSystem faults;
  platform::ScopedFileSystem use(&faults);
  {
    platform::OpenFileTable local_files, network_files;
    RecordFile local(&decl_, &local_files);
    RecordFile network(&decl_, &network_files);
    faults.SetCacheId("server");
    ASSERT_EQ(Share(local), 0);
    ASSERT_EQ(Share(network), 0);
    ASSERT_EQ(Get(local, 1), 0);
    PutText(local.record(), 12, "92-0001");  // the key files change
    ASSERT_EQ(Put(local), 0);
    faults.SetCacheId("");
    ASSERT_EQ(Get(network, 2), 0);
    PutText(network.memo().data(), 40, "changed on a client");
    ASSERT_EQ(Put(network), 0);
  }  // both end without CLOSE
  faults.LosePower();
  faults.Heal();
  RecordFile next(&decl_);
  ASSERT_EQ(Share(next), 0);
  Contents want = baseline_;
  want["92-0001"] = want["90-0001"];
  want.erase("90-0001");
  want["90-0002"].second = "changed on a client";
  ExpectKeysAgree(next);
  EXPECT_EQ(ReadContents(next), want);
  EXPECT_EQ(Close(next), 0);
}

// Files on network and user-space file systems have no cache id; a local
// file has the machine's.
TEST(CacheIdTest, IsEmptyOnlyForNetworkFileSystems) {
  const struct {
    int64_t type;
    bool network;
  } types[] = {
      {0x6969, true},                            // NFS
      {0x65735546, true},                        // FUSE
      {static_cast<int32_t>(0xFF534D42), true},  // CIFS, f_type sign-extended
      {0xFE534D42, true},                        // SMB2
      {0xEF53, false},                           // ext4
      {0x58465342, false},                       // XFS
      {0x01021994, false},                       // tmpfs
  };
  for (const auto& t : types) {
    EXPECT_EQ(platform::IsNetworkFileSystem(t.type), t.network) << t.type;
  }
  test_support::TempFolder folder("cache_id_test");
  ASSERT_TRUE(folder.ok());
  platform::PosixFileSystem posix;
  platform::DosFile file;
  ASSERT_TRUE(posix.Create(folder.path() + "/LOCAL.DAT", &file).ok());
  const std::string id = posix.CacheId(file);
  posix.Close(&file);
  struct statfs about;
  ASSERT_EQ(statfs(folder.path().c_str(), &about), 0);
  if (platform::IsNetworkFileSystem(about.f_type)) {
    GTEST_SKIP() << "the temporary folder is on a network file system";
  }
  std::ifstream boot("/proc/sys/kernel/random/boot_id");
  std::string boot_id;
  std::getline(boot, boot_id);
  EXPECT_EQ(id, boot_id);
  EXPECT_EQ(posix.CacheId(file), "") << "a closed handle";
}

}  // namespace
}  // namespace taldo::files
