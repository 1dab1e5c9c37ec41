#include "tools/csv.h"

#include <cstdio>

#include "runtime/console/cp437.h"
#include "tools/text_safety.h"

namespace taldo::tools {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool RowIsEmpty(const CsvRow& row) {
  return row.fields.size() == 1 && row.fields[0].empty();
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
  const bool quote =
      value.find_first_of(",\"\r\n") != std::string_view::npos ||
      (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quote) return std::string(value);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return line;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    console::AppendUtf8(console::Cp437ToUnicode(static_cast<uint8_t>(c)), &out);
  }
  return out;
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
