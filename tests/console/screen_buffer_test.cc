/*
 * Tests ScreenBuffer, a grid of character and attribute cells addressed from row 1, column 1 to
 * row 25, column 80, and the functions that map colour attributes to monochrome. WriteRun takes
 * options, attribute, length, column, row and text. ClearWindow takes attribute, width, height,
 * column and row. SaveArea takes row, column, rows, columns, a mono flag and a cursor, and
 * RestoreArea reads its output back. A size of zero runs to the screen edge and anything past the
 * edge is cut. A write wholly off the screen changes neither the cells nor the generation counter.
 */
#include "runtime/console/screen_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taldo::console {
namespace {

// Views the string's bytes, embedded NULs included, as the byte span WriteRun takes.
std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()),
                                  s.size());
}

// Index 0 of the result is column 1, so substr(74) starts at column 75.
std::string RowString(const ScreenBuffer& screen, int row) {
  const std::vector<uint8_t> text = screen.RowText(row);
  return std::string(text.begin(), text.end());
}

TEST(ScreenBufferTest, RunIsCutAtColumn80) {
  ScreenBuffer screen;
  // Ten bytes from column 75 leave room for six, columns 75 to 80. The rest is dropped rather than
  // carried on to row 4.
  screen.WriteRun(kRunSetAttribute, 0x1F, 10, 75, 3, Bytes("ABCDEFGHIJ"));
  EXPECT_EQ(RowString(screen, 3).substr(74), "ABCDEF");
  // Text reads no further than column 80, even when asked for 20 characters.
  EXPECT_EQ(screen.Text(3, 75, 20), "ABCDEF");
  EXPECT_EQ(screen.At(3, 80).attr, 0x1F);
  EXPECT_EQ(RowString(screen, 4), std::string(80, ' '));  // nothing wraps
}

TEST(ScreenBufferTest, RunOffTheScreenWritesNothing) {
  const struct {
    int row, column;
  } cases[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, 5}};
  for (const auto& c : cases) {
    ScreenBuffer screen;
    const uint64_t before = screen.generation();
    screen.WriteRun(kRunSetAttribute, 0x1F, 5, c.column, c.row, Bytes("XXXXX"));
    for (int r = 1; r <= kScreenRows; ++r) {
      EXPECT_EQ(RowString(screen, r), std::string(80, ' '))
          << "row " << c.row << " column " << c.column;
    }
    // A write that lands nowhere must leave the generation counter as it was.
    EXPECT_EQ(screen.generation(), before);
  }
}

TEST(ScreenBufferTest, EmptyTextWithAttributeRepaintsOnlyAttributes) {
  ScreenBuffer screen;
  screen.WriteRun(kRunSetAttribute, 0x1B, 0, 5, 10,
                  Bytes(std::string(70, 'q')));
  // With length 63 and no text, every cell reads as NUL. Under kRunSetAttribute a NUL keeps the
  // character but takes the attribute, so columns 5 to 67 turn 0x70 and column 68 keeps 0x1B.
  screen.WriteRun(kRunSetAttribute, 0x70, 63, 5, 10, Bytes(std::string()));
  for (int c = 5; c < 5 + 63; ++c) {
    EXPECT_EQ(screen.At(10, c).ch, 'q') << c;
    EXPECT_EQ(screen.At(10, c).attr, 0x70) << c;
  }
  EXPECT_EQ(screen.At(10, 68).attr, 0x1B);
}

TEST(ScreenBufferTest, LengthZeroWritesUpToTheNul) {
  ScreenBuffer screen;
  // Length 0 means the text runs to its first NUL, so only "Hello" is written, in columns 1 to 5,
  // and column 6 keeps the normal attribute.
  const std::string text("Hello\0World", 11);
  screen.WriteRun(kRunSetAttribute, 0x1E, 0, 1, 1, Bytes(text));
  EXPECT_EQ(RowString(screen, 1).substr(0, 12), "Hello       ");
  EXPECT_EQ(screen.At(1, 5).attr, 0x1E);
  EXPECT_EQ(screen.At(1, 6).attr, kAttrNormal);
}

// Options applied to one cell holding 'z' in attribute 0x1E, writing
// "A" + NUL + "B" with attribute 0x4F over four cells.
TEST(ScreenBufferTest, OptionsGiveTheirCellEffects) {
  // Traces: kRunBlink sets bit 7 of the kept 0x1E, giving 0x9E. kRunForegroundOnly takes only the
  // low nibble F of 0x4F over the kept background 1, giving 0x1F. kRunNulFillsBlanks blanks
  // everything from the first NUL on, so 'B' is never written. kRunNulRepeats carries 'A' through
  // the NULs and over 'B'.
  const struct {
    uint16_t options;
    std::string chars;  // the four cells' characters afterwards
    std::vector<uint8_t> attrs;
  } cases[] = {
      {kRunSetAttribute, "AzBz", {0x4F, 0x4F, 0x4F, 0x4F}},
      {0, "AzBz", {0x1E, 0x1E, 0x1E, 0x1E}},
      {kRunSetAttribute | kRunNulSkips, "AzBz", {0x4F, 0x1E, 0x4F, 0x1E}},
      {kRunSetAttribute | kRunNulFillsBlanks, "A   ", {0x4F, 0x4F, 0x4F, 0x4F}},
      {kRunSetAttribute | kRunNulRepeats, "AAAA", {0x4F, 0x4F, 0x4F, 0x4F}},
      {kRunSetAttribute | kRunReverse, "AzBz", {0x7C, 0x7C, 0x7C, 0x7C}},
      {kRunReverse, "AzBz", {0x69, 0x69, 0x69, 0x69}},
      {kRunBright, "AzBz", {0x1E, 0x1E, 0x1E, 0x1E}},
      {kRunBlink, "AzBz", {0x9E, 0x9E, 0x9E, 0x9E}},
      {kRunBright | kRunBlink | kRunReverse, "AzBz", {0xE9, 0xE9, 0xE9, 0xE9}},
      {kRunForegroundOnly, "AzBz", {0x1F, 0x1F, 0x1F, 0x1F}},
      {kRunForegroundOnly | kRunSetAttribute, "AzBz", {0x4F, 0x4F, 0x4F, 0x4F}},
  };
  for (const auto& c : cases) {
    ScreenBuffer screen;
    // Every case starts from four 'z' cells in 0x1E, so kept characters and attributes show.
    screen.WriteRun(kRunSetAttribute, 0x1E, 0, 1, 1, Bytes("zzzz"));
    // Only three text bytes: the fourth cell reads as NUL.
    screen.WriteRun(c.options, 0x4F, 4, 1, 1, Bytes(std::string("A\0B", 3)));
    std::string chars;
    std::vector<uint8_t> attrs;
    for (int col = 1; col <= 4; ++col) {
      chars.push_back(static_cast<char>(screen.At(1, col).ch));
      attrs.push_back(screen.At(1, col).attr);
    }
    EXPECT_EQ(chars, c.chars) << "options 0x" << std::hex << c.options;
    EXPECT_EQ(attrs, c.attrs) << "options 0x" << std::hex << c.options;
  }
}

TEST(ScreenBufferTest, WordModeTakesEachPairsAttribute) {
  ScreenBuffer screen;
  const std::string pairs(
      "A\x1F"
      "B\x4E"
      "C\x01",
      6);
  // Word mode reads the text as character and attribute pairs, so the six bytes give three cells
  // with their own attributes, not 0x70. Length 0 stops after the last pair.
  screen.WriteRun(kRunWordMode | kRunSetAttribute, 0x70, 0, 10, 2,
                  Bytes(pairs));
  EXPECT_EQ(RowString(screen, 2).substr(9, 4), "ABC ");
  EXPECT_EQ(screen.At(2, 10).attr, 0x1F);
  EXPECT_EQ(screen.At(2, 11).attr, 0x4E);
  EXPECT_EQ(screen.At(2, 12).attr, 0x01);
  EXPECT_EQ(screen.At(2, 13).attr, kAttrNormal);  // no fourth pair given
}

// MonoAttribute folds colour attributes onto those a monochrome screen shows. For example, the
// blink bit survives (0x9E gives 0x8F), and equal nibbles become 0x00 (0x11).
TEST(ScreenBufferTest, MonoMappingFollowsTheRules) {
  const struct {
    uint8_t in, out;
  } cases[] = {
      {0x1F, 0x0F}, {0x01, 0x01}, {0x81, 0x81}, {0x11, 0x00}, {0x71, 0x70},
      {0x07, 0x07}, {0x10, 0x70}, {0x4E, 0x0F}, {0x9E, 0x8F}, {0x79, 0x78},
      {0x1B, 0x0F}, {0x4F, 0x0F}, {0x70, 0x70}, {0x00, 0x00}, {0x34, 0x07},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MonoAttribute(c.in), c.out)
        << "attribute 0x" << std::hex << int{c.in};
  }
}

// MonoHighlight(highlight, colour) gives the mono attribute for a bar drawn over cells of another
// colour. It changes the bar only as far as needed for the bar to differ from what those cells map
// to.
TEST(ScreenBufferTest, MonoHighlightStandsOutWhereItsColourDiffers) {
  const struct {
    uint8_t highlight, colour, out;
  } cases[] = {
      {0x0F, 0x1F, 0x78},  // menu bar over its items: both bright
      {0x70, 0x0F, 0x70},  // table bar: already reverse over normal
      {0x07, 0x17, 0x70},  // normal over normal
      {0x1F, 0x70, 0x0F},  // over reverse cells: the bar stays normal
      {0x71, 0x70, 0x07},  // both reverse: the bar turns normal
      {0x8F, 0x1F, 0x8F},  // blinking: stands out already
      {0x8F, 0x9F, 0xF8},  // both blinking: reverse, blink kept
      {0x1F, 0x1F, 0x0F},  // the same colour: no bar to show
      {0x1E, 0x4F, 0x78},  // yellow on blue over white on red
      {0x01, 0x07, 0x01},  // underline differs already
      {0x00, 0x11, 0x70},  // both invisible: a reverse bar
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MonoHighlight(c.highlight, c.colour), c.out)
        << "highlight 0x" << std::hex << int{c.highlight} << " over 0x"
        << int{c.colour};
  }
}

TEST(ScreenBufferTest, WritesAreMappedUnderMonoMapping) {
  ScreenBuffer screen;
  screen.SetMonoMapping(true);
  // With mono mapping on, both WriteRun and ClearWindow store mapped attributes: 0x1F is stored as
  // 0x0F, as MonoAttribute gives.
  screen.WriteRun(kRunSetAttribute, 0x1F, 1, 1, 1, Bytes("x"));
  screen.ClearWindow(0x01, 2, 1, 2, 1);
  EXPECT_EQ(screen.At(1, 1).attr, 0x0F);
  EXPECT_EQ(screen.At(1, 2).attr, 0x01);
}

TEST(ScreenBufferTest, SavedAreaHasItsLayout) {
  ScreenBuffer screen;
  screen.WriteRun(kRunSetAttribute, 0x1B, 0, 3, 2, Bytes("ab"));
  screen.WriteRun(kRunSetAttribute, 0x4E, 0, 3, 3, Bytes("cd"));
  const std::vector<uint8_t> saved =
      screen.SaveArea(2, 3, 2, 2, false, SavedCursor{0x0A05, 0x0607});
  // The header is nine bytes: the mono flag as 0x00, then row, column, rows and columns, then
  // cursor position and shape, each low byte first (0x0A05 as 05 0A). The cells follow row by row
  // as character and attribute pairs.
  const std::vector<uint8_t> expected = {
      0x00, 2,    3,   2,    2,   0x05, 0x0A, 0x07, 0x06,  // header
      'a',  0x1B, 'b', 0x1B, 'c', 0x4E, 'd',  0x4E};
  EXPECT_EQ(saved, expected);
}

TEST(ScreenBufferTest, SaveAndRestoreRoundTrip) {
  ScreenBuffer screen;
  for (int r = 1; r <= kScreenRows; ++r) {
    screen.WriteRun(kRunSetAttribute, static_cast<uint8_t>(r), 0, 1, r,
                    Bytes(std::string(80, static_cast<char>('A' + r))));
  }
  // The copy taken before saving lets the restore be compared cell for cell.
  ScreenBuffer before = screen;
  const std::vector<uint8_t> saved =
      screen.SaveArea(5, 10, 6, 30, false, SavedCursor{0x0102, 0x0407});
  // 6 rows by 30 columns at 2 bytes per cell gives 360 cell bytes, plus the header.
  EXPECT_EQ(saved.size(), static_cast<size_t>(6 * 30 * 2 + kSavedHeaderSize));
  // ClearWindow's order is width, height, column, row, so this clears exactly the rectangle saved
  // above.
  screen.ClearWindow(0x1F, 30, 6, 10, 5);
  SavedCursor cursor;
  ASSERT_TRUE(screen.RestoreArea(saved, &cursor));
  EXPECT_TRUE(std::equal(before.cells().begin(), before.cells().end(),
                         screen.cells().begin()));
  EXPECT_EQ(cursor.position, 0x0102);
  EXPECT_EQ(cursor.shape, 0x0407);
}

TEST(ScreenBufferTest, ZeroSizesExtendToTheEdgeAndAreCut) {
  ScreenBuffer screen;
  // Zero rows and columns from row 20, column 70 run to the edge: rows 20 to 25 and columns 70 to
  // 80 make 6 by 11 cells.
  EXPECT_EQ(screen.SaveArea(20, 70, 0, 0, false, {}).size(),
            static_cast<size_t>(6 * 11 * 2 + kSavedHeaderSize));
  // Row 0 is stored as row 1.
  EXPECT_EQ(screen.SaveArea(0, 0, 1, 1, false, {})[kSavedRowOffset], 1);
  // 10 by 10 from row 24, column 79 is cut to 2 by 2.
  EXPECT_EQ(screen.SaveArea(24, 79, 10, 10, false, {}).size(),
            static_cast<size_t>(2 * 2 * 2 + kSavedHeaderSize));
}

// The mono flag given to SaveArea decides how a restore treats the area. An area saved as colour
// is mapped on a mono screen (0x1F to 0x0F), while one saved as mono is written back unchanged.
TEST(ScreenBufferTest, RestoreMapsColourAreasToMono) {
  ScreenBuffer screen;
  screen.WriteRun(kRunSetAttribute, 0x1F, 0, 1, 1, Bytes("x"));
  const std::vector<uint8_t> colour = screen.SaveArea(1, 1, 1, 1, false, {});
  const std::vector<uint8_t> mono = screen.SaveArea(1, 1, 1, 1, true, {});
  screen.SetMonoMapping(true);
  screen.RestoreArea(colour, nullptr);
  EXPECT_EQ(screen.At(1, 1).attr, 0x0F);
  screen.RestoreArea(mono, nullptr);
  EXPECT_EQ(screen.At(1, 1).attr, 0x1F);  // saved on mono: taken as it is
}

TEST(ScreenBufferTest, DamagedSavedAreaChangesNothing) {
  ScreenBuffer screen;
  std::vector<uint8_t> saved = screen.SaveArea(1, 1, 3, 3, false, {});
  saved.resize(saved.size() - 1);
  screen.WriteRun(kRunSetAttribute, 0x4F, 0, 1, 1, Bytes("abc"));
  // A truncated area and a four-byte buffer are both refused before any cell is written, so row 1
  // still shows the "abc" written after the save.
  EXPECT_FALSE(screen.RestoreArea(saved, nullptr));
  EXPECT_FALSE(screen.RestoreArea(std::vector<uint8_t>(4), nullptr));
  EXPECT_EQ(screen.At(1, 1).ch, 'a');
}

TEST(ScreenBufferTest, ClearWindowFillsItsRectangleOnly) {
  ScreenBuffer screen;
  screen.WriteRun(kRunSetAttribute, 0x07, 0, 1, 1, Bytes(std::string(80, '#')));
  // Width 3 and height 1 at column 2, row 1 blank columns 2 to 4 only.
  screen.ClearWindow(0x1F, 3, 1, 2, 1);
  EXPECT_EQ(RowString(screen, 1).substr(0, 6), "#   ##");
  EXPECT_EQ(screen.At(1, 2).attr, 0x1F);
  // Zero sizes from column 79, row 24 reach the lower right corner and leave column 78 alone.
  screen.ClearWindow(0x4E, 0, 0, 79, 24);  // to the lower right corner
  EXPECT_EQ(screen.At(25, 80).attr, 0x4E);
  EXPECT_EQ(screen.At(24, 79).attr, 0x4E);
  EXPECT_EQ(screen.At(24, 78).attr, kAttrNormal);
  // A rectangle far larger than the screen is cut at the edge, not refused.
  screen.ClearWindow(0x70, 200, 200, 80, 25);  // limited to the screen
  EXPECT_EQ(screen.At(25, 80).attr, 0x70);
}

// Off the screen, ReadAttribute gives kAttrOffScreen and AreaIsBlank gives -1. Row 25, column 80
// is still on the screen.
TEST(ScreenBufferTest, ReadAttributeAndAreaIsBlankOffTheScreen) {
  ScreenBuffer screen;
  EXPECT_EQ(screen.ReadAttribute(0, 1), kAttrOffScreen);
  EXPECT_EQ(screen.ReadAttribute(1, 81), kAttrOffScreen);
  EXPECT_EQ(screen.ReadAttribute(25, 80), kAttrNormal);
  EXPECT_EQ(screen.AreaIsBlank(26, 1, 5), -1);
}

TEST(ScreenBufferTest, AreaIsBlankGivesTheSignOfTheFirstNonBlank) {
  ScreenBuffer screen;
  EXPECT_EQ(screen.AreaIsBlank(1, 1, 80), 0);
  screen.WriteRun(kRunSetAttribute, 0x07, 0, 5, 1, Bytes("A"));
  EXPECT_EQ(screen.AreaIsBlank(1, 1, 4), 0);
  // The result is the sign of the first non-blank character: 'A' gives 1. Once 0x01 is written at
  // column 3 it comes first and gives -1.
  EXPECT_EQ(screen.AreaIsBlank(1, 1, 5), 1);
  screen.WriteRun(kRunSetAttribute, 0x07, 1, 3, 1, Bytes("\x01"));
  EXPECT_EQ(screen.AreaIsBlank(1, 1, 5), -1);
}

}  // namespace
}  // namespace taldo::console
