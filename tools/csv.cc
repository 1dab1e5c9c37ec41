#include "tools/csv.h"

#include <array>
#include <cstdio>

#include "runtime/console/cp437.h"
#include "tools/text_safety.h"

namespace taldo::tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool RowIsEmpty(const CsvRow& row) {
  return row.fields.size() == 1 && row.fields[0].empty();
}

// A comma, a quote, CR or LF in the value, or a blank at either end.  (One
// loop with plain compares: find_first_of of a set of characters makes a
// call for every character of the value.)
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  for (char c : value) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendQuoted(std::string_view value, std::string* out) {
  out->push_back('"');
  for (char c : value) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

// The UTF-8 form of the glyph of each code page 437 byte, made once from the
// console's table: an export translates every byte it writes.
struct Utf8Glyph {
  uint8_t size = 0;
  bool needs_quotes = false;  // a comma, a quote, CR or LF
  char bytes[4] = {};
};
using Utf8Glyphs = std::array<Utf8Glyph, 256>;

Utf8Glyphs MakeUtf8Glyphs() {
  Utf8Glyphs glyphs;
  for (int byte = 0; byte < 256; ++byte) {
    std::string text;
    console::AppendUtf8(console::Cp437ToUnicode(static_cast<uint8_t>(byte)),
                        &text);
    Utf8Glyph& glyph = glyphs[byte];
    glyph.size = static_cast<uint8_t>(text.size());
    glyph.needs_quotes = text.find_first_of(",\"\r\n") != std::string::npos;
    text.copy(glyph.bytes, text.size());
  }
  return glyphs;
}

const Utf8Glyphs& Cp437Utf8Glyphs() {
  static const Utf8Glyphs glyphs = MakeUtf8Glyphs();
  return glyphs;
}

// Printable ASCII: its own glyph, one byte in UTF-8.
bool IsPlainAscii(char c) { return c >= 0x20 && c < 0x7F; }

// Makes the text appended to `out` from `start` on into a quoted field.
void QuoteFrom(size_t start, std::string* out) {
  const std::string value = out->substr(start);
  out->resize(start);
  AppendQuoted(value, out);
}

}  // namespace

CsvError ParseCsv(std::string_view text, std::vector<CsvRow>* rows) {
  rows->clear();
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    CsvRow row;
    row.line = line;
    bool row_done = false;
    while (!row_done) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        const int quote_line = line;
        ++i;
        for (;;) {
          if (i >= text.size()) {
            return {quote_line, "quoted field is not closed"};
          }
          const char c = text[i++];
          if (c == '"') {
            if (i < text.size() && text[i] == '"') {
              field += '"';
              ++i;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          field += c;
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          return {line, "character after a closing quote"};
        }
      } else {
        while (
            i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          if (text[i] == '"') return {line, "quote inside an unquoted field"};
          field += text[i++];
        }
      }
      row.fields.push_back(std::move(field));
      if (i >= text.size()) {
        row_done = true;
      } else if (text[i] == ',') {
        ++i;
      } else {
        i += text[i] == '\r' ? 2 : 1;
        ++line;
        row_done = true;
      }
    }
    if (!RowIsEmpty(row)) rows->push_back(std::move(row));
  }
  return {};
}

std::string CsvField(std::string_view value) {
  std::string out;
  AppendCsvField(value, &out);
  return out;
}

void AppendCsvField(std::string_view value, std::string* out) {
  if (NeedsQuotes(value)) {
    AppendQuoted(value, out);
  } else {
    out->append(value);
  }
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    AppendCsvField(fields[i], &line);
  }
  line += "\r\n";
  return line;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  AppendCp437AsUtf8(bytes, &out);
  return out;
}

void AppendCp437CsvField(std::string_view bytes, std::string* out) {
  const Utf8Glyphs& glyphs = Cp437Utf8Glyphs();
  const size_t start = out->size();
  bool quote = false;
  size_t i = 0;
  while (i < bytes.size()) {
    // A run of printable ASCII goes as it is, in one append.
    size_t end = i;
    for (; end < bytes.size() && IsPlainAscii(bytes[end]); ++end) {
      quote |= bytes[end] == ',' || bytes[end] == '"';
    }
    out->append(bytes.data() + i, end - i);
    if (end == bytes.size()) break;
    const Utf8Glyph& glyph = glyphs[static_cast<uint8_t>(bytes[end])];
    out->append(glyph.bytes, glyph.size);
    quote |= glyph.needs_quotes;
    i = end + 1;
  }
  if (out->size() > start) {
    quote |= (*out)[start] == ' ' || out->back() == ' ';
  }
  if (quote) QuoteFrom(start, out);
}

void AppendCp437AsUtf8(std::string_view bytes, std::string* out) {
  const Utf8Glyphs& glyphs = Cp437Utf8Glyphs();
  size_t i = 0;
  while (i < bytes.size()) {
    // A run of printable ASCII goes as it is, in one append.
    size_t end = i;
    while (end < bytes.size() && IsPlainAscii(bytes[end])) ++end;
    out->append(bytes.data() + i, end - i);
    if (end == bytes.size()) return;
    const Utf8Glyph& glyph = glyphs[static_cast<uint8_t>(bytes[end])];
    out->append(glyph.bytes, glyph.size);
    i = end + 1;
  }
}

bool Utf8ToCp437(std::string_view text, std::string* bytes,
                 std::string* problem) {
  bytes->clear();
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(text, i, &cp);
    if (length == 0) {
      *problem = "invalid UTF-8";
      return false;
    }
    i += length;
    const std::optional<uint8_t> byte = console::UnicodeToCp437(cp);
    if (!byte) {
      char text_cp[32];
      std::snprintf(text_cp, sizeof text_cp, "U+%04X",
                    static_cast<unsigned>(cp));
      *problem =
          std::string("character ") + text_cp + " is not in code page 437";
      return false;
    }
    bytes->push_back(static_cast<char>(*byte));
  }
  return true;
}

}  // namespace taldo::tools
