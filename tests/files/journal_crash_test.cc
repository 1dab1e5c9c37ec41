// The crash matrix: ADD, PUT of a key value, PUT of other fields and the
// memo, DELETE and BUILD, each cut short after every write and every sync in
// turn, under the fault-injecting file system.  After the cut the station is
// gone; either the process died (the files keep what was written) or the
// power went (unsynced writes are dropped, all or some of them).  The next
// station opens the set: every acknowledged update is there, one that was
// not is there whole or not at all, the keys hold exactly the live records,
// the deleted chain and every memo read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal_format.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/file_system.h"
#include "runtime/platform/open_file_table.h"
#include "tests/files/cases_like.h"
#include "tests/files/journal_test_set.h"
#include "tests/files/keys_agree.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/record_text.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using test_support::PutText;

namespace fs = std::filesystem;
using test_support::FaultFileSystem;
using test_support::FileOp;

void Fill(RecordFile& f, const std::string& case_no, int32_t date,
          const std::string& judge, const std::string& remark) {
  uint8_t* r = f.record();
  PutText(r, 12, case_no);
  PutText(r + 12, 15, "CAPTION " + case_no);
  PutText(r + 27, 10, judge);
  PutText(r + 37, 3, "OPN");
  core::PutU32(r + 40, static_cast<uint32_t>(date));
  PutText(r + 44, 3, "ABC");
  PutText(r + 47, 13, "A-" + case_no);
  PutText(r + 60, 2, "HR");
  PutText(f.memo().data(), 40, remark);
}

// Reads every live record and its memo; the deleted chain must count the
// deleted records.
Contents ReadContents(RecordFile& f) {
  Contents out;
  uint32_t deleted = 0;
  for (uint32_t n = 1; n <= f.fcb.record_count; ++n) {
    EXPECT_EQ(ReadRecord(&f.fcb, n), 0) << "record " << n;
    if (f.fcb.record_prefix.deleted()) {
      ++deleted;
      continue;
    }
    EXPECT_EQ(ReadMemo(&f.fcb.memo, f.fcb.record_prefix), 0) << "memo " << n;
    out[Text(f.record(), 12)] = {Text(f.record() + 27, 10),
                                 Text(f.fcb.memo.buffer.data(), 40)};
  }
  EXPECT_EQ(deleted, f.fcb.deleted_count);
  uint32_t chain = 0;
  for (uint32_t n = f.fcb.chain_head; n != 0 && chain <= deleted; ++chain) {
    EXPECT_EQ(ReadRecord(&f.fcb, n), 0);
    EXPECT_TRUE(f.fcb.record_prefix.deleted()) << "chain holds live " << n;
    n = f.fcb.record_prefix.link;
  }
  EXPECT_EQ(chain, deleted) << "deleted chain";
  return out;
}

enum class Ending { kProcessDied, kPowerLost, kPowerLostSomeKept };

class JournalCrashTest : public CasesFolderTest {
 protected:
  JournalCrashTest() : CasesFolderTest("journal_crash_test") {}

  void SetUp() override {
    CasesFolderTest::SetUp();
    if (HasFatalFailure()) return;
    std::string path;
    ASSERT_EQ(BuildFileName(decl_.name, &path), 0);
    {
      FileControlBlock fcb(&decl_);
      ASSERT_EQ(CreateFileSet(&fcb, path, CreateKeyFile).code, 0);
    }
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    for (int i = 0; i < 3; ++i) {
      const std::string no = "90-000" + std::to_string(i);
      Fill(f, no, 70000 + i, "JUDGE", "remark " + no);
      ASSERT_EQ(Add(f), 0);
      baseline_[no] = {"JUDGE", "remark " + no};
    }
    ASSERT_EQ(Close(f), 0);
    for (const auto& entry : fs::directory_iterator(".")) {
      std::ifstream in(entry.path(), std::ios::binary);
      saved_[entry.path().filename().string()] =
          std::string(std::istreambuf_iterator<char>(in), {});
    }
  }

  // Puts the files back as SetUp left them (overwriting, then cutting: see
  // FaultFileSystem's WriteImage).
  void Restore() {
    for (const auto& entry : fs::directory_iterator(".")) {
      if (saved_.count(entry.path().filename().string()) == 0) {
        fs::remove(entry.path());
      }
    }
    for (const auto& [name, bytes] : saved_) {
      {
        std::fstream out(name, std::ios::binary | std::ios::in | std::ios::out);
        if (!out) out.open(name, std::ios::binary | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      fs::resize_file(name, bytes.size());
    }
  }

  struct Operation {
    const char* what;
    bool exclusive;
    std::function<void(RecordFile&)> prepare;  // before the cut is armed
    std::function<int(RecordFile&)> run;
    Contents after;  // what the set holds when the update is done
  };

  std::vector<Operation> Operations() {
    Contents added = baseline_;
    added["91-0000"] = {"NEW", "remark new"};
    Contents rekeyed = baseline_;
    rekeyed.erase("90-0001");
    rekeyed["92-0001"] = {"JUDGE", "remark 90-0001"};
    Contents changed = baseline_;
    changed["90-0001"] = {"OTHER", "changed remark"};
    Contents deleted = baseline_;
    deleted.erase("90-0001");
    auto get2 = [](RecordFile& f) { ASSERT_EQ(Get(f, 2), 0); };
    return {
        {"ADD", false, [](RecordFile&) {},
         [](RecordFile& f) {
           Fill(f, "91-0000", 71000, "NEW", "remark new");
           return Add(f);
         },
         added},
        {"PUT of a key value", false, get2,
         [](RecordFile& f) {
           PutText(f.record(), 12, "92-0001");
           core::PutU32(f.record() + 40, 72000);
           return Put(f);
         },
         rekeyed},
        {"PUT of other fields and the memo", false, get2,
         [](RecordFile& f) {
           PutText(f.record() + 27, 10, "OTHER");
           PutText(f.memo().data(), 40, "changed remark");
           return Put(f);
         },
         changed},
        {"DELETE", false, get2, [](RecordFile& f) { return Delete(f); },
         deleted},
        {"BUILD", true, [](RecordFile&) {},
         [](RecordFile& f) { return Build(f); }, baseline_},
    };
  }

  // Runs `op` with the power (or the process) ending after the `n`th call
  // of `kind`, then opens the set as the next station and checks it.
  // Returns false once the operation ran to its end before the cut.
  bool Trial(const Operation& op, FileOp kind, int n, Ending ending) {
    Restore();
    FaultFileSystem faults;
    platform::ScopedFileSystem use(&faults);
    bool acknowledged = false;
    {
      RecordFile f(&decl_);
      EXPECT_EQ(op.exclusive ? Open(f) : Share(f), 0);
      op.prepare(f);
      faults.CutPowerAfter(kind, n);
      try {
        acknowledged = op.run(f) == 0;
      } catch (const Stopped&) {
      }
    }
    const bool cut = faults.PowerCut();
    if (ending == Ending::kPowerLost) faults.LosePower();
    if (ending == Ending::kPowerLostSomeKept) faults.LosePower(n);
    faults.Heal();

    RecordFile next(&decl_);
    EXPECT_EQ(Share(next), 0);
    if (!next.is_open()) return false;
    uint32_t live = 0;
    ExpectKeysAgree(next, &live);
    const Contents found = ReadContents(next);
    EXPECT_EQ(live, found.size());
    if (acknowledged) {
      EXPECT_EQ(found, op.after) << "an acknowledged update is missing";
    } else {
      EXPECT_TRUE(found == op.after || found == baseline_)
          << "an update is half there";
    }
    EXPECT_EQ(Close(next), 0);
    return cut;
  }

  // A station that dies right after its journal sync while adding case
  // 91-0000: the ADD is committed, nothing of it is in place.
  void DieAfterTheJournalSync(platform::OpenFileTable* files) {
    FaultFileSystem faults;
    platform::ScopedFileSystem use(&faults);
    RecordFile writer(&decl_, files);
    ASSERT_EQ(Share(writer), 0);
    faults.CutPowerAfter(FileOp::kSync, 1);
    Fill(writer, "91-0000", 71000, "NEW", "remark new");
    EXPECT_THROW(Add(writer), Stopped);
  }

  // True when another station can take the header lock now.
  bool HeaderLockFree() {
    platform::DosFile other;
    if (!platform::DosOpen("CASES.DAT", platform::kModeShared, &other).ok()) {
      return false;
    }
    const bool free = platform::DosLockByte(other, 0).ok();
    platform::DosClose(&other);
    return free;
  }

  // The bytes of the data, memo and key files (not the journal).

  Contents baseline_;
  std::map<std::string, std::string> saved_;
};

TEST_F(JournalCrashTest, EveryCutLeavesEachUpdateWholeOrAbsent) {
  const std::pair<FileOp, const char*> kinds[] = {
      {FileOp::kWrite, "write"},
      {FileOp::kSync, "sync"},
      {FileOp::kRename, "rename"},
      {FileOp::kSyncFolder, "folder sync"},
  };
  const std::pair<Ending, const char*> endings[] = {
      {Ending::kProcessDied, "the process died"},
      {Ending::kPowerLost, "the power went"},
      {Ending::kPowerLostSomeKept, "the power went, some writes kept"},
  };
  int trials = 0;
  for (const Operation& op : Operations()) {
    for (const auto& [kind, kind_name] : kinds) {
      for (const auto& [ending, ending_name] : endings) {
        for (int n = 1; n < 200; ++n) {
          SCOPED_TRACE(std::string(op.what) + ", cut after " + kind_name + " " +
                       std::to_string(n) + ", " + ending_name);
          ++trials;
          if (!Trial(op, kind, n, ending)) break;
          if (HasFailure()) return;
        }
      }
    }
  }
  // Every operation wrote and synced something.
  EXPECT_GT(trials, 100);
}

// A write or sync that fails at any step stops the statement with the DOS
// error, naming a file of the set or the journal, and frees the header lock;
// the next station finds the update whole or absent and can add at once.
TEST_F(JournalCrashTest, AFailingWriteOrSyncStopsCleanlyAtEveryStep) {
  const platform::DosError disk_full{platform::kDosUnknownError,
                                     platform::kDosExtendedDiskFull};
  for (const Operation& op : Operations()) {
    if (op.exclusive) continue;
    for (FileOp kind : {FileOp::kWrite, FileOp::kSync}) {
      for (int n = 1; n < 100; ++n) {
        SCOPED_TRACE(std::string(op.what) + ", failure at " +
                     (kind == FileOp::kWrite ? "write " : "sync ") +
                     std::to_string(n));
        Restore();
        FaultFileSystem faults;
        platform::ScopedFileSystem use(&faults);
        std::optional<Stopped> stopped;
        {
          RecordFile f(&decl_);
          ASSERT_EQ(Share(f), 0);
          op.prepare(f);
          faults.FailNth(kind, n, disk_full);
          try {
            EXPECT_EQ(op.run(f), 0);
          } catch (const Stopped& stop) {
            stopped = stop;
          }
          EXPECT_TRUE(HeaderLockFree());
        }
        faults.Heal();
        if (stopped) {
          EXPECT_EQ(stopped->code, platform::kDosUnknownError);
          EXPECT_TRUE(stopped->line.find("CASES.") != std::string::npos)
              << stopped->line;
        }
        RecordFile next(&decl_);
        ASSERT_EQ(Share(next), 0);
        ExpectKeysAgree(next);
        const Contents found = ReadContents(next);
        EXPECT_TRUE(found == op.after || found == baseline_);
        Fill(next, "93-0000", 73000, "LATER", "later");
        EXPECT_EQ(Add(next), 0);
        ExpectKeysAgree(next);
        EXPECT_EQ(Close(next), 0);
        if (HasFailure() || !stopped) break;
      }
    }
  }
}

// On a full disk an update that needs room stops before anything is
// written, with a report that names the disk full and the file; once room
// is made the same station goes on without a rebuild.
TEST_F(JournalCrashTest, AFullDiskChangesNothingAndWorkGoesOnAfterwards) {
  Restore();
  FaultFileSystem faults;
  platform::ScopedFileSystem use(&faults);
  std::string report;
  core::SetFatalHandler([&report](const core::FatalReport& r) {
    report = r.text;
    throw Stopped{r.code, r.statement_line};
  });
  {
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    const std::map<std::string, std::string> before = SetFilesButJournal();
    faults.SetDiskFull(true);
    Fill(f, "91-0000", 71000, "NEW", "remark new");
    std::optional<Stopped> stopped;
    try {
      Add(f);
    } catch (const Stopped& stop) {
      stopped = stop;
    }
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopped->line.find("CASES.") != std::string::npos)
        << stopped->line;
    EXPECT_NE(report.find("DISK FULL"), std::string::npos) << report;
    EXPECT_EQ(SetFilesButJournal(), before);
    EXPECT_TRUE(HeaderLockFree());
  }
  faults.SetDiskFull(false);
  RecordFile f(&decl_);
  ASSERT_EQ(Share(f), 0);
  Fill(f, "91-0000", 71000, "NEW", "remark new");
  EXPECT_EQ(Add(f), 0);
  Contents want = baseline_;
  want["91-0000"] = {"NEW", "remark new"};
  ExpectKeysAgree(f);
  EXPECT_EQ(ReadContents(f), want);
  EXPECT_EQ(Close(f), 0);
}

// A station that dies after its journal sync, before any write in place: a
// station that has the set open sees the update at its next statement, and
// a record another station holds stays held.
TEST_F(JournalCrashTest, TheNextStatementFinishesWhatADeadWriterCommitted) {
  Restore();
  platform::OpenFileTable reader_files, holder_files, writer_files;
  RecordFile reader(&decl_, &reader_files);
  ASSERT_EQ(Share(reader), 0);
  RecordFile holder(&decl_, &holder_files);
  ASSERT_EQ(Share(holder), 0);
  ASSERT_EQ(Hold(holder), 0);
  ASSERT_EQ(Get(holder, 3), 0);
  DieAfterTheJournalSync(&writer_files);
  EXPECT_EQ(reader.fcb.record_count, 3u);
  // Nothing of the ADD is in place yet; the reader's GET finds it.
  ASSERT_EQ(Get(reader, 4), 0);
  EXPECT_EQ(Text(reader.record(), 12), "91-0000");
  Contents want = baseline_;
  want["91-0000"] = {"NEW", "remark new"};
  ExpectKeysAgree(reader);
  EXPECT_EQ(ReadContents(reader), want);
  uint8_t status = 0;
  ASSERT_EQ(ReadStatus(&reader.fcb, 3, &status), 0);
  EXPECT_TRUE(status & kStatusHeld) << "the holder's claim was replayed away";
  EXPECT_EQ(Close(holder), 0);
  EXPECT_EQ(Close(reader), 0);
}

// A damaged journal state is read past: the header still tells which
// entries count, and they are replayed.  With the header damaged as well the
// journal holds nothing to trust and starts again; the set opens as its
// files are.
TEST_F(JournalCrashTest, ADamagedJournalStateOrHeaderStillOpens) {
  Contents added = baseline_;
  added["91-0000"] = {"NEW", "remark new"};
  for (bool header_too : {false, true}) {
    SCOPED_TRACE(header_too ? "state and header damaged" : "state damaged");
    Restore();
    DieAfterTheJournalSync(&platform::ProcessOpenFiles());
    {
      std::fstream journal("CASES.JNL",
                           std::ios::binary | std::ios::in | std::ios::out);
      const std::string zeros(kJournalStateSize, '\0');
      journal.seekp(kJournalStateOffset);
      journal.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      if (header_too) {
        journal.seekp(0);
        journal.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      }
    }
    RecordFile next(&decl_);
    ASSERT_EQ(Share(next), 0);
    ExpectKeysAgree(next);
    EXPECT_EQ(ReadContents(next), header_too ? baseline_ : added);
    Fill(next, "93-0000", 73000, "LATER", "later");
    EXPECT_EQ(Add(next), 0);
    EXPECT_EQ(Close(next), 0);
  }
}

// A set made again under the same name does not take the old set's journal:
// its committed entries belong to files that are gone.
TEST_F(JournalCrashTest, ANewSetLeavesAnOldJournalAlone) {
  Restore();
  DieAfterTheJournalSync(&platform::ProcessOpenFiles());
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().filename() != "CASES.JNL") fs::remove(entry.path());
  }
  {
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, "CASES.DAT", CreateKeyFile).code, 0);
  }
  RecordFile next(&decl_);
  ASSERT_EQ(Share(next), 0);
  EXPECT_EQ(next.fcb.record_count, 0u);
  ExpectKeysAgree(next);
  EXPECT_EQ(Close(next), 0);
}

// A link planted under the journal's name, dangling or not, is neither
// followed nor taken for a folder where no journal can be made: the open is
// refused (access denied), as for a link among the key files, without a
// stop, and the file is left closed.
TEST_F(JournalCrashTest, ALinkPlantedAsTheJournalIsRefusedWithoutAStop) {
  Restore();
  std::ofstream("TARGET.JNL") << "kept";
  for (const char* target : {"ELSEWHERE.JNL", "TARGET.JNL"}) {
    SCOPED_TRACE(target);
    fs::remove("CASES.JNL");
    fs::create_symlink(target, "CASES.JNL");
    RecordFile f(&decl_);
    try {
      EXPECT_EQ(Share(f), platform::kDosAccessDenied);
    } catch (const Stopped& stop) {
      ADD_FAILURE() << "stopped: " << stop.line;
    }
    EXPECT_FALSE(f.fcb.is_open());
  }
  EXPECT_FALSE(fs::exists("ELSEWHERE.JNL"));
  std::ifstream kept("TARGET.JNL");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

// Creation and the first updates of a new set, cut short after every call in
// turn.  A station starts as the program does (SHARE; a missing set is
// created and shared), adds three cases and stays open.  Whatever the cut
// leaves, the next start opens the set or, when none was made, makes one;
// every acknowledged case is there and the keys agree with the records.
class CreationCrashTest : public CasesFolderTest {
 protected:
  CreationCrashTest() : CasesFolderTest("creation_crash_test") {}


  static void EmptyFolder() {
    for (const auto& entry : fs::directory_iterator(".")) {
      fs::remove_all(entry.path());
    }
  }

  // SHARE, creating the set when it is missing, as the program's start
  // does; throws Stopped as the program would stop.  Returns SHARE's final
  // code.
  int Start(RecordFile& f) {
    int code = Share(f);
    if (code != platform::kDosFileNotFound) return code;
    code = CreateIfMissing(f);
    if (code != 0) return code;
    return Share(f);
  }

  static std::string CaseNo(int i) { return "95-000" + std::to_string(i); }

  // Runs the start and the adds with the end after the `n`th call of
  // `kind`; false once everything ran before the cut.
  bool Trial(FileOp kind, int n, Ending ending) {
    EmptyFolder();
    FaultFileSystem faults;
    platform::ScopedFileSystem use(&faults);
    int acknowledged = 0;
    faults.CutPowerAfter(kind, n);
    try {
      RecordFile f(&decl_);
      if (Start(f) == 0) {
        for (int i = 0; i < kAdds; ++i) {
          Fill(f, CaseNo(i), 75000 + i, "JUDGE", "remark " + CaseNo(i));
          if (Add(f) != 0) break;
          ++acknowledged;
        }
      }
    } catch (const Stopped&) {
    }
    const bool cut = faults.PowerCut();
    if (ending == Ending::kPowerLost) faults.LosePower();
    if (ending == Ending::kPowerLostSomeKept) faults.LosePower(n);
    faults.Heal();

    RecordFile next(&decl_);
    try {
      EXPECT_EQ(Start(next), 0) << acknowledged << " case(s) acknowledged";
    } catch (const Stopped& stop) {
      ADD_FAILURE() << "the next start stopped with " << stop.code << " "
                    << stop.line;
    }
    if (!next.is_open()) return false;
    uint32_t live = 0;
    ExpectKeysAgree(next, &live);
    const Contents found = ReadContents(next);
    EXPECT_EQ(live, found.size());
    // The cases found are the first ones added, the acknowledged among them.
    EXPECT_GE(found.size(), static_cast<size_t>(acknowledged))
        << "an acknowledged case is missing";
    Contents want;
    for (size_t i = 0; i < found.size(); ++i) {
      const std::string no = CaseNo(static_cast<int>(i));
      want[no] = {"JUDGE", "remark " + no};
    }
    EXPECT_EQ(found, want);
    EXPECT_EQ(Close(next), 0);
    return cut;
  }

  static constexpr int kAdds = 3;
};

TEST_F(CreationCrashTest, EveryCutInCreationOrTheFirstAddsLeavesASetThatOpens) {
  const std::pair<FileOp, const char*> kinds[] = {
      {FileOp::kCreate, "create"},
      {FileOp::kWrite, "write"},
      {FileOp::kSync, "sync"},
      {FileOp::kRename, "rename"},
      {FileOp::kSyncFolder, "folder sync"},
      {FileOp::kRemove, "remove"},
  };
  const std::pair<Ending, const char*> endings[] = {
      {Ending::kProcessDied, "the process died"},
      {Ending::kPowerLost, "the power went"},
      {Ending::kPowerLostSomeKept, "the power went, some writes kept"},
  };
  int trials = 0;
  for (const auto& [kind, kind_name] : kinds) {
    for (const auto& [ending, ending_name] : endings) {
      for (int n = 1; n < 300; ++n) {
        SCOPED_TRACE(std::string("cut after ") + kind_name + " " +
                     std::to_string(n) + ", " + ending_name);
        ++trials;
        if (!Trial(kind, n, ending)) break;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(trials, 50);
}

}  // namespace
}  // namespace taldo::files
