// Text that crosses the tool's edges: strict UTF-8 decoding of the input,
// and messages made safe to show on a terminal.
#ifndef TALDO_TOOLS_TEXT_SAFETY_H_
#define TALDO_TOOLS_TEXT_SAFETY_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace taldo::tools {

// Decodes the UTF-8 character that starts at `text[at]`.  Returns its length
// in bytes (1 to 4) and sets `*code_point`, or returns 0 for anything that is
// not well-formed UTF-8: a stray continuation byte, a truncated sequence, an
// overlong form (C0 81 for "A", E0 81 A9 for "i"), a surrogate (U+D800 to
// U+DFFF) or a value above U+10FFFF.
size_t DecodeUtf8(std::string_view text, size_t at, char32_t* code_point);

// `text` with every byte a terminal could take as a command shown escaped:
// C0 controls and DEL as \xNN (line feed and tab too), C1 controls (U+0080
// to U+009F) as \u0080 style, and bytes that are not well-formed UTF-8 as
// \xNN.  Invisible format characters (IsFormatCharacter) are shown as
// \u202e style too: a direction override copied from the input would
// otherwise turn the rest of the message around.  Everything else is kept,
// so readable text stays readable.
std::string TerminalSafe(std::string_view text);

// Characters that change how the text around them is shown without showing
// anything themselves: the soft hyphen, zero-width characters, direction
// marks, embeddings, overrides and isolates, line and paragraph separators,
// the byte order mark and tag characters.
bool IsFormatCharacter(char32_t code_point);

// True when `code_point` shows as a visible character of its own, so that a
// message may quote it: not for controls, format characters, blanks other
// than the space, combining marks, variation selectors, private-use
// characters and noncharacters.
bool IsVisibleCharacter(char32_t code_point);

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_TEXT_SAFETY_H_
