// What the field editors (string, picture and text) share: the outcome of one
// key, and the case folding of typed characters.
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
