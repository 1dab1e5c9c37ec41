/*
 * Turns a stream of line-printer bytes into pages of UTF-8 text lines. LayOutPrinterPages moves a
 * line and column cursor over the bytes and drops each printing byte onto a Sheet. A form feed
 * finishes the sheet, which turns each line into UTF-8 through the shared glyph table. LineColumns
 * and WrapPrinterPage then work on those UTF-8 lines, counting characters by their lead bytes.
 */
#include "runtime/platform/printer_pages.h"

#include <iconv.h>

#include <array>
#include <cstddef>

namespace taldo::platform {
namespace {

constexpr size_t kTabWidth = 8;
constexpr char kDelete = 0x7F;

// The UTF-8 text of every byte of code page 437, made once by the C
// library's converter.  A byte it cannot convert (no converter installed)
// shows as '?'.
const std::array<std::string, 256>& GlyphTable() {
  // Built once, on first use, by the lambda. Sheet::Finish and Cp437Glyph both read it, and C++
  // makes the one-time initialization of a local static thread-safe.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> glyphs;
    iconv_t converter = ::iconv_open("UTF-8", "IBM437");
    for (int byte = 0; byte < 256; ++byte) {
      std::string& glyph = glyphs[static_cast<size_t>(byte)];
      // Bytes below 0x80 are copied as they are; only 128 to 255 go through the converter.
      if (byte < 0x80) {
        glyph.assign(1, static_cast<char>(byte));
        continue;
      }
      char in = static_cast<char>(byte);
      char out[8];
      char* in_next = &in;
      char* out_next = out;
      size_t in_left = 1;
      size_t out_left = sizeof(out);
      // When iconv_open failed, the converter is (iconv_t)-1, and every byte from 128 up becomes
      // '?'.
      if (converter != reinterpret_cast<iconv_t>(-1) &&
          ::iconv(converter, &in_next, &in_left, &out_next, &out_left) !=
              static_cast<size_t>(-1)) {
        glyph.assign(out, static_cast<size_t>(out_next - out));
      } else {
        glyph.assign(1, '?');
      }
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) ::iconv_close(converter);
    return glyphs;
  }();
  return table;
}

// A sheet being printed: lines of code page 437 bytes.
class Sheet {
 public:
  // Grows the sheet as needed, filling with blanks. A blank never overwrites a byte: Put(0,0,'A')
  // then Put(0,0,' ') keeps "A". Put(2,3,'x') on an empty sheet gives two empty lines and then "
  // x".
  void Put(size_t line, size_t column, char byte) {
    if (lines_.size() <= line) lines_.resize(line + 1);
    std::string& text = lines_[line];
    if (text.size() <= column) text.resize(column + 1, ' ');
    if (byte != ' ') text[column] = byte;
  }

  bool HasInk() const {
    for (const std::string& line : lines_) {
      if (line.find_first_not_of(' ') != std::string::npos) return true;
    }
    return false;
  }

  // Clears the lines, so the same Sheet starts the next page empty.
  PrinterPage Finish() {
    PrinterPage page;
    for (const std::string& line : lines_) {
      std::string utf8;
      // For an all-blank line this is npos, so the line is kept as an empty string.
      const size_t end = line.find_last_not_of(' ');
      if (end != std::string::npos) {
        for (size_t i = 0; i <= end; ++i) {
          utf8 += GlyphTable()[static_cast<unsigned char>(line[i])];
        }
      }
      page.lines.push_back(std::move(utf8));
    }
    lines_.clear();
    return page;
  }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

std::string Cp437Glyph(unsigned char byte) { return GlyphTable()[byte]; }

bool PrintsInk(std::string_view bytes) {
  for (char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    // Bytes 128 to 255 count as ink here, because the test is on the unsigned value.
    if (code > ' ' && byte != kDelete) return true;
  }
  return false;
}

size_t LineColumns(std::string_view line) {
  size_t columns = 0;
  for (char byte : line) {
    // Every byte but a UTF-8 continuation byte starts a character.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

PrinterPage WrapPrinterPage(const PrinterPage& page, size_t columns) {
  // A width of 0 is treated as 1, so every piece holds at least one character.
  if (columns == 0) columns = 1;
  PrinterPage wrapped;
  for (const std::string& line : page.lines) {
    size_t start = 0;  // byte offset of the piece being cut
    size_t count = 0;  // characters in it so far
    for (size_t i = 0; i < line.size(); ++i) {
      // Continuation bytes are skipped, so a cut falls only before a lead byte and never splits a
      // character.
      if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
      // The cut comes when character columns+1 starts. With columns 3, "abcdefg" gives "abc",
      // "def" and "g".
      if (count == columns) {
        wrapped.lines.push_back(line.substr(start, i - start));
        start = i;
        count = 0;
      }
      ++count;
    }
    // The rest of the line; an empty line stays one empty line.
    wrapped.lines.push_back(line.substr(start));
  }
  return wrapped;
}

std::vector<PrinterPage> LayOutPrinterPages(std::string_view bytes) {
  std::vector<PrinterPage> pages;
  Sheet sheet;
  size_t line = 0;
  size_t column = 0;
  for (char byte : bytes) {
    switch (byte) {
      case kFormFeed:
        pages.push_back(sheet.Finish());
        line = 0;
        column = 0;
        break;
      case kLineFeed:
        ++line;
        break;
      case kCarriageReturn:
        column = 0;
        break;
      case kBackspace:
        if (column > 0) --column;
        break;
      case kTab:
        // From column 3 the cursor goes to 8; from column 8 it goes to 16.
        column = (column / kTabWidth + 1) * kTabWidth;
        break;
      default:
        // The cast makes bytes 128 to 255 print, even where char is signed.
        if (static_cast<unsigned char>(byte) < 0x20 || byte == kDelete) break;
        sheet.Put(line, column, byte);
        ++column;
    }
  }
  // So "abc\f" gives one page, "\f\f" gives two empty pages, and "   " gives none.
  if (sheet.HasInk()) pages.push_back(sheet.Finish());
  return pages;
}

}  // namespace taldo::platform
