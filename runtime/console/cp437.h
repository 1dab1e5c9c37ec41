// Code page 437, the PC's character set, and its Unicode glyphs.  The
// terminal shows every byte as its glyph (bytes below 0x20 and 0x7F
// included, so that no screen byte reaches a terminal as a control
// character) and maps typed Unicode text back to bytes.
#ifndef TALDO_RUNTIME_CONSOLE_CP437_H_
#define TALDO_RUNTIME_CONSOLE_CP437_H_

#include <cstdint>
#include <optional>
#include <string>

namespace taldo::console {

// The Unicode code point shown for a code page 437 byte.  NUL shows as a
// blank.
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte for a typed code point: ASCII 0x20..0x7E and the
// characters of 0x80..0xFF; nothing for anything else.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);

// Advice for a code point that code page 437 lacks: the nearest spelling
// that it has, as code page 437 bytes; empty when there is none.  Latin
// letters with diacritics give the letter of the code page with the same
// or a like accent where there is one (U+0150 O with double acute gives
// 0x99, O with diaeresis), otherwise their base letter in the same case
// (U+00D8 O with stroke gives "O", U+0152 ligature OE gives "OE");
// typographic quotes, dashes and the ellipsis give their ASCII forms.
// Nothing is ever converted with it: it names what a user may write.
std::string NearestCp437(char32_t code_point);

// The code page 437 letter that `base` followed by the combining accent
// `mark` (U+0300..U+036F) spells, such as "e" U+0301 for 0x82 (e with
// acute); nothing when the code page has no such letter.  A double acute
// counts as a diaeresis, as in NearestCp437.
std::optional<uint8_t> ComposedCp437(char32_t base, char32_t mark);

// Appends the UTF-8 form of `code_point` to `out`.
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_CP437_H_
