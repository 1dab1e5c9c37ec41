// Printer bytes laid out as the sheets a line printer prints.
#include "runtime/platform/printer_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taldo::platform {
namespace {

using Pages = std::vector<std::vector<std::string>>;

Pages Lines(std::string_view bytes) {
  Pages pages;
  for (const PrinterPage& page : LayOutPrinterPages(bytes)) {
    pages.push_back(page.lines);
  }
  return pages;
}

TEST(PrinterPagesTest, BytesGiveTheSheetsALinePrinterPrints) {
  struct Case {
    std::string bytes;
    Pages pages;
  };
  const Case cases[] = {
      // A report's page: header lines LF CR, a body line CR LF CR, the footer
      // with its form feed, and the carriage return after it (no page).
      {"\rHEAD 1\n\rHEAD 2\r\n\n\rBODY\r\n\r\r\n\r\f\r",
       {{"HEAD 1", "HEAD 2", "", "BODY"}}},
      // Every form feed ends a page, an empty one too, and the next starts at
      // its top left.
      {"ONE\f\fTHREE\f", {{"ONE"}, {}, {"THREE"}}},
      // Text after the last form feed is a page of its own.
      {"ONE\fTWO", {{"ONE"}, {"TWO"}}},
      {"\r\n\r\n", {}},
      {"", {}},
      // LF keeps the column; CR goes back to the first one.
      {"AB\nCD\r\nE", {{"AB", "  CD", "E"}}},
      // Overprinting: a character replaces one, a blank erases nothing.
      {"ABC\r  X\rZ", {{"ZBX"}}},
      {"AB\bC", {{"AC"}}},
      {"\bA", {{"A"}}},
      {"A\tB", {{"A       B"}}},
      // Other control bytes are printer commands and take no place.
      {std::string("A\x00\x1b\x01\x7f"
                   "B",
                   6),
       {{"AB"}}},
      // Trailing blanks are dropped; leading ones kept.
      {"  A   \r\n", {{"  A"}}},
      // Code page 437: box drawing, accented letters, symbols.
      {"\xda\xc4\xc2\xbf\r\n\xb3\xba\xdb\xb3\r\n\xc0\xc4\xc1\xd9",
       {{"┌─┬┐", "│║█│", "└─┴┘"}}},
      {"Caf\x82 M\x81ller Se\xa4or \x9c\xe1\xf8", {{"Café Müller Señor £ß°"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.bytes), c.pages)
        << "bytes: " << ::testing::PrintToString(c.bytes);
  }
}

TEST(PrinterPagesTest, OnlyCharactersOtherThanBlanksPrintInk) {
  const struct {
    std::string bytes;
    bool ink;
  } cases[] = {
      {"", false},
      {std::string(1000, '\0'), false},
      {"\f\f\f", false},
      {" \r\n\t\b\x1b\x7f", false},
      {std::string("\0\0A", 3), true},
      {"\f.", true},
      {"\xb3", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintsInk(c.bytes), c.ink)
        << "bytes: " << ::testing::PrintToString(c.bytes);
    // Ink or not, the layout agrees.
    bool laid_out_ink = false;
    for (const auto& page : Lines(c.bytes)) {
      for (const std::string& line : page) laid_out_ink |= !line.empty();
    }
    EXPECT_EQ(laid_out_ink, c.ink);
  }
}

// Lines longer than the columns go on below, cut at characters (a glyph of
// several UTF-8 bytes is never split); the lines after them move down.
TEST(PrinterPagesTest, LongLinesWrapOntoTheLinesBelow) {
  const struct {
    std::vector<std::string> lines;
    size_t columns;
    std::vector<std::string> wrapped;
  } cases[] = {
      {{"ABCDEFG", "", "H"}, 3, {"ABC", "DEF", "G", "", "H"}},
      {{"ABCDEF"}, 3, {"ABC", "DEF"}},
      {{"ABC"}, 3, {"ABC"}},
      {{"┌─┬┐│"}, 2, {"┌─", "┬┐", "│"}},
      {{"Café Müller"}, 4, {"Café", " Mül", "ler"}},
      {{}, 3, {}},
  };
  for (const auto& c : cases) {
    PrinterPage page;
    page.lines = c.lines;
    EXPECT_EQ(WrapPrinterPage(page, c.columns).lines, c.wrapped)
        << ::testing::PrintToString(c.lines) << " at " << c.columns;
  }
  EXPECT_EQ(LineColumns("┌─┬┐ Café"), 9u);
}

}  // namespace
}  // namespace taldo::platform
