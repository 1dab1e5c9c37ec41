#include "runtime/console/key_translation.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace taldo::console {
namespace {

constexpr size_t kMaxRows = 400;

struct TableBuilder {
  std::array<KeyTableRow, kMaxRows> rows{};
  size_t size = 0;
  constexpr void Add(uint16_t word, KeyCode code) {
    rows[size++] = KeyTableRow{word, code};
  }
};

constexpr uint16_t W(int scan, int ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

// Scan codes of the letters A..Z on the PC keyboard (fixed).
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,
                                     0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31,
                                     0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16,
                                     0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The cursor and editing keys: plain scan code, its key code, the scan code
// of the Ctrl form and that form's key code (0: swallowed), the Alt form's
// scan code (always swallowed).
struct EditRow {
  uint8_t scan;
  KeyCode code;
  uint8_t ctrl_scan;
  KeyCode ctrl_code;
  uint8_t alt_scan;
};
constexpr EditRow kEditRows[] = {
    {0x47, 0x0105, 0x77, 0x011B, 0x97},  // Home
    {0x48, 0x0106, 0x8D, 0, 0x98},       // Up
    {0x49, 0x0107, 0x84, 0x011C, 0x99},  // PgUp
    {0x4B, 0x0109, 0x73, 0x011D, 0x9B},  // Left
    {0x4D, 0x010A, 0x74, 0x011E, 0x9D},  // Right
    {0x4F, 0x010C, 0x75, 0x011F, 0x9F},  // End
    {0x50, 0x010D, 0x91, 0, 0xA0},       // Down
    {0x51, 0x010E, 0x76, 0x0120, 0xA1},  // PgDn
    {0x52, 0x010F, 0x92, 0, 0xA2},       // Ins
    {0x53, 0x0110, 0x93, 0, 0xA3},       // Del
};

constexpr TableBuilder BuildTable() {
  TableBuilder t;
  // Esc, Backspace, Tab, Enter and their Ctrl and Alt forms.
  t.Add(W(0x01, 0x1B), kKeyEsc);
  t.Add(W(0x01, 0x00), 0);  // Alt-Esc
  t.Add(W(0x0E, 0x08), kKeyBackspace);
  t.Add(W(0x0E, 0x7F), kKeyCtrlBackspace);
  t.Add(W(0x0E, 0x00), 0);  // Alt-Backspace
  t.Add(W(0x0F, 0x09), kKeyTab);
  t.Add(W(0x0F, 0x00), kKeyShiftTab);
  t.Add(W(0x94, 0x00), 0);  // Ctrl-Tab
  t.Add(W(0xA5, 0x00), 0);  // Alt-Tab
  t.Add(W(0x1C, 0x0D), kKeyEnter);
  t.Add(W(0x1C, 0x0A), kKeyCtrlEnter);
  t.Add(W(0x1C, 0x00), 0);  // Alt-Enter
  // Letters: Ctrl and Alt forms.
  for (int i = 0; i < 26; ++i) {
    t.Add(W(kLetterScan[i], i + 1),
          static_cast<KeyCode>(kClassCtrl | ('A' + i)));
    t.Add(W(kLetterScan[i], 0), static_cast<KeyCode>(kClassAlt | ('A' + i)));
  }
  // Digits row: Alt-1 .. Alt-9, Alt-0, Alt-minus, Alt-= and the Ctrl forms.
  for (int i = 0; i < 9; ++i) {
    t.Add(W(0x78 + i, 0), static_cast<KeyCode>(kClassAlt | ('1' + i)));
  }
  t.Add(W(0x81, 0x00), static_cast<KeyCode>(kClassAlt | '0'));
  t.Add(W(0x82, 0x00), static_cast<KeyCode>(kClassAlt | '-'));
  t.Add(W(0x83, 0x00), static_cast<KeyCode>(kClassAlt | '='));
  t.Add(W(0x03, 0x00), kKeyCtrl2);
  t.Add(W(0x07, 0x1E), kKeyCtrl6);
  t.Add(W(0x0C, 0x1F), kKeyCtrlMinus);
  t.Add(W(0x1A, 0x1B), kKeyCtrlLeftBracket);
  t.Add(W(0x2B, 0x1C), kKeyCtrlBackslash);
  t.Add(W(0x1B, 0x1D), kKeyCtrlRightBracket);
  // Alt forms of the punctuation keys are swallowed.
  for (int scan : {0x1A, 0x1B, 0x27, 0x28, 0x29, 0x2B, 0x33, 0x34, 0x35}) {
    t.Add(W(scan, 0), 0);
  }
  // Function keys.
  for (int i = 0; i < 10; ++i) {
    t.Add(W(0x3B + i, 0), FunctionKey(i + 1));
    t.Add(W(0x54 + i, 0), ShiftFunctionKey(i + 1));
    t.Add(W(0x5E + i, 0), CtrlFunctionKey(i + 1));
    t.Add(W(0x68 + i, 0), AltFunctionKey(i + 1));
  }
  for (int i = 0; i < 2; ++i) {
    t.Add(W(0x85 + i, 0), FunctionKey(11 + i));
    t.Add(W(0x87 + i, 0), ShiftFunctionKey(11 + i));
    t.Add(W(0x89 + i, 0), CtrlFunctionKey(11 + i));
    t.Add(W(0x8B + i, 0), AltFunctionKey(11 + i));
  }
  // Cursor and editing keys, on the keypad (character 0x00) and in the
  // separate block (character 0xE0); their Ctrl and Alt forms.
  for (const EditRow& r : kEditRows) {
    t.Add(W(r.scan, 0x00), r.code);
    t.Add(W(r.scan, 0xE0), r.code);
    t.Add(W(r.ctrl_scan, 0x00), r.ctrl_code);
    t.Add(W(r.ctrl_scan, 0xE0), r.ctrl_code);
    t.Add(W(r.alt_scan, 0x00), 0);
  }
  // The rest of the keypad.
  t.Add(W(0x4C, 0x00), 0);  // keypad 5 without Num Lock
  t.Add(W(0x8F, 0x00), 0);  // Ctrl-keypad 5
  t.Add(W(0x37, 0x2A), kKeyPadStar);
  t.Add(W(0x96, 0x00), 0);  // Ctrl-keypad *
  t.Add(W(0x37, 0x00), 0);  // Alt-keypad *
  t.Add(W(0x4A, 0x2D), kKeyPadMinus);
  t.Add(W(0x8E, 0x00), 0);  // Ctrl-keypad minus
  t.Add(W(0x4A, 0x00), 0);  // Alt-keypad minus
  t.Add(W(0x4E, 0x2B), kKeyPadPlus);
  t.Add(W(0x90, 0x00), 0);  // Ctrl-keypad plus
  t.Add(W(0x4E, 0x00), 0);  // Alt-keypad plus
  t.Add(W(0xE0, 0x2F), '/');
  t.Add(W(0x95, 0x00), 0);  // Ctrl-keypad /
  t.Add(W(0xA4, 0x00), 0);  // Alt-keypad /
  t.Add(W(0xE0, 0x0D), kKeyEnter);
  t.Add(W(0xE0, 0x0A), 0);  // Ctrl-keypad Enter
  t.Add(W(0xA6, 0x00), 0);  // Alt-keypad Enter
  t.Add(W(0x72, 0x00), kKeyCtrlPrtSc);
  // Words that keyboard enhancers put into the buffer for keys the plain
  // keyboard service cannot deliver.
  constexpr KeyCode kExtra[12] = {kKeyCtrlC,
                                  kKeyCtrlP,
                                  kKeyCtrlS,
                                  kKeyCtrlPrtSc,
                                  FunctionKey(11),
                                  FunctionKey(12),
                                  ShiftFunctionKey(11),
                                  ShiftFunctionKey(12),
                                  CtrlFunctionKey(11),
                                  CtrlFunctionKey(12),
                                  AltFunctionKey(11),
                                  AltFunctionKey(12)};
  for (int i = 0; i < 12; ++i) t.Add(W(0x81, 0x14 + i), kExtra[i]);
  std::sort(t.rows.begin(), t.rows.begin() + t.size,
            [](const KeyTableRow& a, const KeyTableRow& b) {
              return a.word < b.word;
            });
  return t;
}

constexpr TableBuilder kTable = BuildTable();

constexpr bool TableIsStrictlySorted() {
  for (size_t i = 1; i < kTable.size; ++i) {
    if (kTable.rows[i - 1].word >= kTable.rows[i].word) return false;
  }
  return true;
}
static_assert(TableIsStrictlySorted(), "duplicate keyboard word in the table");

// The Shift and Ctrl forms of the keys whose word does not change with them.
struct ShiftedForm {
  uint16_t word;
  KeyCode shift_code;
  KeyCode ctrl_code;
};
constexpr ShiftedForm kShiftedForms[] = {
    {kWordEsc, kKeyShiftEsc, kKeyCtrlEsc},
    {kWordBackspace, kKeyShiftBackspace, 0},
    {kWordEnter, kKeyShiftEnter, 0},
    {kWordSpace, kKeyShiftSpace, kKeyCtrlSpace},
    {kWordPadMinus, kKeyShiftPadMinus, 0},
    {kWordPadPlus, kKeyShiftPadPlus, 0},
    {kWordPadEnter, kKeyShiftEnter, 0},
};

}  // namespace

std::span<const KeyTableRow> KeyTable() {
  return std::span<const KeyTableRow>(kTable.rows.data(), kTable.size);
}

KeyCode TranslateKey(uint16_t word, uint8_t shift) {
  // Right Shift counts as left Shift; only Shift, Ctrl and Alt count.
  uint8_t state = shift & (kShiftLeft | kShiftCtrl | kShiftAlt);
  if (shift & kShiftRight) state |= kShiftLeft;
  for (const ShiftedForm& f : kShiftedForms) {
    if (f.word != word) continue;
    if (state == kShiftLeft) return f.shift_code;
    if (state == kShiftCtrl) return f.ctrl_code;
    break;
  }
  const uint8_t character = static_cast<uint8_t>(word & 0xFF);
  if ((word >> 8) == 0) return character;  // typed as Alt + keypad digits
  const std::span<const KeyTableRow> table = KeyTable();
  const auto it = std::lower_bound(
      table.begin(), table.end(), word,
      [](const KeyTableRow& row, uint16_t w) { return row.word < w; });
  if (it != table.end() && it->word == word) return it->code;
  if (state & (kShiftCtrl | kShiftAlt)) {
    // A Ctrl or Alt key the table does not know (another layout): the Ctrl
    // form of its character, if there is one.  A key without a character
    // has no such form and is swallowed.
    if (character == 0) return 0;
    for (const KeyTableRow& row : table) {
      if ((row.code & kClassCtrl) && (row.word & 0xFF) == character) {
        return row.code;
      }
    }
    return character;
  }
  return character;
}

}  // namespace taldo::console
