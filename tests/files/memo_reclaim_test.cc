// BUILD of a file gives the memo blocks that nothing uses back to the free
// chain: lost blocks come back and are used by the next memo, a sound memo
// file is not touched, damaged chains neither hang it nor lose a memo in
// use, and a power loss at any point never lets the free chain lead into a
// memo.
#include "runtime/files/memo_reclaim.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "runtime/core/fatal.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/file_name.h"
#include "runtime/files/memo.h"
#include "runtime/files/memo_chains.h"
#include "runtime/files/statements.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/file_system.h"
#include "tests/files/cases_like.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

using test_support::FaultFileSystem;
using test_support::FileOp;

struct Stopped {
  int code;
};

// Memos of up to four blocks.
constexpr uint16_t kMemoLength = 1000;

FileDeclaration NotesDeclaration() {
  FileDeclaration d = CasesLike();
  d.memo_length = kMemoLength;
  return d;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A memo text of `blocks` blocks (the last one partly filled).
std::string TextOfBlocks(int blocks, char fill) {
  return std::string(size_t(blocks - 1) * kMemoTextSize + 100, fill);
}

// The memo file as the check sees it.
struct MemoSurvey {
  uint32_t blocks = 0;
  uint32_t lost = 0;           // blocks in no chain
  std::vector<uint32_t> free;  // the free chain in order
  bool sound = true;           // every chain ends with a link of 0
  // The free chain ends with a link of 0 without reaching a block of a
  // live record's chain.
  bool free_sound = true;
};

class MemoReclaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow({2026, 12, 14, 9, 15, 0, 0});
    platform::SetClock(&clock_);
    core::SetFatalHandler(
        [](const core::FatalReport& report) { throw Stopped{report.code}; });
    core::SetFatalScreenHook([](std::string_view) {});
    ASSERT_EQ(BuildFileName(decl_.name, &path_), 0);
    memo_path_ = MemoFileName(path_);
    FileControlBlock fcb(&decl_);
    ASSERT_EQ(CreateFileSet(&fcb, path_, CreateKeyFile).code, 0);
  }
  void TearDown() override {
    core::SetFatalHandler({});
    core::SetFatalScreenHook({});
    platform::SetClock(nullptr);
  }

  // Adds cases with the memos given (empty: none); texts_ keeps the memo
  // of every record by record number.
  void AddCases(const std::vector<std::string>& memos) {
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    AddTo(f, memos);
    ASSERT_EQ(Close(f), 0);
  }
  void AddTo(RecordFile& f, const std::vector<std::string>& memos) {
    for (const std::string& text : memos) {
      const std::string case_no = "C-" + std::to_string(texts_.size() + 1);
      std::fill(f.record(), f.record() + decl_.record_length, ' ');
      std::copy(case_no.begin(), case_no.end(), f.record());
      std::fill(f.memo().begin(), f.memo().end(), ' ');
      std::copy(text.begin(), text.end(), f.memo().begin());
      ASSERT_EQ(Add(f), 0);
      texts_.push_back(text);
    }
  }
  void DeleteCase(uint32_t record) {
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    ASSERT_EQ(Get(f, record), 0);
    ASSERT_EQ(Delete(f), 0);
    ASSERT_EQ(Close(f), 0);
    texts_[record - 1].clear();
    deleted_.push_back(record);
  }

  FileHeader DataHeader() const {
    const std::string bytes = ReadBytes(path_);
    FileHeader header;
    EXPECT_EQ(DecodeFileHeader(reinterpret_cast<const uint8_t*>(bytes.data()),
                               bytes.size(), &header),
              0);
    return header;
  }
  size_t LinkOffset(uint32_t record) const {
    const FileHeader h = DataHeader();
    return RecordOffset(h.first_record_offset, h.record_length, record) +
           kRecordLinkOffset;
  }
  uint32_t Link(uint32_t record) const {
    const std::string bytes = ReadBytes(path_);
    return core::GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) +
                        LinkOffset(record));
  }
  // Changes a link on disk, as a crash or damage would leave it.
  void SetLink(uint32_t record, uint32_t link) {
    PutAt(path_, LinkOffset(record), link);
  }
  void SetNext(uint32_t block, uint32_t next) {
    PutAt(memo_path_, MemoBlockOffset(block) + kMemoNextOffset, next);
  }
  void SetFreeHead(uint32_t head) { PutAt(memo_path_, 2, head); }
  static void PutAt(const std::string& path, size_t offset, uint32_t value) {
    std::string bytes = ReadBytes(path);
    ASSERT_LE(offset + 4, bytes.size());
    core::PutU32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, value);
    WriteBytes(path, bytes);
  }

  // Writes a memo of `text` with the memo primitives alone, linked to no
  // record (what a station that died before its record write left), and
  // returns its first block.
  uint32_t WriteLostMemo(const std::string& text) {
    MemoControlBlock memo;
    memo.buffer.assign(kMemoLength, ' ');
    EXPECT_EQ(OpenMemoFile(&memo, memo_path_, platform::kModeExclusive), 0);
    std::copy(text.begin(), text.end(), memo.buffer.begin());
    RecordPrefix prefix;
    EXPECT_EQ(WriteMemo(&memo, &prefix, true), 0);
    CloseMemoFile(&memo);
    return prefix.link;
  }

  MemoSurvey Survey() const {
    MemoSurvey survey;
    platform::DosFile file;
    EXPECT_TRUE(
        platform::DosOpen(memo_path_, platform::kModeShared, &file).ok());
    MemoBlockMap map;
    EXPECT_EQ(ReadMemoBlockMap(file, &map), 0);
    platform::DosClose(&file);
    survey.blocks = map.blocks;
    const FileHeader h = DataHeader();
    const std::string data = ReadBytes(path_);
    for (uint32_t r = 1; r <= h.record_count; ++r) {
      const RecordPrefix prefix = DecodeRecordPrefix(
          reinterpret_cast<const uint8_t*>(data.data()) +
          RecordOffset(h.first_record_offset, h.record_length, r));
      if (prefix.deleted() || prefix.link == 0) continue;
      survey.sound &=
          ClaimMemoChain(&map, prefix.link, r).stop == MemoChainStop::kEnd;
    }
    survey.free_sound =
        ClaimMemoChain(&map, map.free_head, kMemoFreeOwner).stop ==
        MemoChainStop::kEnd;
    survey.sound &= survey.free_sound;
    for (uint32_t b = map.free_head;
         b != 0 && b <= map.blocks && survey.free.size() <= map.blocks;
         b = map.next[b]) {
      survey.free.push_back(b);
    }
    for (uint32_t b = 1; b <= map.blocks; ++b) {
      survey.lost += map.owner[b] == kMemoNoOwner;
    }
    return survey;
  }

  // Every live record still has the memo it was given.
  void ExpectMemosKept() {
    RecordFile f(&decl_);
    ASSERT_EQ(Share(f), 0);
    for (uint32_t r = 1; r <= texts_.size(); ++r) {
      if (std::find(deleted_.begin(), deleted_.end(), r) != deleted_.end()) {
        continue;
      }
      ASSERT_EQ(Get(f, r), 0);
      std::string want = texts_[r - 1];
      want.resize(kMemoLength, ' ');
      EXPECT_EQ(std::string(f.memo().begin(), f.memo().end()), want)
          << "record " << r;
    }
    ASSERT_EQ(Close(f), 0);
  }

  // BUILD of the file, then ADDs of `then_add` in the same open; the
  // number of blocks BUILD reclaimed, or -1 when it stopped.
  int BuildFile(const std::vector<std::string>& then_add = {}) {
    RecordFile f(&decl_);
    int reclaimed = -1;
    try {
      EXPECT_EQ(Open(f), 0);
      EXPECT_EQ(Build(f), 0);
      reclaimed = static_cast<int>(f.fcb.memo.reclaimed);
      AddTo(f, then_add);
    } catch (const Stopped& stop) {
      ADD_FAILURE() << "stopped with " << stop.code;
    }
    Close(f);
    return reclaimed;
  }

  const FileDeclaration decl_ = NotesDeclaration();
  std::string path_;
  std::string memo_path_;
  std::vector<std::string> texts_;  // memo of each record added
  std::vector<uint32_t> deleted_;
  test_support::TempFolder folder_{"memo_reclaim_test"};
  test_support::CurrentFolder in_folder_{folder_.path()};
  platform::FakeClock clock_;
};

TEST_F(MemoReclaimTest, LostBlocksGoBackOnTheFreeChainAndTheNextMemoUsesThem) {
  // Records 1..3 take blocks 1-2, 3-5 and 6; the memo written for no
  // record takes 7-8.  Record 2 then loses its link to 3-5, as when a
  // rewrite wrote new blocks and the station died before the record.
  AddCases({TextOfBlocks(2, 'a'), TextOfBlocks(3, 'b'), TextOfBlocks(1, 'c')});
  ASSERT_EQ(Link(2), 3u);
  ASSERT_EQ(WriteLostMemo(TextOfBlocks(2, 'x')), 7u);
  SetLink(2, 0);
  texts_[1].clear();
  MemoSurvey before = Survey();
  ASSERT_EQ(before.lost, 5u);
  ASSERT_TRUE(before.free.empty());

  EXPECT_EQ(BuildFile(), 5);
  MemoSurvey after = Survey();
  EXPECT_EQ(after.lost, 0u);
  EXPECT_TRUE(after.sound);
  EXPECT_EQ(after.free, (std::vector<uint32_t>{3, 4, 5, 7, 8}));
  ExpectMemosKept();

  // The next memo of four blocks takes the first four free blocks, in
  // order, and the file does not grow.
  const size_t size = ReadBytes(memo_path_).size();
  AddCases({TextOfBlocks(4, 'd')});
  EXPECT_EQ(Link(4), 3u);
  EXPECT_EQ(ReadBytes(memo_path_).size(), size);
  after = Survey();
  EXPECT_EQ(after.free, (std::vector<uint32_t>{8}));
  EXPECT_EQ(after.lost, 0u);
  ExpectMemosKept();
  // Record 1 loses its blocks 1-2 too; a memo added right after BUILD, in
  // the same open, takes them.
  SetLink(1, 0);
  texts_[0].clear();
  EXPECT_EQ(BuildFile({TextOfBlocks(2, 'e')}), 2);
  EXPECT_EQ(Link(5), 1u);
  EXPECT_EQ(ReadBytes(memo_path_).size(), size);
  after = Survey();
  EXPECT_EQ(after.free, (std::vector<uint32_t>{8}));
  EXPECT_EQ(after.lost, 0u);
  EXPECT_TRUE(after.sound);
  ExpectMemosKept();
}

TEST_F(MemoReclaimTest, SoundMemoFileIsNotWritten) {
  struct Case {
    const char* what;
    bool partial_block;  // a write cut short left part of a block at the end
  };
  const Case cases[] = {{"free and used blocks", false},
                        {"a partial block at the end", true}};
  AddCases({TextOfBlocks(2, 'a'), TextOfBlocks(3, 'b'), TextOfBlocks(1, 'c'),
            "", TextOfBlocks(4, 'e')});
  DeleteCase(2);
  ASSERT_EQ(Survey().free.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.partial_block) {
      WriteBytes(memo_path_, ReadBytes(memo_path_) + std::string(17, 'z'));
    }
    const std::string memo = ReadBytes(memo_path_);
    EXPECT_EQ(BuildFile(), 0);
    EXPECT_EQ(ReadBytes(memo_path_), memo);
  }
}

TEST_F(MemoReclaimTest, DamagedChainsNeitherHangNorGiveAwayAMemoInUse) {
  // Records 1..3 take blocks 1-2, 3-4 and 5; record 4's memo (6-7) is
  // deleted, so the free chain is 7, 6; blocks 8-9 are lost.
  struct Case {
    const char* what;
    uint32_t block;  // the block whose link is damaged; 0: the free head
    uint32_t link;
    int reclaimed;
    std::vector<uint32_t> free_after;
  };
  const Case cases[] = {
      {"free chain comes back to itself", 6, 7, 2, {8, 9, 7, 6}},
      {"free chain head past the end", 0, 999, 4, {6, 7, 8, 9}},
      {"free chain leads past the end", 6, 999, 2, {8, 9, 7, 6}},
      {"free chain leads into the memo of record 2", 6, 3, 2, {8, 9, 7, 6}},
      {"free chain head in the memo of record 1", 0, 1, 4, {6, 7, 8, 9}},
      {"memo of record 1 comes back to itself", 2, 1, 2, {8, 9, 7, 6}},
      {"memo of record 3 leads past the end", 5, 999, 2, {8, 9, 7, 6}},
      // As a DELETE of older versions left it when it died after freeing
      // the memo: the block stays with the live record.
      {"memo of record 2 leads into the free chain", 4, 6, 2, {8, 9, 7}},
  };
  AddCases({TextOfBlocks(2, 'a'), TextOfBlocks(2, 'b'), TextOfBlocks(1, 'c'),
            TextOfBlocks(2, 'd')});
  ASSERT_EQ(WriteLostMemo(TextOfBlocks(2, 'x')), 8u);
  DeleteCase(4);
  ASSERT_EQ(Survey().free, (std::vector<uint32_t>{7, 6}));
  ASSERT_EQ(Survey().lost, 2u);
  const std::string data = ReadBytes(path_);
  const std::string memo = ReadBytes(memo_path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path_, data);
    WriteBytes(memo_path_, memo);
    if (c.block == 0) {
      SetFreeHead(c.link);
    } else {
      SetNext(c.block, c.link);
    }
    EXPECT_EQ(BuildFile(), c.reclaimed);
    const MemoSurvey after = Survey();
    EXPECT_EQ(after.free, c.free_after);
    EXPECT_EQ(after.lost, 0u);
    EXPECT_TRUE(after.free_sound);
  }
}

// A live record's damaged link is mended: its chain ends after its last
// sound block, or, when its first block is already past the end or an
// earlier record's, its link is cleared.
TEST_F(MemoReclaimTest, DamagedLinksOfLiveRecordsAreMendedInRecordOrder) {
  using Fault = MemoLinkRepair::Fault;
  // Records 1..3 take blocks 1-2, 3-4 and 5.
  struct Case {
    const char* what;
    uint32_t record;  // the record whose link is damaged (0: a block's)
    uint32_t block;   // else the block whose link is damaged
    uint32_t link;
    Fault fault;
    uint32_t repaired;   // the record listed
    uint32_t at;         // the block the fault was met at
    uint32_t cut_after;  // 0: the link was cleared
    int reclaimed;
  };
  const Case cases[] = {
      {"link of record 3 past the end", 3, 0, 999, Fault::kPastEnd, 3, 999, 0,
       1},
      {"link of record 3 into record 1's memo", 3, 0, 2, Fault::kShared, 3, 2,
       0, 1},
      {"memo of record 2 runs into record 1's", 0, 4, 2, Fault::kShared, 2, 2,
       4, 0},
      {"memo of record 2 comes back to itself", 0, 4, 3, Fault::kLoop, 2, 3, 4,
       0},
      {"memo of record 3 leads past the end", 0, 5, 999, Fault::kPastEnd, 3,
       999, 5, 0},
  };
  AddCases({TextOfBlocks(2, 'a'), TextOfBlocks(2, 'b'), TextOfBlocks(1, 'c')});
  const std::string data = ReadBytes(path_);
  const std::string memo = ReadBytes(memo_path_);
  const std::vector<std::string> texts = texts_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(path_, data);
    WriteBytes(memo_path_, memo);
    texts_ = texts;
    if (c.record != 0) {
      SetLink(c.record, c.link);
    } else {
      SetNext(c.block, c.link);
    }
    std::vector<MemoLinkRepair> repairs;
    {
      RecordFile f(&decl_);
      ASSERT_EQ(Open(f), 0);
      ASSERT_EQ(Build(f), 0);
      EXPECT_EQ(f.fcb.memo.reclaimed, static_cast<uint32_t>(c.reclaimed));
      repairs = f.fcb.memo.repairs;
      ASSERT_EQ(Close(f), 0);
    }
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(repairs[0].record, c.repaired);
    EXPECT_EQ(repairs[0].fault, c.fault);
    EXPECT_EQ(repairs[0].block, c.at);
    EXPECT_EQ(repairs[0].link_cleared, c.cut_after == 0);
    EXPECT_EQ(repairs[0].cut_after, c.cut_after);
    if (c.cut_after == 0) {
      EXPECT_EQ(Link(c.repaired), 0u);
      texts_[c.repaired - 1].clear();
    }
    const MemoSurvey after = Survey();
    EXPECT_TRUE(after.sound);
    EXPECT_EQ(after.lost, 0u);
    ExpectMemosKept();
  }
}

TEST_F(MemoReclaimTest, PowerLossNeverLeavesTheFreeChainLeadingIntoAMemo) {
  // Records 1 and 2 take blocks 1-2 and 3; blocks 4-6 are lost, and the
  // link of lost block 4 leads into the memo of record 1, as the stale link
  // of a block once freed may.
  AddCases({TextOfBlocks(2, 'a'), TextOfBlocks(1, 'b')});
  ASSERT_EQ(WriteLostMemo(TextOfBlocks(3, 'x')), 4u);
  SetNext(4, 1);
  ASSERT_EQ(Survey().lost, 3u);
  const std::string data = ReadBytes(path_);
  const std::string memo = ReadBytes(memo_path_);
  struct Cut {
    FileOp op;
    int n;
  };
  // Three link writes, a sync, the header, a sync.
  const Cut cuts[] = {{FileOp::kWrite, 1}, {FileOp::kWrite, 2},
                      {FileOp::kWrite, 3}, {FileOp::kSync, 1},
                      {FileOp::kWrite, 4}, {FileOp::kSync, 2}};
  std::map<uint32_t, int> outcomes;  // blocks lost afterwards -> times
  for (const Cut& cut : cuts) {
    for (unsigned seed = 0; seed < 8; ++seed) {
      SCOPED_TRACE(std::to_string(static_cast<int>(cut.op)) + " " +
                   std::to_string(cut.n) + " seed " + std::to_string(seed));
      WriteBytes(path_, data);
      WriteBytes(memo_path_, memo);
      {
        FaultFileSystem fs;
        platform::ScopedFileSystem use(&fs);
        FileControlBlock fcb(&decl_);
        fcb.path = path_;
        ASSERT_TRUE(
            platform::DosOpen(path_, platform::kModeExclusive, &fcb.data).ok());
        fcb.open_state = kOpenExclusive;
        uint8_t bytes[kFileHeaderSize];
        FileHeader header;
        ASSERT_EQ(ReadHeader(&fcb, bytes, false, false), 0);
        ASSERT_EQ(DecodeFileHeader(bytes, sizeof bytes, &header), 0);
        CopyHeader(header, &fcb);
        ASSERT_EQ(OpenMemoFile(&fcb.memo, memo_path_, platform::kModeExclusive),
                  0);
        fs.CutPowerAfter(cut.op, cut.n);
        ReclaimMemoBlocks(&fcb);
        fs.LosePower(seed);
        CloseMemoFile(&fcb.memo);
        platform::DosClose(&fcb.data);
      }
      const MemoSurvey after = Survey();
      EXPECT_TRUE(after.free_sound);
      EXPECT_TRUE(after.lost == 0 || after.lost == 3) << after.lost;
      ++outcomes[after.lost];
      ExpectMemosKept();
    }
  }
  // Both ends were reached: the cut after the last sync keeps the work.
  EXPECT_GT(outcomes[0], 0);
  EXPECT_GT(outcomes[3], 0);
}

}  // namespace
}  // namespace taldo::files
