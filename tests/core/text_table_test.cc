/*
 * Tests the process-wide text table: built-in month names, collating weights and critical-error
 * texts, and their replacement by an options file through LoadTextTableFile. The file holds a
 * header (a signature, then a zero word) followed by at least kTextTableSize table bytes. Because
 * the table is global, the fixture resets it before and after every test. The bad-file cases show
 * that a rejected load leaves the current table unchanged. Tests build a file by copying
 * TextTableBytes, patching bytes at the named offsets, and writing it with WriteOptions.
 */
#include "runtime/core/text_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/core/byte_order.h"
#include "tests/support/temp_folder.h"

namespace taldo::core {
namespace {

class TextTableTest : public ::testing::Test {
 protected:
  // Resetting first keeps a table loaded by an earlier test from leaking in; the temp folder must
  // exist before any file is written.
  void SetUp() override {
    ResetTextTable();
    ASSERT_TRUE(folder_.ok());
  }
  void TearDown() override { ResetTextTable(); }

  // An options file: signature, zero word, then `table`.
  std::string WriteOptions(const std::string& table, uint16_t signature,
                           uint16_t second_word = 0) {
    // The signature goes at offset 0 and the second word at offset 2, in the byte order PutU16
    // uses.
    uint8_t header[kOptionsHeaderSize];
    PutU16(header, signature);
    PutU16(header + 2, second_word);
    // Every call rewrites the same OPTIONS.CTL, so a loop can keep reusing one path.
    const std::string path = (dir_ / "OPTIONS.CTL").string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(table.data(), static_cast<std::streamsize>(table.size()));
    return path;
  }

  // The built-in table with month 3's name and abbreviation replaced.
  static std::string TableWithMarch(const std::string& abbreviation,
                                    const std::string& name) {
    // The replacement must be exactly the slot width; a shorter or longer string would change the
    // table length and shift every later offset.
    std::string table(TextTableBytes());
    table.replace(kMonthAbbreviationOffset + 3 * kMonthAbbreviationWidth,
                  kMonthAbbreviationWidth, abbreviation);
    table.replace(kMonthNameOffset + 3 * kMonthNameWidth, kMonthNameWidth,
                  name);
    return table;
  }

  // folder_ is declared before dir_, so it is constructed first and dir_ can read its path.
  test_support::TempFolder folder_{"text_table_test"};
  std::filesystem::path dir_ = folder_.path();
};

// Only months 1 to 12 have names; 0, 13 and -1 give three blanks.
TEST_F(TextTableTest, BuiltInMonthNames) {
  EXPECT_EQ(MonthAbbreviation(0), "   ");
  EXPECT_EQ(MonthName(0), "   ");
  EXPECT_EQ(MonthAbbreviation(1), "JAN");
  EXPECT_EQ(MonthAbbreviation(12), "DEC");
  EXPECT_EQ(MonthName(1), "January");
  EXPECT_EQ(MonthName(9), "September");
  EXPECT_EQ(MonthName(12), "December");
  EXPECT_EQ(MonthName(13), "   ");
  EXPECT_EQ(MonthAbbreviation(-1), "   ");
}

// With no table loaded, every byte weighs its own value and no collating table is reported.
TEST_F(TextTableTest, BuiltInCollatingIsIdentityAndNotSupplied) {
  EXPECT_FALSE(HasCollatingTable());
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(CollatingWeight(static_cast<uint8_t>(b)), b);
  }
}

TEST_F(TextTableTest, BuiltInCriticalErrorTexts) {
  EXPECT_EQ(ChoiceLetter(Choice::kAbort), 'A');
  EXPECT_EQ(ChoiceLetter(Choice::kRetry), 'R');
  EXPECT_EQ(ChoiceLetter(Choice::kIgnore), 'I');
  EXPECT_EQ(ChoiceLetter(Choice::kFail), 'F');
  EXPECT_EQ(Text(TextId::kErrorOnDisk), "Error on disk ");
  EXPECT_EQ(Text(TextId::kPrinterName), "Printer ");
  EXPECT_EQ(Text(TextId::kRetryChoice), "(R)etry  - After correcting error");
  EXPECT_EQ(Text(TextId::kIgnoreChoice), "(I)gnore - Error is not important");
  EXPECT_EQ(Text(TextId::kQuitOrContinue),
            "Press Esc to quit program, Enter to continue");
  EXPECT_EQ(Text(TextId::kCtrlBreak), "Ctrl-Break");
  // This size is also the minimum table length a file must supply.
  EXPECT_EQ(TextTableBytes().size(), kTextTableSize);
}

// The name slot is padded with blanks, which MonthName trims, so "Maerz       " reads back as
// "Maerz". Month 4 is untouched, and a reset brings back the built-in name.
TEST_F(TextTableTest, ValidOptionsFileReplacesTheTable) {
  const std::string path =
      WriteOptions(TableWithMarch("MRZ", "Maerz       "), kOptionsSignature);
  EXPECT_TRUE(LoadTextTableFile(path));
  EXPECT_EQ(MonthAbbreviation(3), "MRZ");
  EXPECT_EQ(MonthName(3), "Maerz");
  EXPECT_EQ(MonthName(4), "April");
  ResetTextTable();
  EXPECT_EQ(MonthName(3), "March");
}

// Bytes past kTextTableSize are ignored rather than rejected.
TEST_F(TextTableTest, LongerFileUsesOnlyTheTableBytes) {
  const std::string path =
      WriteOptions(TableWithMarch("MRZ", "Maerz       ") + "trailing bytes",
                   kOptionsSignature);
  EXPECT_TRUE(LoadTextTableFile(path));
  EXPECT_EQ(MonthName(3), "Maerz");
}

// Each case is rejected: a foreign signature, a second word that is not zero, a table one byte
// short, a header with no table, a missing path, and a folder. After each, the built-in March is
// still in place.
TEST_F(TextTableTest, BadFilesLeaveTheBuiltInTable) {
  const std::string table = TableWithMarch("MRZ", "Maerz       ");
  const struct {
    const char* what;
    std::string contents;
    uint16_t signature;
    uint16_t second_word;
  } cases[] = {
      {"foreign signature", table, 0x86A7, 0},
      {"second word not zero", table, kOptionsSignature, 1},
      {"short table", table.substr(0, kTextTableSize - 1), kOptionsSignature,
       0},
      {"header only", "", kOptionsSignature, 0},
  };
  for (const auto& c : cases) {
    const std::string path =
        WriteOptions(c.contents, c.signature, c.second_word);
    EXPECT_FALSE(LoadTextTableFile(path)) << c.what;
    EXPECT_EQ(MonthName(3), "March") << c.what;
    EXPECT_EQ(MonthAbbreviation(3), "MAR") << c.what;
  }
  EXPECT_FALSE(LoadTextTableFile((dir_ / "MISSING.CTL").string()));
  EXPECT_FALSE(LoadTextTableFile(dir_.string()));  // a folder
  EXPECT_EQ(MonthName(3), "March");
}

// The collating bytes in a file take effect only when the byte at kCollatingFlagOffset is nonzero.
// Without it the load still succeeds but the weights stay the identity.
TEST_F(TextTableTest, SuppliedCollatingTableIsUsedOnlyWithItsFlag) {
  std::string table(TextTableBytes());
  // Sort lower case letters with their upper case forms.
  for (int c = 'a'; c <= 'z'; ++c) {
    table[kCollatingTableOffset + c] = static_cast<char>(c - 'a' + 'A');
  }
  EXPECT_TRUE(LoadTextTableFile(WriteOptions(table, kOptionsSignature)));
  EXPECT_FALSE(HasCollatingTable());
  EXPECT_EQ(CollatingWeight('b'), 'b');

  table[kCollatingFlagOffset] = 1;
  EXPECT_TRUE(LoadTextTableFile(WriteOptions(table, kOptionsSignature)));
  EXPECT_TRUE(HasCollatingTable());
  EXPECT_EQ(CollatingWeight('b'), 'B');
  EXPECT_EQ(CollatingWeight('B'), 'B');
  EXPECT_EQ(CollatingWeight('1'), '1');
}

// The weights handed out at once follow the table through each load and
// reset: every byte weighs as CollatingWeight says, a-z folded first when
// asked.
TEST_F(TextTableTest, AllWeightsAtOnceFollowLoadsAndResets) {
  // Reversing every weight (b becomes 255 - b) makes any leftover identity weight visible.
  std::string reversed(TextTableBytes());
  for (int b = 0; b < 256; ++b) {
    reversed[kCollatingTableOffset + b] = static_cast<char>(255 - b);
  }
  // The copy is taken before the flag is set, giving a table whose collating bytes are present but
  // unused.
  std::string unflagged = reversed;
  reversed[kCollatingFlagOffset] = 1;
  const auto expect_weights_agree = [](const char* state) {
    SCOPED_TRACE(state);
    // The folded array weighs a-z as their upper-case letters. Under the reversed table,
    // folded['a'] is 255 - 'A' = 190, while plain['a'] is 255 - 'a' = 158.
    const uint8_t* plain = CollatingWeights(false);
    const uint8_t* folded = CollatingWeights(true);
    for (int b = 0; b < 256; ++b) {
      const int upper = b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b;
      // ASSERT inside the lambda returns only from the lambda, so one mismatch ends that state's
      // loop but not the test.
      ASSERT_EQ(plain[b], CollatingWeight(static_cast<uint8_t>(b))) << b;
      ASSERT_EQ(folded[b], CollatingWeight(static_cast<uint8_t>(upper))) << b;
    }
  };
  expect_weights_agree("built in");
  ASSERT_TRUE(LoadTextTableFile(WriteOptions(reversed, kOptionsSignature)));
  EXPECT_EQ(CollatingWeights(false)['a'], 255 - 'a');
  EXPECT_EQ(CollatingWeights(true)['a'], 255 - 'A');
  expect_weights_agree("reversed");
  // Loading the unflagged table right after the reversed one must bring back identity weights, so
  // the arrays follow every load, not only flagged ones.
  ASSERT_TRUE(LoadTextTableFile(WriteOptions(unflagged, kOptionsSignature)));
  EXPECT_EQ(CollatingWeights(false)['a'], 'a');
  expect_weights_agree("table without its flag");
  ASSERT_TRUE(LoadTextTableFile(WriteOptions(reversed, kOptionsSignature)));
  // A reset after a flagged load returns to the built-in weights: folded['a'] becomes 'A' again.
  ResetTextTable();
  EXPECT_EQ(CollatingWeights(true)['a'], 'A');
  expect_weights_agree("reset");
}

// The four choice letters are read in order Abort, Retry, Ignore, Fail. A length byte of 255 is
// cut to the slot's 20 characters, which start with the original text. The following text,
// kDuring, still reads correctly, so each text is found at its own fixed offset rather than after
// the previous one.
TEST_F(TextTableTest, TextLongerThanItsSlotIsCutToTheSlot) {
  std::string table(TextTableBytes());
  // Choice letters and the first counted text (its length byte set to 255).
  table.replace(kChoiceLettersOffset, 4, "TWNE");
  table[kCountedTextsOffset] = static_cast<char>(255);
  EXPECT_TRUE(LoadTextTableFile(WriteOptions(table, kOptionsSignature)));
  EXPECT_EQ(ChoiceLetter(Choice::kAbort), 'T');
  EXPECT_EQ(ChoiceLetter(Choice::kFail), 'E');
  EXPECT_EQ(Text(TextId::kErrorOnDisk).size(), 20u);
  EXPECT_EQ(Text(TextId::kErrorOnDisk).substr(0, 14), "Error on disk ");
  EXPECT_EQ(Text(TextId::kDuring), " during ");
}

// The options file format is fixed: a text written at its documented offset
// replaces that text.
TEST_F(TextTableTest, CountedTextsSitAtTheirDocumentedOffsets) {
  // Each text slot is a length byte followed by its characters, at the fixed offsets listed here.
  const struct {
    TextId id;
    size_t offset;
    const char* replacement;
  } cases[] = {
      {TextId::kErrorOnDisk, 456, "Fehler auf Platte "},
      {TextId::kNotReady, 661, "Geraet nicht bereit"},
      {TextId::kRetryChoice, 923, "(W)iederholen"},
      {TextId::kQuitOrContinue, 1170, "Esc beendet, Enter weiter"},
      {TextId::kPm, 1314, "NM"},
  };
  for (const auto& c : cases) {
    // Resetting each round makes TextTableBytes the built-in table, so each case patches only its
    // own slot.
    ResetTextTable();
    EXPECT_EQ(TextSlotOffset(c.id), c.offset) << c.replacement;
    std::string table(TextTableBytes());
    const std::string text = c.replacement;
    table[c.offset] = static_cast<char>(text.size());
    table.replace(c.offset + 1, text.size(), text);
    EXPECT_TRUE(LoadTextTableFile(WriteOptions(table, kOptionsSignature)));
    EXPECT_EQ(Text(c.id), text);
  }
  // The last slot, kPm, ends exactly at kReservedOffset: its offset + 1 length byte + its
  // capacity.
  EXPECT_EQ(TextSlotOffset(TextId::kPm) + 1 + TextSlotCapacity(TextId::kPm),
            kReservedOffset);
}

}  // namespace
}  // namespace taldo::core
