// The program's 16-bit key codes.  The high byte is the class of the key, the
// low byte the character or the number of the key within its class.  These
// values are fixed: screens, trapped-key lists and the application compare
// against them.
#ifndef TALDO_RUNTIME_CONSOLE_KEY_CODES_H_
#define TALDO_RUNTIME_CONSOLE_KEY_CODES_H_

#include <cstdint>

namespace taldo::console {

using KeyCode = uint16_t;

// Classes (high byte, fixed).
inline constexpr KeyCode kClassCharacter = 0x0000;  // plain character
inline constexpr KeyCode kClassNamed = 0x0100;      // named key
inline constexpr KeyCode kClassCtrl = 0x0200;       // Ctrl + character
inline constexpr KeyCode kClassAlt = 0x0400;        // Alt + character
inline constexpr KeyCode kClassFunction = 0x0800;   // F1..F12
inline constexpr KeyCode kClassCtrlFunction = 0x0A00;
inline constexpr KeyCode kClassAltFunction = 0x0C00;
inline constexpr KeyCode kClassShiftFunction = 0x0E00;

// Named keys (fixed).
inline constexpr KeyCode kKeyEsc = 0x0100;
inline constexpr KeyCode kKeyEnter = 0x0101;  // main and keypad Enter
inline constexpr KeyCode kKeyBackspace = 0x0102;
inline constexpr KeyCode kKeyTab = 0x0103;
inline constexpr KeyCode kKeyPadStar = 0x0104;
inline constexpr KeyCode kKeyHome = 0x0105;
inline constexpr KeyCode kKeyUp = 0x0106;
inline constexpr KeyCode kKeyPgUp = 0x0107;
inline constexpr KeyCode kKeyPadMinus = 0x0108;
inline constexpr KeyCode kKeyLeft = 0x0109;
inline constexpr KeyCode kKeyRight = 0x010A;
inline constexpr KeyCode kKeyPadPlus = 0x010B;
inline constexpr KeyCode kKeyEnd = 0x010C;
inline constexpr KeyCode kKeyDown = 0x010D;
inline constexpr KeyCode kKeyPgDn = 0x010E;
inline constexpr KeyCode kKeyIns = 0x010F;
inline constexpr KeyCode kKeyDel = 0x0110;
inline constexpr KeyCode kKeyShiftEsc = 0x0111;
inline constexpr KeyCode kKeyShiftEnter = 0x0112;
inline constexpr KeyCode kKeyShiftBackspace = 0x0113;
inline constexpr KeyCode kKeyShiftTab = 0x0114;
inline constexpr KeyCode kKeyShiftPadMinus = 0x0115;
inline constexpr KeyCode kKeyShiftPadPlus = 0x0116;
inline constexpr KeyCode kKeyCtrlEsc = 0x0117;
inline constexpr KeyCode kKeyCtrlEnter = 0x0118;
inline constexpr KeyCode kKeyCtrlBackspace = 0x0119;
inline constexpr KeyCode kKeyCtrlPrtSc = 0x011A;
inline constexpr KeyCode kKeyCtrlHome = 0x011B;
inline constexpr KeyCode kKeyCtrlPgUp = 0x011C;
inline constexpr KeyCode kKeyCtrlLeft = 0x011D;
inline constexpr KeyCode kKeyCtrlRight = 0x011E;
inline constexpr KeyCode kKeyCtrlEnd = 0x011F;
inline constexpr KeyCode kKeyCtrlPgDn = 0x0120;
inline constexpr KeyCode kKeyShiftSpace = 0x0121;
inline constexpr KeyCode kKeyCtrlSpace = 0x0122;

// Ctrl + character: Ctrl-A 0x0241 .. Ctrl-Z 0x025A and a few others (fixed).
constexpr KeyCode CtrlKey(char upper) {
  return static_cast<KeyCode>(kClassCtrl | static_cast<uint8_t>(upper));
}
inline constexpr KeyCode kKeyCtrlC = 0x0243;
inline constexpr KeyCode kKeyCtrlP = 0x0250;
inline constexpr KeyCode kKeyCtrlQ = 0x0251;
inline constexpr KeyCode kKeyCtrlS = 0x0253;
inline constexpr KeyCode kKeyCtrlLeftBracket = 0x025B;
inline constexpr KeyCode kKeyCtrlBackslash = 0x025C;
inline constexpr KeyCode kKeyCtrlRightBracket = 0x025D;
inline constexpr KeyCode kKeyCtrlMinus = 0x022D;
inline constexpr KeyCode kKeyCtrl2 = 0x0232;
inline constexpr KeyCode kKeyCtrl6 = 0x0236;

// Alt + character: Alt-A 0x0441 .. Alt-Z 0x045A, Alt-0 .. Alt-9 0x0430 ..
// 0x0439, Alt-minus 0x042D, Alt-= 0x043D (fixed).
constexpr KeyCode AltKey(char upper) {
  return static_cast<KeyCode>(kClassAlt | static_cast<uint8_t>(upper));
}

// Function keys F1..F12 and their Ctrl, Alt and Shift forms (n = 1..12).
constexpr KeyCode FunctionKey(int n) {
  return static_cast<KeyCode>(kClassFunction | n);
}
constexpr KeyCode CtrlFunctionKey(int n) {
  return static_cast<KeyCode>(kClassCtrlFunction | n);
}
constexpr KeyCode AltFunctionKey(int n) {
  return static_cast<KeyCode>(kClassAltFunction | n);
}
constexpr KeyCode ShiftFunctionKey(int n) {
  return static_cast<KeyCode>(kClassShiftFunction | n);
}
inline constexpr KeyCode kKeyF1 = 0x0801;
inline constexpr KeyCode kKeyF10 = 0x080A;

// Key codes from this value up go through the function-key hook.
inline constexpr KeyCode kFirstFunctionKeyCode = kKeyF1;

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_KEY_CODES_H_
