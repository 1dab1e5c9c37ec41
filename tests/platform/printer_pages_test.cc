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

}  // namespace
}  // namespace taldo::platform
