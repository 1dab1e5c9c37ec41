// The PC keyboard as the input back ends see it: keys named by what they are
// (a character, Enter, the keypad minus, F5) plus the modifiers held, turned
// into the keyboard word and shift state that the PC keyboard service would
// return for the same keystroke on a US layout.  The terminal decoder and the
// virtual console's scripts build keystrokes this way; key_translation.h turns
// the words into key codes.
#ifndef TALDO_RUNTIME_CONSOLE_PC_KEYBOARD_H_
#define TALDO_RUNTIME_CONSOLE_PC_KEYBOARD_H_

#include <cstdint>
#include <optional>

namespace taldo::console {

// One keystroke as the PC keyboard service reports it.
struct KeyEvent {
  uint16_t word = 0;  // scan code << 8 | character
  uint8_t shift = 0;  // shift state (kShift* bits of key_translation.h)
  bool operator==(const KeyEvent&) const = default;
};

enum class PcKey : uint8_t {
  kChar,  // a character of code page 437 (see MakeKeyEvent)
  kEsc,
  kEnter,
  kBackspace,
  kTab,
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kF1,  // kF1 .. kF12 follow each other
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kPad0,  // keypad digits with Num Lock on, kPad0 .. kPad9 in order
  kPad1,
  kPad2,
  kPad3,
  kPad4,
  kPad5,
  kPad6,
  kPad7,
  kPad8,
  kPad9,
  kPadDecimal,
  kPadHome,  // keypad keys with Num Lock off
  kPadUp,
  kPadPgUp,
  kPadLeft,
  kPadBegin,  // keypad 5 without Num Lock
  kPadRight,
  kPadEnd,
  kPadDown,
  kPadPgDn,
  kPadIns,
  kPadDel,
  kPadDivide,
  kPadMultiply,
  kPadMinus,
  kPadPlus,
  kPadEnter,
  kPrintScreen,
};

// Modifier bits for MakeKeyEvent.
inline constexpr uint8_t kModShift = 0x01;
inline constexpr uint8_t kModCtrl = 0x02;
inline constexpr uint8_t kModAlt = 0x04;

// The keystroke `key` (with `ch`, a code page 437 character, for kChar) with
// the modifiers `mods`.  A character is taken as typed: an upper-case letter
// or "!" already carries its Shift.  Returns nothing for combinations the PC
// keyboard produces no word for (Ctrl with most punctuation, Alt with the
// keypad digits).
std::optional<KeyEvent> MakeKeyEvent(PcKey key, uint8_t mods, uint8_t ch = 0);

// The scan code of the US-layout key that types the ASCII character `ch`
// (either case, shifted or not); 0 when no key types it.
uint8_t ScanCodeOf(uint8_t ch);

// The character the US-layout key typing `ch` gives with Shift held ("1" ->
// "!", "a" -> "A"); `ch` itself when Shift changes nothing.
uint8_t ShiftedCharacter(uint8_t ch);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_PC_KEYBOARD_H_
