#include "tools/text_safety.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

namespace taldo::tools {

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

struct Range {
  char32_t first;
  char32_t last;
};

bool InRanges(char32_t cp, const Range* ranges, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (cp >= ranges[i].first && cp <= ranges[i].last) return true;
  }
  return false;
}

constexpr Range kFormat[] = {
    {0x00AD, 0x00AD},    // soft hyphen
    {0x061C, 0x061C},    // Arabic letter mark
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x200B, 0x200F},    // zero-width characters, direction marks
    {0x2028, 0x202E},    // separators, embeddings and overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, isolates
    {0xFEFF, 0xFEFF},    // byte order mark
    {0xFFF9, 0xFFFB},    // interlinear annotation
    {0xE0000, 0xE007F},  // tags
};

constexpr Range kInvisible[] = {
    {0x00A0, 0x00A0},     // no-break space
    {0x0300, 0x036F},     // combining diacritical marks
    {0x1680, 0x1680},     // Ogham space
    {0x1AB0, 0x1AFF},     // combining marks, extended
    {0x1DC0, 0x1DFF},     // combining marks, supplement
    {0x2000, 0x200A},     // spaces of typesetting
    {0x205F, 0x205F},     // medium mathematical space
    {0x20D0, 0x20FF},     // combining marks for symbols
    {0x3000, 0x3000},     // ideographic space
    {0xD800, 0xF8FF},     // surrogates, private use
    {0xFDD0, 0xFDEF},     // noncharacters
    {0xFE00, 0xFE0F},     // variation selectors
    {0xFE20, 0xFE2F},     // combining half marks
    {0xE0100, 0xE01EF},   // variation selectors, supplement
    {0xF0000, 0x10FFFF},  // private use planes
};

}  // namespace

size_t DecodeUtf8(std::string_view text, size_t at, char32_t* code_point) {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t length = 0;
  char32_t cp = 0;
  char32_t smallest = 0;  // the first value that needs this many bytes
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
    smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<uint8_t>(text[at + k]);
    if (!IsContinuation(byte)) return 0;
    cp = (cp << 6) | (byte & 0x3F);
  }
  if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  *code_point = cp;
  return length;
}

std::string TerminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escaped[16];
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    const size_t length = DecodeUtf8(text, i, &cp);
    if (length == 0) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x",
                    static_cast<uint8_t>(text[i]));
      out += escaped;
      ++i;
      continue;
    }
    if (cp < 0x20 || cp == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x",
                    static_cast<unsigned>(cp));
      out += escaped;
    } else if ((cp >= 0x80 && cp <= 0x9F) || IsFormatCharacter(cp)) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x",
                    static_cast<unsigned>(cp));
      out += escaped;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

bool IsFormatCharacter(char32_t code_point) {
  return InRanges(code_point, kFormat, std::size(kFormat));
}

bool IsVisibleCharacter(char32_t code_point) {
  if (code_point <= 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) {
    return false;
  }
  // U+xFFFE and U+xFFFF are noncharacters in every plane.
  if ((code_point & 0xFFFE) == 0xFFFE) return false;
  return !IsFormatCharacter(code_point) &&
         !InRanges(code_point, kInvisible, std::size(kInvisible));
}

}  // namespace taldo::tools
