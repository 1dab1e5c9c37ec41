// The string functions of the application: Centre, Substring, Clip and
// Character.  Results are at most 255 characters.
#ifndef TALDO_RUNTIME_CORE_STRING_FUNCTIONS_H_
#define TALDO_RUNTIME_CORE_STRING_FUNCTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace taldo::core {

// The text cut or blank-filled to `width` (default: the text's length; at
// most 255) with its non-blank part centred: (width - L + 1) / 2 blanks in
// front of the L characters that remain without outer blanks.  A text of
// blanks only stays blanks.  The result has exactly the width.
std::string Centre(std::string_view text, std::optional<int> width = {});

// At most `length` characters (default 1; 0 or less gives none) from
// `start` (default 1; a negative start counts from the end, -1 the last
// character; then clamped to the text).  When a length was given and the
// text ends before it, the result is blank-filled to that length (at most
// 255).
std::string Substring(std::string_view text, int start = 1,
                      std::optional<int> length = {});

// The text without its trailing blanks.
std::string Clip(std::string_view text);

// The one-character string of the low byte of a key code or number.
std::string Character(int32_t code);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_STRING_FUNCTIONS_H_
