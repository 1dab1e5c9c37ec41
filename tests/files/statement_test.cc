// The file statements on a case-file declaration, with real files in a
// temporary folder; two stations are two RecordFiles with their own tables
// of open files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/error.h"
#include "runtime/core/fatal.h"
#include "runtime/core/text_table.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_check.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "tests/files/cases_like.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

// Indexes into the declaration's keys, used with f.key(), f.keys and ExpectedOrder.
constexpr int kCaseNo = 0, kCaption = 1, kDate = 2, kAtty = 3, kAcct = 4;

// One record's values as Fill lays them out; remarks go to the memo, not the record.
struct Case {
  std::string case_no, caption;
  int32_t date;
  std::string atty, acct, remarks;
};

// Fields outside Case get fixed text, so records differ only in Case's values: case number at 0,
// caption at 12, date at 40, attorney at 44, account at 47, and the remarks in the first 40 memo
// bytes.
void Fill(RecordFile& f, const Case& c) {
  uint8_t* r = f.record();
  PutText(r, 0, 12, c.case_no);
  PutText(r, 12, 15, c.caption);
  PutText(r, 27, 10, "JUDGE");
  PutText(r, 37, 3, "OPN");
  core::PutU32(r + 40, static_cast<uint32_t>(c.date));
  PutText(r, 44, 3, c.atty);
  PutText(r, 47, 13, c.acct);
  PutText(r, 60, 2, "HR");
  PutText(f.memo().data(), 0, 40, c.remarks);
}

// Trims trailing blanks; an all-blank number gives "", as find_last_not_of returns npos and npos +
// 1 wraps to 0.
std::string CaseNo(RecordFile& f) {
  std::string s(reinterpret_cast<const char*>(f.record()), 12);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Thrown by the fatal handler set in SetUp, so a test can catch a stop and check its code.
struct Stopped {
  int code;
  std::string line;
};

class StatementTest : public ::testing::Test {
 protected:
  // The fixed time makes stamps and waits depend only on the ticks a test advances.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow({2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    core::SetFatalHandler([](const core::FatalReport& report) {
      throw Stopped{report.code, report.statement_line};
    });
  }
  // Stations are closed first, while the fake clock and handler are still in place; the text
  // table, handler, clock, abandon interval and wait hooks are then reset.
  void TearDown() override {
    stations_.clear();
    core::ResetTextTable();
    core::SetFatalHandler({});
    platform::SetClock(nullptr);
    SetAbandonInterval(0);
    SetWaitHooks({});
  }

  // Later tests call this again to replace files they removed or patched.
  void CreateSet(const FileDeclaration& decl) {
    std::string path;
    ASSERT_EQ(BuildFileName(decl.name, &path), 0);
    FileControlBlock fcb(&decl);
    CreateResult result = CreateFileSet(&fcb, path, CreateKeyFile);
    ASSERT_EQ(result.code, 0) << result.name;
  }

  // A station: its own table of open files and its file.
  RecordFile& Station(const FileDeclaration& decl) {
    // A new table per station keeps stations from seeing each other's open files; stations_ is
    // declared after tables_, so it is destroyed first and no RecordFile outlives its table.
    tables_.push_back(std::make_unique<platform::OpenFileTable>());
    stations_.push_back(
        std::make_unique<RecordFile>(&decl, tables_.back().get()));
    return *stations_.back();
  }

  void AddAll(RecordFile& f, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      Fill(f, c);
      ASSERT_EQ(Add(f), 0) << c.case_no;
    }
  }

  // Record numbers of the live records in `key`'s order.
  std::vector<uint32_t> ExpectedOrder(RecordFile& f, int key) {
    // Works the order out from the records alone: live records sorted by their built key and then
    // record number, so equal values such as 88-0001 in records 2 and 4 come in record order.
    const KeyDeclaration& k = f.declaration().keys[key];
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> entries;
    for (uint32_t n = 1; n <= f.fcb.record_count; ++n) {
      if (ReadRecord(&f.fcb, n) != 0 || f.fcb.record_prefix.deleted()) continue;
      // Blank keys are left out unless the key enters blanks.
      if (!k.blanks_entered() && IsBlankKey(k, f.record())) continue;
      entries.push_back({BuildKey(k, f.record()), n});
    }
    std::sort(entries.begin(), entries.end());
    std::vector<uint32_t> out;
    for (auto& e : entries) out.push_back(e.second);
    return out;
  }

  // Every key tree is sound and holds exactly the live records' entries.
  void ExpectKeysAgree(RecordFile& f) {
    // Each tree is reloaded before the check, and the pointers in its leaf entries must equal the
    // order worked out from the records.
    for (int i = 0; i < f.key_count(); ++i) {
      KeyTree& tree = f.keys[i]->tree();
      ASSERT_EQ(tree.Refresh(), 0);
      std::vector<KeyEntry> leaf;
      KeyCheckResult check = CheckKeyTree(&tree, &leaf);
      EXPECT_TRUE(check.ok()) << "key " << i << "\n" << check.Describe();
      std::vector<uint32_t> got;
      for (const KeyEntry& e : leaf) got.push_back(e.pointer());
      EXPECT_EQ(got, ExpectedOrder(f, i)) << "key " << i;
    }
  }

  test_support::TempFolder folder_{"statement_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  platform::FakeClock clock_;
  std::vector<std::unique_ptr<platform::OpenFileTable>> tables_;
  std::vector<std::unique_ptr<RecordFile>> stations_;
};

// Records 2 and 4 share the case number 88-0001 and records 1 and 6 the date 70000; record 3 has a
// blank attorney, records 2 and 6 a blank account, records 2 and 4 blank remarks.
const std::vector<Case> kCases = {
    {"89-1003", "SMITH V JONES", 70000, "ABC", "A-100", "first"},
    {"88-0001", "ADAMS V STATE", 69000, "XYZ", "", ""},
    {"90-0077", "baker v baker", 71000, "", "B-7", "third remark"},
    {"88-0001", "ADAMS V STATE", 69500, "ABC", "A-101", ""},
    {"91-4000", "ZED V ZED", 68000, "MNO", "Z-9", "last"},
    {"87-5555", "CRANE V LOW", 70000, "XYZ", "", "x"},
};

TEST_F(StatementTest, SetNextAndPreviousFollowEveryKeyOrder) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  // For every key, running forward to the end and backward to the start must both give
  // ExpectedOrder.
  for (int key : {kCaseNo, kCaption, kDate, kAtty, kAcct}) {
    const std::vector<uint32_t> expected = ExpectedOrder(f, key);
    std::vector<uint32_t> forward, backward;
    ASSERT_EQ(Set(f.key(key)), 0);
    while (Next(f) == 0) forward.push_back(Pointer(f));
    // Running off the end leaves the error code kRecordNotAvailable and sets Eof.
    EXPECT_EQ(core::ErrorCode(), kRecordNotAvailable);
    EXPECT_EQ(Eof(f), 1);
    ASSERT_EQ(Set(f.key(key)), 0);
    while (Previous(f) == 0) backward.push_back(Pointer(f));
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, expected) << "key " << key;
    EXPECT_EQ(backward, expected) << "key " << key;
  }
  // Record order, with a deleted record skipped both ways.
  ASSERT_EQ(Get(f, 3), 0);
  ASSERT_EQ(Delete(f), 0);
  std::vector<uint32_t> records;
  ASSERT_EQ(Set(f), 0);
  while (Next(f) == 0) records.push_back(Pointer(f));
  EXPECT_EQ(records, (std::vector<uint32_t>{1, 2, 4, 5, 6}));
  ExpectKeysAgree(f);
}

TEST_F(StatementTest, SetToValuePositionsNextAndPreviousAroundIt) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  // Case numbers in order: 87-5555(6) 88-0001(2) 88-0001(4) 89-1003(1)
  // 90-0077(3) 91-4000(5).
  struct Probe {
    std::string case_no;
    int32_t date;
    uint32_t next, previous;
  };
  // "88-5" falls between 88-0001 and 89-1003, so NEXT gives 1 and PREVIOUS 4; an exact 88-0001
  // with 69000 gives its first entry, record 2, both ways; "00" lies before every entry and "99"
  // after, so one direction finds nothing (0).
  for (const Probe& p : std::vector<Probe>{{"88-5", 0, 1, 4},
                                           {"88-0001", 69000, 2, 2},
                                           {"00", 0, 6, 0},
                                           {"99", 0, 0, 5}}) {
    // The record is filled again before each SET because every read overwrites it.
    Fill(f, {p.case_no, "", p.date, "", "", ""});
    ASSERT_EQ(Set(f.key(kCaseNo), f.key(kCaseNo)), 0);
    EXPECT_EQ(Next(f) == 0 ? Pointer(f) : 0u, p.next) << p.case_no;
    Fill(f, {p.case_no, "", p.date, "", "", ""});
    ASSERT_EQ(Set(f.key(kCaseNo), f.key(kCaseNo)), 0);
    EXPECT_EQ(Previous(f) == 0 ? Pointer(f) : 0u, p.previous) << p.case_no;
  }
  // Value and record number of an existing entry: exactly that record.
  Fill(f, kCases[3]);
  // The record number picks record 4 out of the two 88-0001 entries.
  ASSERT_EQ(Set(f.key(kCaseNo), f.key(kCaseNo), 4), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 4u);
  Fill(f, kCases[3]);
  ASSERT_EQ(Set(f.key(kCaseNo), f.key(kCaseNo), 4), 0);
  ASSERT_EQ(Previous(f), 0);
  EXPECT_EQ(Pointer(f), 4u);
}

TEST_F(StatementTest, EndsOfASequence) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Open(f), 0);
  AddAll(f, kCases);
  ASSERT_EQ(Set(f.key(kDate)), 0);
  int read = 0;
  while (Next(f) == 0) {
    ++read;
    // Eof is already 1 once the sixth and last record is read, not only after a failed NEXT.
    EXPECT_EQ(Eof(f), read == 6 ? 1 : 0) << read;
  }
  EXPECT_EQ(read, 6);
  const uint32_t last = ExpectedOrder(f, kDate).back();
  ASSERT_EQ(Previous(f), 0);  // after 33 PREVIOUS reads the last again
  EXPECT_EQ(Pointer(f), last);
  // SKIP(-1) after PREVIOUS read the last record, then NEXT reads it again.
  ASSERT_EQ(Set(f), 0);
  ASSERT_EQ(Previous(f), 0);
  EXPECT_EQ(Pointer(f), 6u);
  ASSERT_EQ(Skip(f, -1), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 6u);
  // SET by ordinal.
  ASSERT_EQ(Set(f.key(kCaseNo), 3u), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 4u);
  EXPECT_EQ(Pointer(f.key(kCaseNo)), 3u);
  // A SKIP in key order moves without reading.
  ASSERT_EQ(Set(f.key(kCaseNo)), 0);
  // Skipping 2 from the start passes records 6 and 2 without reading them, so NEXT reads the third
  // entry.
  ASSERT_EQ(Skip(f, 2), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 4u);
}

TEST_F(StatementTest, GetByRecordKeyValueAndOrdinal) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  ASSERT_EQ(Get(f, 3), 0);
  EXPECT_EQ(CaseNo(f), "90-0077");
  EXPECT_EQ(std::string(f.memo().begin(), f.memo().begin() + 12),
            "third remark");
  Fill(f, kCases[4]);
  // kCases[4]'s number 91-4000 belongs to record 5.
  ASSERT_EQ(Get(f, f.key(kCaseNo)), 0);
  EXPECT_EQ(Pointer(f), 5u);
  ASSERT_EQ(Get(f.key(kDate), 1), 0);
  EXPECT_EQ(Pointer(f), 5u);  // the earliest date
  // 0 and 7 lie outside records 1 to 6; a failed Get also sets Pointer to 0.
  for (uint32_t n : {0u, 7u}) {
    EXPECT_EQ(Get(f, n), kRecordNotFound) << n;
    EXPECT_EQ(Pointer(f), 0u) << n;
  }
  Fill(f, {"89-1003", "", 1, "", "", ""});  // no exact match
  EXPECT_EQ(Get(f, f.key(kCaseNo)), kRecordNotFound);
  // There are only six date entries, so ordinal 7 finds nothing.
  EXPECT_EQ(Get(f.key(kDate), 7), kRecordNotFound);
  EXPECT_EQ(Put(f), kRecordNotAvailable);  // no record after a failed read
}

TEST_F(StatementTest, AddWithExistingUniqueValueReturns40AndWritesNothing) {
  const FileDeclaration decl = CasesLike(0x20);
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, {kCases[0], kCases[1]});
  // The size is taken so that the refused Add can be shown to write nothing.
  const auto size = std::filesystem::file_size("CASES.DAT");
  Fill(f, kCases[0]);
  EXPECT_EQ(Add(f), kDuplicateKey);
  EXPECT_EQ(core::ErrorCode(), kDuplicateKey);
  EXPECT_EQ(std::filesystem::file_size("CASES.DAT"), size);
  // PUT that would make a duplicate also writes nothing.
  ASSERT_EQ(Get(f, 2), 0);
  Fill(f, kCases[0]);
  EXPECT_EQ(Put(f), kDuplicateKey);
  ASSERT_EQ(Get(f, 2), 0);
  EXPECT_EQ(CaseNo(f), "88-0001");
  ExpectKeysAgree(f);
}

TEST_F(StatementTest, PutChangingAKeyMovesItsEntryAndRenewsTheStamp) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  ASSERT_EQ(Get(f, 5), 0);
  ChangeStamp before = f.fcb.stamp;
  PutText(f.record(), 27, 10, "OTHER");  // not a key field
  ASSERT_EQ(Put(f), 0);
  // A change to a non-key field keeps the stamp; the change of key fields below renews it.
  EXPECT_EQ(f.fcb.stamp, before);
  Fill(f, {"00-0001", "ZED V ZED", 68000, "MNO", "Z-9", "changed"});
  ASSERT_EQ(Put(f), 0);
  EXPECT_NE(f.fcb.stamp, before);
  ASSERT_EQ(Set(f.key(kCaseNo)), 0);
  ASSERT_EQ(Next(f), 0);
  // 00-0001 now sorts first, so the first NEXT in case order is record 5.
  EXPECT_EQ(Pointer(f), 5u);
  EXPECT_EQ(std::string(f.memo().begin(), f.memo().begin() + 7), "changed");
  ExpectKeysAgree(f);
}

TEST_F(StatementTest, DeleteFreesTheMemoForTheNextAdd) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  const auto memo_size = std::filesystem::file_size("CASES.MEM");
  ASSERT_EQ(Get(f, 6), 0);  // the highest live record
  ASSERT_EQ(Delete(f), 0);
  // Deleting record 6 makes 5 the highest live record.
  EXPECT_EQ(f.fcb.highest_live, 5u);
  EXPECT_EQ(Delete(f), kRecordNotAvailable);  // no current record now
  Fill(f, {"92-0001", "NEW V OLD", 72000, "ABC", "N-1", "reused"});
  ASSERT_EQ(Add(f), 0);
  // The new record reuses number 6, and its short memo reuses the freed memo block, so the memo
  // file keeps its size.
  EXPECT_EQ(Pointer(f), 6u);  // the deleted record's number
  EXPECT_EQ(std::filesystem::file_size("CASES.MEM"), memo_size);
  ExpectKeysAgree(f);
}

TEST_F(StatementTest, OpenAndShareFollowTheSharingRules) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& a = Station(decl);
  RecordFile& b = Station(decl);
  ASSERT_EQ(Open(a), 0);
  EXPECT_EQ(Open(a), kFileAlreadyOpenCode);
  // b gets the file read-only while a has it open, and SET still works on it.
  EXPECT_EQ(Share(b), kOpenedReadOnly);  // others may read an OPEN file
  EXPECT_TRUE(b.fcb.read_only());
  EXPECT_EQ(Set(b), 0);
  EXPECT_EQ(Close(b), 0);
  EXPECT_EQ(Close(b), kFileNotOpen);
  ASSERT_EQ(Close(a), 0);
  ASSERT_EQ(Share(a), 0);
  EXPECT_EQ(Open(b), platform::kDosAccessDenied);  // both attempts fail
  EXPECT_FALSE(b.is_open());
  EXPECT_EQ(Share(b), 0);
}

TEST_F(StatementTest, OpenReportsMissingFiles) {
  const FileDeclaration decl = CasesLike();
  RecordFile& f = Station(decl);
  EXPECT_EQ(Open(f), platform::kDosFileNotFound);
  CreateSet(decl);
  std::filesystem::remove("CASES.K03");
  // A missing key file gives kMustRebuild, and the files opened before it are closed again,
  // leaving the table empty.
  EXPECT_EQ(Share(f), kMustRebuild);
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.fcb.open_files->empty());
  CreateSet(decl);
  std::filesystem::remove("CASES.MEM");
  // A missing memo file makes OPEN fail with code 73.
  EXPECT_EQ(Open(f), 73);
}

TEST_F(StatementTest, HoldWithWaitGives43AfterAboutTwoSeconds) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& a = Station(decl);
  RecordFile& b = Station(decl);
  ASSERT_EQ(Share(a), 0);
  ASSERT_EQ(Share(b), 0);
  AddAll(a, kCases);
  ASSERT_EQ(Hold(a), 0);
  ASSERT_EQ(Get(a, 4), 0);
  int polls = 0;
  // Each poll advances the fake clock one tick, so the wait ends on simulated time and polls
  // counts them.
  SetWaitHooks({[&] {
                  ++polls;
                  clock_.AdvanceTicks(1);
                },
                {}});
  // b asks to hold with a 2-second wait.
  ASSERT_EQ(Hold(b, 2), 0);
  const uint64_t start = clock_.Ticks();
  EXPECT_EQ(Get(b, 4), kRecordAlreadyHeld);
  const uint64_t waited = clock_.Ticks() - start;
  EXPECT_GE(waited, 36u);  // 2 s = 20 tenths = 36.4 ticks
  EXPECT_LE(waited, 40u);
  // Without HOLD the record is read at once.
  polls = 0;
  EXPECT_EQ(Get(b, 4), 0);
  EXPECT_EQ(polls, 0);
  // PUT by b of a record held by a is refused; a's RELEASE frees it.
  EXPECT_EQ(Put(b), kRecordNotAvailable);
  ASSERT_EQ(Release(a), 0);
  ASSERT_EQ(Hold(b, 2), 0);
  EXPECT_EQ(Get(b, 4), 0);
  // b now holds record 4 and may PUT it.
  EXPECT_TRUE(Has(b, kStateHeldHere));
  EXPECT_EQ(Put(b), 0);
}

TEST_F(StatementTest, StaleWaitClearsAnAbandonedHold) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  {
    RecordFile& a = Station(decl);
    ASSERT_EQ(Share(a), 0);
    AddAll(a, kCases);
    ASSERT_EQ(Hold(a), 0);
    ASSERT_EQ(Get(a, 4), 0);
    stations_.clear();  // the holder goes away without releasing
  }
  // a's table stays in tables_ but its RecordFile is gone, so no station is left to release record
  // 4.
  RecordFile& b = Station(decl);
  ASSERT_EQ(Share(b), 0);
  SetWaitHooks({[&] { clock_.AdvanceTicks(1); }, {}});
  // StaleWait(5) sets the interval AbandonInterval reports; b's Get below waits about that long
  // for the abandoned hold and then takes record 4.
  ASSERT_EQ(StaleWait(5), 0);
  ASSERT_EQ(Hold(b), 0);
  const uint64_t start = clock_.Ticks();
  ASSERT_EQ(Get(b, 4), 0);
  const uint64_t waited = clock_.Ticks() - start;
  EXPECT_GE(waited, 91u);  // 5 s = 50 tenths = 91 ticks
  EXPECT_LE(waited, 95u);
  EXPECT_TRUE(Has(b, kStateHeldHere));
  // Without an argument StaleWait sets the interval to 0, and with 0 it sets 1.
  StaleWait();
  EXPECT_EQ(AbandonInterval(), 0);
  StaleWait(0);
  EXPECT_EQ(AbandonInterval(), 1);
}

TEST_F(StatementTest, NextFindsItsPlaceAfterAnotherStationsPut) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& a = Station(decl);
  RecordFile& b = Station(decl);
  ASSERT_EQ(Share(a), 0);
  ASSERT_EQ(Share(b), 0);
  AddAll(a, kCases);
  // b reads 88-0001(2) and 88-0001(4) in case order.
  ASSERT_EQ(Set(b.key(kCaseNo)), 0);
  // The three NEXTs read 87-5555(6), then records 2 and 4.
  ASSERT_EQ(Next(b), 0);
  ASSERT_EQ(Next(b), 0);
  ASSERT_EQ(Next(b), 0);
  ASSERT_EQ(Pointer(b), 4u);
  // a moves record 1 (89-1003) in front of everything.
  ASSERT_EQ(Get(a, 1), 0);
  Fill(a, {"80-0001", "SMITH V JONES", 70000, "ABC", "A-100", "first"});
  // Renumbering 89-1003 to 80-0001 moves it from after b's position to the front.
  ASSERT_EQ(Put(a), 0);
  // b's next record is now 90-0077, and it sees a's change on disk.
  ASSERT_EQ(Next(b), 0);
  // b's NEXT goes on from 88-0001(4) to 90-0077, record 3, without meeting the moved record.
  EXPECT_EQ(Pointer(b), 3u);
  ASSERT_EQ(Get(b, 1), 0);
  EXPECT_EQ(CaseNo(b), "80-0001");
  // a deletes b's current record; b carries on after it.
  ASSERT_EQ(Set(b.key(kCaseNo)), 0);
  ASSERT_EQ(Next(b), 0);
  ASSERT_EQ(Next(b), 0);
  // In the new order 80-0001(1), 87-5555(6), 88-0001(2)..., two NEXTs reach record 6.
  ASSERT_EQ(Pointer(b), 6u);
  ASSERT_EQ(Get(a, 6), 0);
  ASSERT_EQ(Delete(a), 0);
  ASSERT_EQ(Next(b), 0);
  // After its current record is deleted, b's NEXT gives the entry that followed it, 88-0001(2).
  EXPECT_EQ(Pointer(b), 2u);
}

TEST_F(StatementTest, DeleteRemovesTheKeysAnotherStationGaveTheRecord) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& a = Station(decl);
  RecordFile& b = Station(decl);
  ASSERT_EQ(Share(a), 0);
  ASSERT_EQ(Share(b), 0);
  AddAll(a, kCases);
  ASSERT_EQ(Get(b, 3), 0);
  // a changes every key of record 3 after b read it, and its memo.
  ASSERT_EQ(Get(a, 3), 0);
  Fill(a, {"99-9999", "QUINN V ROE", 75000, "QQQ", "Q-1", "new remark"});
  ASSERT_EQ(Put(a), 0);
  // b's copy still holds record 3's old values, yet the delete must remove the entries for a's new
  // ones, as the check below confirms.
  ASSERT_EQ(Delete(b), 0);
  EXPECT_EQ(Get(a, 3), kRecordNotFound);
  ExpectKeysAgree(a);
  // The memo block a wrote went back to the free chain.
  const auto memo_size = std::filesystem::file_size("CASES.MEM");
  Fill(a, {"92-0001", "NEW V OLD", 72000, "ABC", "N-1", "reused"});
  ASSERT_EQ(Add(a), 0);
  EXPECT_EQ(std::filesystem::file_size("CASES.MEM"), memo_size);
}

TEST_F(StatementTest, KeysDecideBlankOnTheFieldsWhateverTheCollatingTable) {
  // A collating table that weighs '-' as a blank: "----" encodes like "    "
  // but is not blank, so it has entries in the keys that skip blanks.
  std::string table(core::TextTableBytes());
  table[core::kCollatingFlagOffset] = 1;
  // Every byte weighs as itself except '-', which weighs as a blank.
  for (int b = 0; b < 256; ++b) {
    table[core::kCollatingTableOffset + static_cast<size_t>(b)] =
        static_cast<char>(b == '-' ? ' ' : b);
  }
  ASSERT_TRUE(core::LoadTextTableBytes(std::string("\x86\xA7\0\0", 4) + table));
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, {{"------------", "DASH V DASH", 0, "ABC", "D-1", ""},
             {"", "BLANK V NONE", 0, "XYZ", "B-1", ""}});
  ExpectKeysAgree(f);
  // Only the dashes record has an entry in the case number key; the blank one has none.
  EXPECT_EQ(f.keys[kCaseNo]->tree().header().entries, 1u);
  ASSERT_EQ(Get(f, 1), 0);
  ASSERT_EQ(Delete(f), 0);
  ExpectKeysAgree(f);
  EXPECT_EQ(f.keys[kCaseNo]->tree().header().entries, 0u);
  // PUT from blank to dashes enters the value, and back removes it.
  ASSERT_EQ(Get(f, 2), 0);
  PutText(f.record(), 0, 12, "---");
  ASSERT_EQ(Put(f), 0);
  ExpectKeysAgree(f);
  EXPECT_EQ(f.keys[kCaseNo]->tree().header().entries, 1u);
  PutText(f.record(), 0, 12, "");
  ASSERT_EQ(Put(f), 0);
  ExpectKeysAgree(f);
  EXPECT_EQ(f.keys[kCaseNo]->tree().header().entries, 0u);
}

TEST_F(StatementTest, BuildNeedsExclusiveAccessAndRepairsKeys) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  // BUILD on a shared file stops through the fatal handler, which throws Stopped.
  try {
    Build(f);
    FAIL() << "BUILD of a shared file must stop";
  } catch (const Stopped& s) {
    EXPECT_EQ(s.code, kExclusiveAccessRequired);
  }
  ASSERT_EQ(Close(f), 0);
  std::filesystem::remove("CASES.K02");
  // Without key file K02, OPEN reports kMustRebuild; BUILD then makes the keys again and leaves
  // the file open exclusively.
  EXPECT_EQ(Open(f), kMustRebuild);
  EXPECT_EQ(Build(f), 0);
  EXPECT_EQ(f.fcb.open_state, kOpenExclusive);
  ExpectKeysAgree(f);
  Fill(f, kCases[0]);
  EXPECT_EQ(Add(f), 0);
  ExpectKeysAgree(f);
}

TEST_F(StatementTest, EmptyFileIsAtBothEnds) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  // -1 stands for record order.
  for (int key : {-1, kCaseNo, kAcct}) {
    ASSERT_EQ(key < 0 ? Set(f) : Set(f.key(key)), 0);
    EXPECT_EQ(Eof(f), 1) << key;
    EXPECT_EQ(Bof(f), 1) << key;
    EXPECT_EQ(Next(f), kRecordNotAvailable) << key;
    EXPECT_EQ(Previous(f), kRecordNotAvailable) << key;
    // SKIP on an empty file still returns 0.
    EXPECT_EQ(Skip(f, 3), 0) << key;
  }
  EXPECT_EQ(Get(f, 1), kRecordNotFound);
}

TEST_F(StatementTest, DeletingEveryRecordInKeyOrderKeepsThePosition) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  const std::vector<uint32_t> expected = ExpectedOrder(f, kDate);
  std::vector<uint32_t> deleted;
  ASSERT_EQ(Set(f.key(kDate)), 0);
  // Deleting the current record inside the scan must not lose the position: every record is
  // visited once, in date order.
  while (Next(f) == 0) {
    deleted.push_back(Pointer(f));
    ASSERT_EQ(Delete(f), 0);
  }
  EXPECT_EQ(deleted, expected);
  EXPECT_EQ(f.fcb.highest_live, 0u);
  ExpectKeysAgree(f);
}

TEST_F(StatementTest, AddingBehindThePositionDoesNotDisturbNext) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Open(f), 0);
  // Enough records for several leaves of the case number key (24 a leaf).
  for (int i = 0; i < 60; ++i) {
    Fill(f, {"50-" + std::to_string(1000 + i), "X", 70000, "A", "B", ""});
    ASSERT_EQ(Add(f), 0);
  }
  ASSERT_EQ(Set(f.key(kCaseNo)), 0);
  std::vector<std::string> seen;
  while (Next(f) == 0) {
    const std::string no = CaseNo(f);
    seen.push_back(no);
    // On every second record read, a "40-" number is added, which sorts before every "50-" number
    // and so lies behind the position; 30 such adds bring the file to 90 records.
    if (no.rfind("50-", 0) == 0 && seen.size() % 2 == 0) {
      // Lower than every "50-" number: goes behind the position.
      Fill(f, {"40-" + no.substr(3), "X", 70000, "A", "B", ""});
      ASSERT_EQ(Add(f), 0);
    }
  }
  // NEXT must never return an added record, however the adds change the leaves.
  ASSERT_EQ(seen.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(seen[i], "50-" + std::to_string(1000 + i));
  }
  ExpectKeysAgree(f);
}

TEST_F(StatementTest, SetOnARecordOrderFromAKeyValue) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  ASSERT_EQ(Share(f), 0);
  AddAll(f, kCases);
  Fill(f, kCases[2]);
  // SET on record order from the number 90-0077 starts at its record, 3; NEXT then goes on in
  // record number order.
  ASSERT_EQ(Set(f, f.key(kCaseNo)), 0);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 3u);
  ASSERT_EQ(Next(f), 0);
  EXPECT_EQ(Pointer(f), 4u);  // then record number order
  // Record 9 lies past the six records, so the position is at the end and PREVIOUS gives the last,
  // 6.
  ASSERT_EQ(Set(f, 9u), 0);
  EXPECT_EQ(Eof(f), 1);
  ASSERT_EQ(Previous(f), 0);
  EXPECT_EQ(Pointer(f), 6u);
}

TEST_F(StatementTest, OpenRefusesCountsAndKeyFlagsThatDoNotFit) {
  const FileDeclaration decl = CasesLike();
  RecordFile& f = Station(decl);
  // Opening for both input and output keeps the file's contents and changes one byte in place.
  auto patch = [](const char* path, std::streamoff offset, uint8_t byte) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(offset);
    io.put(static_cast<char>(byte));
  };
  // A record count (header offset 5) of one record in a file without any.
  CreateSet(decl);
  patch("CASES.DAT", 5, 1);
  EXPECT_EQ(Share(f), kInvalidDataFile);
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.fcb.open_files->empty());
  // Key flags (key header offset 28) that enter blank values.
  CreateSet(decl);
  patch("CASES.K02", 28, 0x70);
  // The differing flags stop with kKeyErrorDeclaration, and the files opened before the stop are
  // closed again.
  try {
    Share(f);
    FAIL() << "SHARE with differing key flags must stop";
  } catch (const Stopped& s) {
    EXPECT_EQ(s.code, kKeyErrorDeclaration);
  }
  EXPECT_FALSE(f.is_open());
  EXPECT_TRUE(f.fcb.open_files->empty());
}

TEST_F(StatementTest, WrongArgumentsStop) {
  const FileDeclaration decl = CasesLike();
  CreateSet(decl);
  RecordFile& f = Station(decl);
  EXPECT_EQ(Next(f), kRecordNotAvailable);  // closed: no stop
  EXPECT_EQ(Eof(f), 1);
  try {
    // The declaration has no key 9.
    Set(f.key(9));
    FAIL() << "SET of a key that does not exist must stop";
  } catch (const Stopped& s) {
    EXPECT_EQ(s.code, kInvalidRecordDeclaration);
  }
}

}  // namespace
}  // namespace taldo::files
