// The pages a line printer would put on paper for a stream of printer bytes,
// as text: what a document printer (a PDF file) draws, one page per sheet.
//
// The bytes are read as a line printer reads them:
//   FF (12)   ends the sheet; printing goes on at the top left of a new one;
//   LF (10)   moves down one line, keeping the column;
//   CR (13)   goes back to the first column of the line;
//   BS (8)    goes back one column (not before the first);
//   TAB (9)   goes on to the next multiple of eight columns;
//   other control bytes (below 32, and 127) are printer commands and print
//   nothing.
// Every other byte is a code page 437 character printed at the current
// place, which then moves one column right.  A character printed where
// another one stands replaces it; a blank never erases one (overprinting).
//
// Every FF ends a page, an empty one too.  What follows the last FF is a
// page only when it holds a character that is not blank.
#ifndef TALDO_RUNTIME_PLATFORM_PRINTER_PAGES_H_
#define TALDO_RUNTIME_PLATFORM_PRINTER_PAGES_H_

#include <string>
#include <string_view>
#include <vector>

namespace taldo::platform {

// Fixed printer control bytes.
inline constexpr char kFormFeed = '\f';
inline constexpr char kLineFeed = '\n';
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kBackspace = '\b';
inline constexpr char kTab = '\t';

// One printed sheet: its lines from the top (the first printer line is
// lines[0]), each in UTF-8 without trailing blanks.  Blank lines are kept
// as empty strings so that every line keeps its place on the page.
struct PrinterPage {
  std::vector<std::string> lines;
};

std::vector<PrinterPage> LayOutPrinterPages(std::string_view bytes);

// True when `bytes` print at least one character that is not blank: a byte
// from 33 up other than 127.  Bytes without one (blanks, control bytes,
// form feeds, NULs) print empty sheets at most.
bool PrintsInk(std::string_view bytes);

// The characters (glyphs, not bytes) of a laid-out line.
size_t LineColumns(std::string_view line);

// `page` with every line longer than `columns` characters (columns >= 1)
// broken into lines of `columns` characters and a last one of the rest,
// one below the other; the lines after it move down.  Nothing is lost.
PrinterPage WrapPrinterPage(const PrinterPage& page, size_t columns);

// The UTF-8 text of one code page 437 character (a byte from 32 up).
std::string Cp437Glyph(unsigned char byte);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_PRINTER_PAGES_H_
