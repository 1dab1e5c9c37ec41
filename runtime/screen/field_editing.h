// What the field editors (string, picture and text) share: the outcome of one
// key typed or pasted, and the case folding of typed characters.
#ifndef TALDO_RUNTIME_SCREEN_FIELD_EDITING_H_
#define TALDO_RUNTIME_SCREEN_FIELD_EDITING_H_

#include <cstdint>

namespace taldo::screen {

// What a key did to the field being edited.
enum class EditOutcome {
  kContinue,  // stay in the field
  kForward,   // the field completes forward
  kBackward,  // entry leaves the field backwards
};

// What a pasted key did to the field being edited.
enum class PasteOutcome {
  kTaken,   // typed (or dropped as text the field refuses); room is left
  kFilled,  // typed, and the field has no room for more
  kNoRoom,  // the field had no room for it: nothing changed
};

// Case folding of code page 437 bytes: only the ASCII letters have a case;
// bytes from 0x80 up are returned unchanged.
inline uint8_t UpperByte(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}
inline uint8_t LowerByte(uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_FIELD_EDITING_H_
