// Translation of PC keyboard words into the program's key codes.
//
// A PC keyboard word is what the PC keyboard service returns for one
// keystroke: the scan code in the high byte, the character in the low byte
// (0x00 or 0xE0 for keys that produce no character).  Together with the shift
// state at the time of the keystroke it determines the program's key code
// (key_codes.h).  Every input back end produces keyboard words and shift
// states; only this translation turns them into key codes.
#ifndef TALDO_RUNTIME_CONSOLE_KEY_TRANSLATION_H_
#define TALDO_RUNTIME_CONSOLE_KEY_TRANSLATION_H_

#include <cstdint>
#include <span>

#include "runtime/console/key_codes.h"

namespace taldo::console {

// Shift state bits as the PC keyboard reports them (fixed).
inline constexpr uint8_t kShiftRight = 0x01;
inline constexpr uint8_t kShiftLeft = 0x02;
inline constexpr uint8_t kShiftCtrl = 0x04;
inline constexpr uint8_t kShiftAlt = 0x08;
inline constexpr uint8_t kShiftScrollLock = 0x10;
inline constexpr uint8_t kShiftNumLock = 0x20;
inline constexpr uint8_t kShiftCapsLock = 0x40;
inline constexpr uint8_t kShiftInsert = 0x80;

// Keyboard words of the keys whose Shift and Ctrl forms are told apart by the
// shift state rather than by the word (fixed).
inline constexpr uint16_t kWordEsc = 0x011B;
inline constexpr uint16_t kWordBackspace = 0x0E08;
inline constexpr uint16_t kWordCtrlBackspace = 0x0E7F;
inline constexpr uint16_t kWordEnter = 0x1C0D;
inline constexpr uint16_t kWordCtrlEnter = 0x1C0A;
inline constexpr uint16_t kWordSpace = 0x3920;
inline constexpr uint16_t kWordPadMinus = 0x4A2D;
inline constexpr uint16_t kWordPadPlus = 0x4E2B;
inline constexpr uint16_t kWordPadEnter = 0xE00D;

// One row of the translation table: a keyboard word and the key code it
// gives (0: the key is swallowed).
struct KeyTableRow {
  uint16_t word;
  KeyCode code;
};

// The translation table, sorted by keyboard word.
std::span<const KeyTableRow> KeyTable();

// Translates one keystroke.  `shift` is the shift state that belongs to the
// keystroke.  Returns 0 when the key is to be swallowed.
KeyCode TranslateKey(uint16_t word, uint8_t shift);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_KEY_TRANSLATION_H_
