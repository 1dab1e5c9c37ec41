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

// Appends the UTF-8 form of `code_point` to `out`.
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_CP437_H_
