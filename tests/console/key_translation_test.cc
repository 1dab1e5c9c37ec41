/*
 * Checks TranslateKey, which turns a keyboard word and a shift-state byte into a KeyCode, against
 * a table of cases, and checks that KeyTable is ordered by word. The word alone does not decide
 * the result: the same word 0x011B gives Esc, Shift-Esc or Ctrl-Esc depending on the shift byte,
 * and some pairs give 0, meaning the key is swallowed. The cases also fix the numeric families.
 * Ctrl letters put 0x02 above the capital, so Ctrl-A is 0x0241, and Alt keys put 0x04 there.
 * Function keys put a class byte above the key number: F1 is 0x0801, Shift-F1 0x0E01, Ctrl-F10
 * 0x0A0A and Alt-F1 0x0C01.
 */
#include "runtime/console/key_translation.h"

#include <gtest/gtest.h>

namespace taldo::console {
namespace {

// One expectation. The name is printed only on failure, word and shift go to TranslateKey, and
// code is the KeyCode wanted, or 0 where the key must be swallowed.
struct Case {
  const char* name;
  uint16_t word;
  uint8_t shift;
  KeyCode code;
};

TEST(KeyTranslationTest, WordsAndShiftStatesGiveTheirKeyCodes) {
  // Ctrl with Shift on Esc gives plain Esc, while Num Lock with Shift still gives Shift-Esc, so
  // the result depends on the combination of shift bits, not on each bit alone. Words with a low
  // byte of 0xE0 (the grey keys) map like their keypad twins. Words of the 0x81xx and 0xB0xx forms
  // are translated as well.
  const Case cases[] = {
      {"Esc", 0x011B, 0, kKeyEsc},
      {"Shift-Esc", 0x011B, kShiftLeft, kKeyShiftEsc},
      {"right Shift-Esc", 0x011B, kShiftRight, kKeyShiftEsc},
      {"Ctrl-Esc", 0x011B, kShiftCtrl, kKeyCtrlEsc},
      {"Ctrl-Shift-Esc is plain Esc", 0x011B, kShiftCtrl | kShiftLeft, kKeyEsc},
      {"Esc with Num Lock", 0x011B, kShiftNumLock | kShiftLeft, kKeyShiftEsc},
      {"Alt-Esc swallowed", 0x0100, kShiftAlt, 0},
      {"Backspace", 0x0E08, 0, kKeyBackspace},
      {"Shift-Backspace", 0x0E08, kShiftLeft, kKeyShiftBackspace},
      {"Ctrl + Backspace word swallowed", 0x0E08, kShiftCtrl, 0},
      {"Ctrl-Backspace", 0x0E7F, kShiftCtrl, kKeyCtrlBackspace},
      {"Alt-Backspace swallowed", 0x0E00, kShiftAlt, 0},
      {"Enter", 0x1C0D, 0, kKeyEnter},
      {"Shift-Enter", 0x1C0D, kShiftLeft, kKeyShiftEnter},
      {"Ctrl + Enter word swallowed", 0x1C0D, kShiftCtrl, 0},
      {"Ctrl-Enter", 0x1C0A, kShiftCtrl, kKeyCtrlEnter},
      {"keypad Enter", 0xE00D, 0, kKeyEnter},
      {"Shift-keypad Enter", 0xE00D, kShiftLeft, kKeyShiftEnter},
      {"Space", 0x3920, 0, 0x0020},
      {"Shift-Space", 0x3920, kShiftLeft, kKeyShiftSpace},
      {"Ctrl-Space", 0x3920, kShiftCtrl, kKeyCtrlSpace},
      {"Alt-Space is a space", 0x3920, kShiftAlt, 0x0020},
      {"keypad minus", 0x4A2D, 0, kKeyPadMinus},
      {"Shift-keypad minus", 0x4A2D, kShiftLeft, kKeyShiftPadMinus},
      {"keypad plus", 0x4E2B, 0, kKeyPadPlus},
      {"Shift-keypad plus", 0x4E2B, kShiftRight, kKeyShiftPadPlus},
      {"keypad *", 0x372A, 0, kKeyPadStar},
      {"main minus", 0x0C2D, 0, '-'},
      {"Alt+keypad 1 3", 0x000D, kShiftAlt, 0x000D},
      {"Alt+keypad 1 3 0", 0x0082, 0, 0x0082},
      {"letter", 0x1E61, 0, 'a'},
      {"capital", 0x1E41, kShiftLeft, 'A'},
      {"Ctrl-A", 0x1E01, kShiftCtrl, 0x0241},
      {"Ctrl-Z", 0x2C1A, kShiftCtrl, 0x025A},
      {"Alt-A", 0x1E00, kShiftAlt, 0x0441},
      {"Alt-M", 0x3200, kShiftAlt, 0x044D},
      {"Alt-1", 0x7800, kShiftAlt, 0x0431},
      {"Alt-0", 0x8100, kShiftAlt, 0x0430},
      {"Alt-minus", 0x8200, kShiftAlt, 0x042D},
      {"Alt-=", 0x8300, kShiftAlt, 0x043D},
      {"Ctrl-2", 0x0300, kShiftCtrl, kKeyCtrl2},
      {"Ctrl-6", 0x071E, kShiftCtrl, kKeyCtrl6},
      {"Ctrl-minus", 0x0C1F, kShiftCtrl, kKeyCtrlMinus},
      {"Ctrl-[", 0x1A1B, kShiftCtrl, kKeyCtrlLeftBracket},
      {"Ctrl-backslash", 0x2B1C, kShiftCtrl, kKeyCtrlBackslash},
      {"Ctrl-]", 0x1B1D, kShiftCtrl, kKeyCtrlRightBracket},
      {"Alt-; swallowed", 0x2700, kShiftAlt, 0},
      {"Tab", 0x0F09, 0, kKeyTab},
      {"Shift-Tab", 0x0F00, kShiftLeft, kKeyShiftTab},
      {"Ctrl-Tab swallowed", 0x9400, kShiftCtrl, 0},
      {"Alt-Tab swallowed", 0xA500, kShiftAlt, 0},
      {"F1", 0x3B00, 0, 0x0801},
      {"F10", 0x4400, 0, 0x080A},
      {"F11", 0x8500, 0, 0x080B},
      {"F12", 0x8600, 0, 0x080C},
      {"Shift-F1", 0x5400, kShiftLeft, 0x0E01},
      {"Shift-F12", 0x8800, kShiftLeft, 0x0E0C},
      {"Ctrl-F10", 0x6700, kShiftCtrl, 0x0A0A},
      {"Ctrl-F11", 0x8900, kShiftCtrl, 0x0A0B},
      {"Alt-F1", 0x6800, kShiftAlt, 0x0C01},
      {"Alt-F12", 0x8C00, kShiftAlt, 0x0C0C},
      {"keypad Home", 0x4700, 0, kKeyHome},
      {"grey Home", 0x47E0, 0, kKeyHome},
      {"keypad Up", 0x4800, 0, kKeyUp},
      {"grey PgDn", 0x51E0, 0, kKeyPgDn},
      {"grey Del", 0x53E0, 0, kKeyDel},
      {"keypad 7 with Num Lock", 0x4737, kShiftNumLock, '7'},
      {"keypad 5 without Num Lock", 0x4C00, 0, 0},
      {"keypad / ", 0xE02F, 0, '/'},
      {"Ctrl-Left", 0x73E0, kShiftCtrl, kKeyCtrlLeft},
      {"Ctrl-keypad Right", 0x7400, kShiftCtrl, kKeyCtrlRight},
      {"Ctrl-Home", 0x7700, kShiftCtrl, kKeyCtrlHome},
      {"Ctrl-PgUp", 0x84E0, kShiftCtrl, kKeyCtrlPgUp},
      {"Ctrl-End", 0x75E0, kShiftCtrl, kKeyCtrlEnd},
      {"Ctrl-PgDn", 0x7600, kShiftCtrl, kKeyCtrlPgDn},
      {"Ctrl-Up swallowed", 0x8DE0, kShiftCtrl, 0},
      {"Ctrl-Down swallowed", 0x91E0, kShiftCtrl, 0},
      {"Ctrl-Ins swallowed", 0x92E0, kShiftCtrl, 0},
      {"Ctrl-Del swallowed", 0x93E0, kShiftCtrl, 0},
      {"Ctrl-keypad * swallowed", 0x9600, kShiftCtrl, 0},
      {"Alt-Home swallowed", 0x9700, kShiftAlt, 0},
      {"Alt-Enter swallowed", 0x1C00, kShiftAlt, 0},
      {"Ctrl-PrtSc", 0x7200, kShiftCtrl, kKeyCtrlPrtSc},
      {"enhancer Ctrl-C", 0x8114, 0, kKeyCtrlC},
      {"enhancer Ctrl-PrtSc", 0x8117, 0, kKeyCtrlPrtSc},
      {"enhancer F11", 0x8118, 0, 0x080B},
      {"enhancer Alt-F12", 0x811F, 0, 0x0C0C},
      {"other layout Ctrl key", 0xB001, kShiftCtrl, 0x0241},
      {"other layout Alt key without character", 0xB000, kShiftAlt, 0},
      {"other layout character", 0xB07E, 0, '~'},
      {"accented character", 0x1A81, 0, 0x0081},
  };
  // Each case is checked on its own, so one failure does not hide the rest. The shift byte is
  // streamed through int because a uint8_t would print as a character.
  for (const Case& c : cases) {
    EXPECT_EQ(TranslateKey(c.word, c.shift), c.code)
        << c.name << ": word 0x" << std::hex << c.word << " shift 0x"
        << int{c.shift};
  }
}

// Strict less-than rules out a word appearing twice as well as any descending pair. The floor of
// 200 entries keeps an empty or cut-short table from passing the loop without checking anything.
TEST(KeyTranslationTest, TableIsSortedByWord) {
  const auto table = KeyTable();
  ASSERT_GT(table.size(), 200u);
  for (size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(table[i - 1].word, table[i].word) << i;
  }
}

}  // namespace
}  // namespace taldo::console
