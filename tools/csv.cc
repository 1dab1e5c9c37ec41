/*
 * Reads and writes CSV text and translates between code page 437 bytes and UTF-8. ParseCsv splits
 * text into rows of fields and stops at the first malformed spot, returning its line. The writers
 * quote a field only when it needs it. The code page 437 writers translate through a 256-entry
 * glyph table that is built once and shared. Utf8ToCp437 converts the other way; when a character
 * cannot be converted, Cp437Problems describes it and names the nearest code page 437 form it can
 * find.
 */
#include "tools/csv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "runtime/console/cp437.h"
#include "tools/text_safety.h"

namespace taldo::tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A blank line parses as a single empty field (so does a line holding only ""), and such rows are
// dropped rather than kept as rows.
bool RowIsEmpty(const CsvRow& row) {
  return row.fields.size() == 1 && row.fields[0].empty();
}

// A comma, a quote, CR or LF in the value, or a blank at either end.  (One
// loop with plain compares: find_first_of of a set of characters makes a
// call for every character of the value.)
bool NeedsQuotes(std::string_view value) {
  // An empty value is written bare, so it shows as nothing between two commas.
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  for (char c : value) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendQuoted(std::string_view value, std::string* out) {
  // Each quote inside is doubled: a"b becomes "a""b".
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
    // copy writes no terminator; size alone gives how many of the four bytes are used.
    text.copy(glyph.bytes, text.size());
  }
  return glyphs;
}

const Utf8Glyphs& Cp437Utf8Glyphs() {
  // A function-local static, so the table is built on first use, only once, even across threads.
  static const Utf8Glyphs glyphs = MakeUtf8Glyphs();
  return glyphs;
}

// The combining diacritical marks: accents written after their letter.
constexpr char32_t kFirstCombining = 0x0300;
constexpr char32_t kLastCombining = 0x036F;

// "U+00D8" for U+00D8.
std::string CodePointName(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return name;
}

// Printable ASCII: its own glyph, one byte in UTF-8.
bool IsPlainAscii(char c) { return c >= 0x20 && c < 0x7F; }

// Makes the text appended to `out` from `start` on into a quoted field.
void QuoteFrom(size_t start, std::string* out) {
  // The tail is copied out first because AppendQuoted appends to the same string it would be
  // reading from.
  const std::string value = out->substr(start);
  out->resize(start);
  AppendQuoted(value, out);
}

}  // namespace

CsvError ParseCsv(std::string_view text, std::vector<CsvRow>* rows) {
  rows->clear();
  // The byte order mark is skipped only at the very start of the text.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // Line ends inside quoted fields also advance the count, so reported lines match the input's
  // physical lines.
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
        // After a closing quote only a comma, LF, CRLF or the end of the text may follow. A lone
        // CR here is an error, while in an unquoted field it stays part of the value.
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
      // Text that ends without a line end still closes its last row. "a," ends as two fields, "a"
      // and "", because the loop runs once more after the comma.
      if (i >= text.size()) {
        row_done = true;
      } else if (text[i] == ',') {
        ++i;
      } else {
        // Skips two bytes for CRLF and one for LF.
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
  // Every line ends in CRLF, the last one included.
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
    // Inside a printable ASCII run only a comma or a quote can force quotes. CR and LF are not
    // printable, so they go through the glyph table and its needs_quotes flag.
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
  // The blank test looks at the translated UTF-8 output, so it runs only after the whole field is
  // written.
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
  // On failure `bytes` keeps what was converted before the bad character.
  bytes->clear();
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(text, i, &cp);
    const std::optional<uint8_t> byte =
        length == 0 ? std::nullopt : console::UnicodeToCp437(cp);
    if (!byte) {
      *problem = Cp437Problems(text).front();
      return false;
    }
    i += length;
    bytes->push_back(static_cast<char>(*byte));
  }
  return true;
}

std::vector<std::string> Cp437Problems(std::string_view text) {
  std::vector<std::string> problems;
  // A combining mark is keyed with the character before it, so the same accent after two different
  // letters gives two messages. Any other character is keyed with base 0 and is reported once,
  // however often it appears.
  std::vector<std::pair<char32_t, char32_t>> named;  // (base, code point)
  char32_t previous = 0;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(text, i, &cp);
    if (length == 0) {
      problems.push_back("invalid UTF-8 at byte " + std::to_string(i + 1));
      // After invalid UTF-8 the code point boundaries are unknown, so the scan ends there.
      break;
    }
    i += length;
    const char32_t base = previous;
    // The previous code point is kept even when it converts, since it is the base of a combining
    // mark that follows.
    previous = cp;
    if (console::UnicodeToCp437(cp)) continue;
    const bool combining = cp >= kFirstCombining && cp <= kLastCombining;
    const std::pair<char32_t, char32_t> key(combining ? base : 0, cp);
    if (std::find(named.begin(), named.end(), key) != named.end()) continue;
    named.push_back(key);
    std::string problem;
    std::string nearest;
    if (combining && base != 0 && IsVisibleCharacter(base)) {
      problem = "combining accent " + CodePointName(cp) + " after \"";
      console::AppendUtf8(base, &problem);
      problem += "\"";
      // A letter with its accent may exist as one code page 437 byte. If it does not, the nearest
      // form of the base letter is offered instead.
      if (const std::optional<uint8_t> letter =
              console::ComposedCp437(base, cp)) {
        nearest = std::string(1, static_cast<char>(*letter));
      } else {
        nearest = console::NearestCp437(base);
      }
    } else {
      problem = "character ";
      if (IsVisibleCharacter(cp)) {
        problem += "\"";
        console::AppendUtf8(cp, &problem);
        problem += "\" (" + CodePointName(cp) + ")";
      } else {
        problem += CodePointName(cp);
      }
      nearest = console::NearestCp437(cp);
    }
    problem += " is not in code page 437";
    if (!nearest.empty()) {
      problem += "; the nearest it has is \"" + Cp437ToUtf8(nearest) + "\"";
    }
    problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace taldo::tools
