/*
 * Exercises the memo file on disk through a fixture that creates an empty memo file in a temporary
 * folder and opens it shared with a 40-byte buffer. Each test writes, reads, frees or rewrites
 * memos through the buffer in a MemoControlBlock, then checks the raw file. The file starts with a
 * 6-byte header whose bytes 2 to 5 hold the head of the free chain. Blocks of 256 bytes follow,
 * numbered from 1, and each begins with a 4-byte link to the next block and then its text. Every
 * check rereads the file, so it sees only what the calls have put on disk.
 */
#include "runtime/files/memo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/byte_order.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {
namespace {

// Reads the whole file fresh on every call, so a check never sees bytes held in memory, only what
// earlier calls wrote.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class MemoTest : public ::testing::Test {
 protected:
  // Every test starts from a newly created, empty memo file opened with a 40-byte buffer; the
  // buffer's length is the memo length for the writes and reads that follow.
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    path_ = dir_ + "/NOTES.MEM";
    ASSERT_EQ(CreateMemoFile(path_), 0);
    Reopen(40);
  }
  void TearDown() override { CloseMemoFile(&memo_); }

  // Closes, then sizes the buffer and opens again, so the length given here governs later reads
  // and writes; memos longer than 40 characters need a call with a larger length.
  void Reopen(size_t length) {
    CloseMemoFile(&memo_);
    memo_.buffer.assign(length, ' ');
    ASSERT_EQ(OpenMemoFile(&memo_, path_, platform::kModeShared), 0);
  }
  // Blanks the whole buffer before copying, so Fill("") leaves only blanks and a short text never
  // keeps the end of a longer one.
  void Fill(const std::string& text) {
    std::fill(memo_.buffer.begin(), memo_.buffer.end(), ' ');
    std::copy(text.begin(), text.end(), memo_.buffer.begin());
  }
  std::string Text() const {
    return std::string(memo_.buffer.begin(), memo_.buffer.end());
  }
  // Gives the link word that starts the given block on disk, 0 at a chain's end; MemoBlockOffset
  // turns the block number into the file offset.
  uint32_t Next(uint32_t block) const {
    std::vector<uint8_t> bytes = FileBytes(path_);
    return core::GetU32(bytes.data() + MemoBlockOffset(block));
  }
  // The free chain's head is the 32-bit value at header bytes 2 to 5, 0 when no block is free.
  uint32_t FreeHead() const {
    return core::GetU32(FileBytes(path_).data() + 2);
  }
  // Writes a new memo of `text` and returns its first block.
  uint32_t Write(const std::string& text) {
    Fill(text);
    RecordPrefix prefix;
    // The new memo's first block comes back in prefix.link, 0 when nothing was stored.
    EXPECT_EQ(WriteMemo(&memo_, &prefix, true), 0);
    return prefix.link;
  }

  test_support::TempFolder folder_{"memo_test"};
  // folder_ is declared before dir_, so it is built first and dir_ can take its path.
  std::string dir_ = folder_.path();
  std::string path_;
  MemoControlBlock memo_;
};

TEST_F(MemoTest, FortyCharacterMemoTakesOneBlock) {
  const std::string text = "Hearing moved; call client before Friday.";
  ASSERT_EQ(text.size(), 41u);
  const std::string forty = text.substr(0, 40);
  // The 41-character text is cut to 40 to fit the buffer exactly; as the file's first memo it gets
  // block 1.
  EXPECT_EQ(Write(forty), 1u);
  std::vector<uint8_t> bytes = FileBytes(path_);
  // One block: the 6 header bytes plus 256, the block starting at offset 6.
  ASSERT_EQ(bytes.size(), 262u);
  // Block 1's link is 0: 40 bytes fit in the block's 252 bytes of text, so the chain ends with it.
  EXPECT_EQ(core::GetU32(bytes.data() + 6), 0u);
  EXPECT_EQ(std::string(bytes.begin() + 10, bytes.begin() + 50), forty);
  // The text lies at offsets 10 to 49 and every later byte of the block is zero.
  for (size_t i = 50; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;

  RecordPrefix prefix{kStatusAdded, 1};
  Fill("");
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  EXPECT_EQ(Text(), forty);
  // Reading also sets checksum to the checksum of the text it read.
  EXPECT_EQ(memo_.checksum, MemoChecksum(memo_));
}

TEST_F(MemoTest, BlankMemoHasNoBlockAndLinkZero) {
  EXPECT_EQ(Write(""), 0u);
  // A blank memo takes no block, so the file stays at its 6-byte header.
  EXPECT_EQ(FileBytes(path_).size(), 6u);
  Fill("left over");
  // Link 0 blanks the buffer, clearing the "left over" Fill put there.
  ASSERT_EQ(ReadMemo(&memo_, RecordPrefix{kStatusAdded, 0}), 0);
  EXPECT_EQ(Text(), std::string(40, ' '));
}

TEST_F(MemoTest, TrailingBlanksAreNotStoredButReadBack) {
  const uint32_t link = Write("short   ");
  std::vector<uint8_t> bytes = FileBytes(path_);
  // "short" ends at offset 14 and offset 15 is already zero, so the three trailing blanks were not
  // stored.
  EXPECT_EQ(bytes[10 + 4], 't');
  EXPECT_EQ(bytes[10 + 5], 0);
  Fill("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  ASSERT_EQ(ReadMemo(&memo_, RecordPrefix{kStatusAdded, link}), 0);
  // The x's show that the read overwrites the whole buffer, giving back the dropped blanks.
  EXPECT_EQ(Text(), "short" + std::string(35, ' '));
}

// Zero bytes at the end of a block's text read as blanks, those before a
// byte that is not zero (in the buffer or past its end) stay zero, and in a
// chain each block's own end counts.
TEST_F(MemoTest, OnlyTheZerosThatEndABlocksTextReadAsBlanks) {
  struct Case {
    const char* what;
    size_t length;                  // of the memo buffer
    std::vector<std::string> text;  // each block's text (the rest zero)
    std::string expected;
  };
  const std::string z(1, '\0');
  // In the third case the buffer takes "ab" and two zeros, kept as zeros because 'c' follows later
  // in the block; in the fourth, "abxx" fills the buffer before the block's final zeros. In the
  // last, 250 x's and two zeros fill the first block's 252 text bytes, so those zeros end that
  // block and read as blanks before "next".
  const Case cases[] = {
      {"zeros at the end", 8, {"ab" + z + z}, "ab      "},
      {"zero inside", 8, {"a" + z + "b"}, "a" + z + "b     "},
      {"zeros before text past the buffer",
       4,
       {"ab" + z + z + z + z + "c"},
       "ab" + z + z},
      {"zeros at the very end of the text",
       4,
       {"ab" + std::string(248, 'x') + z + z},
       "abxx"},
      {"a full first block ending in zeros",
       300,
       {std::string(250, 'x') + z + z, "next"},
       std::string(250, 'x') + "  next" + std::string(44, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reopen(c.length);
    // The blocks written raw after a header with an empty free chain.
    std::vector<uint8_t> bytes = {'M', '3', 0, 0, 0, 0};
    for (size_t i = 0; i < c.text.size(); ++i) {
      std::vector<uint8_t> block(kMemoBlockSize, 0);
      // Text i goes in block i + 1, so its successor is block i + 2; with two texts block 1 links
      // to 2 and block 2 to 0.
      const uint32_t next = i + 1 < c.text.size() ? i + 2 : 0;
      core::PutU32(block.data(), next);
      std::copy(c.text[i].begin(), c.text[i].end(), block.begin() + 4);
      bytes.insert(bytes.end(), block.begin(), block.end());
    }
    // Truncating replaces the whole memo file, so no bytes of an earlier case remain.
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Fill("");
    // Every case's chain starts at block 1.
    ASSERT_EQ(ReadMemo(&memo_, RecordPrefix{kStatusAdded, 1}), 0);
    EXPECT_EQ(Text(), c.expected);
  }
}

TEST_F(MemoTest, DeletedRecordReadsAsBlank) {
  const uint32_t link = Write("text");
  // A deleted status gives blanks although the link still leads to "text".
  ASSERT_EQ(ReadMemo(&memo_, RecordPrefix{kStatusDeleted, link}), 0);
  EXPECT_EQ(Text(), std::string(40, ' '));
}

TEST_F(MemoTest, FreedBlockIsReusedByTheNextWrite) {
  // "first" takes block 1 and "second" block 2.
  RecordPrefix prefix{kStatusAdded, Write("first")};
  Write("second");
  // Freeing clears the record's link and puts block 1 at the head of the free chain.
  ASSERT_EQ(FreeMemo(&memo_, &prefix, true), 0);
  EXPECT_EQ(prefix.link, 0u);
  EXPECT_EQ(FreeHead(), 1u);
  // The next write takes block 1 back, emptying the free chain, so the file does not grow.
  EXPECT_EQ(Write("third"), 1u);
  EXPECT_EQ(FreeHead(), 0u);
  EXPECT_EQ(FileBytes(path_).size(), 6u + 2 * 256);
  // With no free block, "fourth" is appended as block 3.
  EXPECT_EQ(Write("fourth"), 3u);
}

TEST_F(MemoTest, FreedChainEntersTheFreeChainInReverse) {
  // 600 characters need three blocks: two hold only 504 bytes of text, three hold 756.
  Reopen(600);
  const uint32_t link = Write(std::string(600, 'a'));
  ASSERT_EQ(link, 1u);
  EXPECT_EQ(Next(1), 2u);
  EXPECT_EQ(Next(2), 3u);
  EXPECT_EQ(Next(3), 0u);
  RecordPrefix prefix{kStatusAdded, link};
  ASSERT_EQ(FreeMemo(&memo_, &prefix, false), 0);
  // Block 1 is freed first and block 3 last, so from the head the chain reads 3, 2, 1.
  EXPECT_EQ(FreeHead(), 3u);
  EXPECT_EQ(Next(3), 2u);
  EXPECT_EQ(Next(2), 1u);
  EXPECT_EQ(Next(1), 0u);
  // A new long memo takes the free blocks from the head and appends the rest.
  EXPECT_EQ(Write(std::string(600, 'b')), 3u);
  // The blocks taken in free-chain order, 3 then 2 then 1, become the new memo's chain, and no
  // block is appended.
  EXPECT_EQ(Next(3), 2u);
  EXPECT_EQ(Next(2), 1u);
  EXPECT_EQ(Next(1), 0u);
  EXPECT_EQ(FreeHead(), 0u);
}

TEST_F(MemoTest, LastFreeBlockPointsToTheEndOfTheFile) {
  Reopen(600);
  RecordPrefix prefix{kStatusAdded, Write("one block")};
  ASSERT_EQ(FreeMemo(&memo_, &prefix, false), 0);
  // 300 characters need two blocks: the free block 1 is taken, and as its link is 0 the second
  // block comes from the end of the file as block 2.
  ASSERT_EQ(Write(std::string(300, 'c')), 1u);
  EXPECT_EQ(Next(1), 2u);
  EXPECT_EQ(Next(2), 0u);
  EXPECT_EQ(FileBytes(path_).size(), 6u + 2 * 256);
}

TEST_F(MemoTest, RewriteWithSameChecksumWritesNothing) {
  RecordPrefix prefix{kStatusAdded, Write("unchanged")};
  // Reopened for reading only, so that any write would fail.
  CloseMemoFile(&memo_);
  ASSERT_EQ(OpenMemoFile(&memo_, path_,
                         platform::kAccessRead | platform::kShareDenyNone),
            0);
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  const std::vector<uint8_t> before = FileBytes(path_);
  // The buffer still holds what was read, so the rewrite returns 0 without writing and the file's
  // bytes stay the same.
  EXPECT_EQ(RewriteMemo(&memo_, &prefix, true), 0);
  EXPECT_EQ(prefix.link, 1u);
  EXPECT_EQ(FileBytes(path_), before);
  Fill("changed");
  // A changed text must be written, and the read-only handle refuses it.
  EXPECT_EQ(RewriteMemo(&memo_, &prefix, true), platform::kDosAccessDenied);
}

TEST_F(MemoTest, RewriteDecidesByTheTextNotByItsChecksum) {
  // Both texts, blank-filled to 40 characters, have the CRC-16 0x56C1.
  const std::string old_text = "Call client at 555-0405";
  const std::string new_text = "Call client at 555-0800";
  RecordPrefix prefix{kStatusAdded, Write(old_text)};
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  const uint16_t old_checksum = memo_.checksum;
  Fill(new_text);
  ASSERT_EQ(MemoChecksum(memo_), old_checksum);
  // MemoChanged reports a change although the checksums agree, so it compares the text itself.
  EXPECT_TRUE(MemoChanged(memo_));
  ASSERT_EQ(RewriteMemo(&memo_, &prefix, true), 0);
  // After the rewrite, the written text counts as unchanged.
  EXPECT_FALSE(MemoChanged(memo_));
  Fill("");
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  EXPECT_EQ(Text(), new_text + std::string(40 - new_text.size(), ' '));
}

TEST_F(MemoTest, RewriteOverwritesTheChainInPlace) {
  RecordPrefix prefix{kStatusAdded, Write("before")};
  // "other record" takes block 2 right behind block 1, so the rewrite must reuse block 1.
  Write("other record");
  Fill("after");
  ASSERT_EQ(RewriteMemo(&memo_, &prefix, true), 0);
  EXPECT_EQ(prefix.link, 1u);
  EXPECT_EQ(memo_.checksum, MemoChecksum(memo_));
  Fill("");
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  EXPECT_EQ(Text(), "after" + std::string(35, ' '));
  // Still two blocks: rewriting in place appended nothing.
  EXPECT_EQ(FileBytes(path_).size(), 6u + 2 * 256);
}

TEST_F(MemoTest, LongerRewriteAppendsAtTheEndOfTheFile) {
  Reopen(600);
  RecordPrefix prefix{kStatusAdded, Write("one block")};
  RecordPrefix other{kStatusAdded, Write("other")};
  ASSERT_EQ(FreeMemo(&memo_, &other, false), 0);  // free chain: 2
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  Fill(std::string(600, 'd'));
  // Block 1 is kept and the two blocks it lacks come from the end of the file, not from free block
  // 2.
  ASSERT_EQ(RewriteMemo(&memo_, &prefix, false), 0);
  // The free block is not used: blocks 3 and 4 are appended.
  EXPECT_EQ(Next(1), 3u);
  EXPECT_EQ(Next(3), 4u);
  EXPECT_EQ(Next(4), 0u);
  EXPECT_EQ(FreeHead(), 2u);
  Fill("");
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  EXPECT_EQ(Text(), std::string(600, 'd'));
}

TEST_F(MemoTest, ShorterRewriteCutsTheChainAndFreesTheRest) {
  Reopen(600);
  RecordPrefix prefix{kStatusAdded, Write(std::string(600, 'e'))};
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  Fill("short now");
  // "short now" fits block 1, so its link becomes 0 and blocks 2 and 3 are freed, the later one
  // ending at the head.
  ASSERT_EQ(RewriteMemo(&memo_, &prefix, false), 0);
  EXPECT_EQ(Next(1), 0u);
  EXPECT_EQ(FreeHead(), 3u);
  EXPECT_EQ(Next(3), 2u);
  EXPECT_EQ(Next(2), 0u);
  Fill("");
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  EXPECT_EQ(Text().substr(0, 10), "short now ");
}

TEST_F(MemoTest, BlankRewriteFreesTheChain) {
  RecordPrefix prefix{kStatusAdded, Write("gone soon")};
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  Fill("");
  // A blank rewrite frees block 1 and clears the record's link, as a blank memo has no block.
  ASSERT_EQ(RewriteMemo(&memo_, &prefix, false), 0);
  EXPECT_EQ(prefix.link, 0u);
  EXPECT_EQ(FreeHead(), 1u);
}

TEST_F(MemoTest, RewriteOfARecordWithoutMemoWritesANewOne) {
  RecordPrefix prefix{kStatusAdded, 0};
  Fill("");
  ASSERT_EQ(ReadMemo(&memo_, prefix), 0);
  Fill("new text");
  // With link 0 there is no chain to overwrite, so a new memo is written and its first block
  // becomes the link.
  ASSERT_EQ(RewriteMemo(&memo_, &prefix, false), 0);
  EXPECT_EQ(prefix.link, 1u);
}

TEST_F(MemoTest, OpeningChecksTheMemoFile) {
  MemoControlBlock other;
  // A missing file gives its own code, apart from the code for a file that is there but not
  // accepted as a memo file.
  EXPECT_EQ(OpenMemoFile(&other, dir_ + "/MISSING.MEM", platform::kModeShared),
            kMemoFileNotFound);
  std::ofstream(dir_ + "/BAD.MEM", std::ios::binary) << "X3\0\0\0\0";
  EXPECT_EQ(OpenMemoFile(&other, dir_ + "/BAD.MEM", platform::kModeShared),
            kInvalidMemoFile);
  // The failed open leaves the control block's file closed.
  EXPECT_FALSE(other.file.is_open());
  // A file of only the two signature bytes is refused as well.
  std::ofstream(dir_ + "/SHORT.MEM", std::ios::binary) << "M3";
  EXPECT_EQ(OpenMemoFile(&other, dir_ + "/SHORT.MEM", platform::kModeShared),
            kInvalidMemoFile);
}

// A reader that asked for it gets past a damaged chain: blanks, and the
// chain named.  Without asking, a link past the end stays error 60 and a
// chain that runs on reads its text as the statements always did.
TEST_F(MemoTest, DamagedChainReadsBlankOnlyForAReaderThatAsked) {
  const uint32_t first = Write("first memo");
  const uint32_t second = Write("second memo");
  struct Case {
    const char* what;
    uint32_t link;    // the record's link
    uint32_t next;    // what the first block's link is made
    int plain_code;   // ReadMemo without damaged_reads_blank
    bool plain_text;  // and whether it gives the text
  };
  const Case cases[] = {
      {"sound chain", first, 0, 0, true},
      {"link past the end", 999, 0, kInvalidMemoFile, false},
      {"chain comes back to itself", first, first, 0, true},
      {"chain runs into another memo", first, second, 0, true},
      {"chain leads past the end", first, 999, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rereading the file each time means only the first block's link differs from what the two
    // writes left.
    std::vector<uint8_t> bytes = FileBytes(path_);
    core::PutU32(bytes.data() + MemoBlockOffset(first), c.next);
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Reopening makes the control block read the patched file.
    Reopen(40);
    RecordPrefix prefix;
    prefix.link = c.link;
    Fill("old");
    // Without damaged_reads_blank, only the record link past the end fails; in the other cases the
    // 40-byte text fits block 1 and is read whatever that block's link says.
    EXPECT_EQ(ReadMemo(&memo_, prefix), c.plain_code);
    if (c.plain_text) {
      EXPECT_EQ(Text().substr(0, 10), "first memo");
    }
    // Asking for blanks turns every damage into code 0 with a blank buffer and the record's link
    // in damaged_chain.
    memo_.damaged_reads_blank = true;
    Fill("old");
    EXPECT_EQ(ReadMemo(&memo_, prefix), 0);
    // Only the first case has neither a patched link nor a plain error.
    const bool sound = c.next == 0 && c.plain_code == 0;
    EXPECT_EQ(memo_.damaged_chain, sound ? 0u : c.link);
    EXPECT_EQ(Text(), sound ? "first memo" + std::string(30, ' ')
                            : std::string(40, ' '));
    memo_.damaged_reads_blank = false;
  }
}

}  // namespace
}  // namespace taldo::files
