/*
 * Builds, for a key named by PcKey plus modifier bits, the keyboard word and shift state the PC
 * keyboard service would report on a US layout. MakeKeyEvent calls KeyWord, which dispatches by
 * kind of key to helpers that read the layout and edit-key tables, while the modifiers become
 * shift bits separately. Combinations with no word come back empty. TranslateKey later looks these
 * words up in its table to get key codes. Wherever more than one modifier matters, Alt wins over
 * Ctrl and Ctrl over Shift.
 */
#include "runtime/console/pc_keyboard.h"

#include <iterator>

#include "runtime/console/key_translation.h"

namespace taldo::console {
namespace {

// Scan codes of the US layout (fixed by the PC keyboard).
constexpr uint8_t kScanEsc = 0x01;
constexpr uint8_t kScanBackspace = 0x0E;
constexpr uint8_t kScanTab = 0x0F;
constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanSpace = 0x39;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kScanShiftF1 = 0x54;
constexpr uint8_t kScanCtrlF1 = 0x5E;
constexpr uint8_t kScanAltF1 = 0x68;
constexpr uint8_t kScanAlt1 = 0x78;  // Alt-1 .. Alt-9, Alt-0, Alt-minus, Alt-=
constexpr uint8_t kScanCtrlPrtSc = 0x72;
constexpr uint8_t kGreyKey = 0xE0;  // character byte of the separate block

// The unshifted and shifted characters of the US layout by scan code.
struct LayoutKey {
  uint8_t scan;
  char plain;
  char shifted;
};
constexpr LayoutKey kLayout[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'},  {0x05, '4', '$'},
    {0x06, '5', '%'},  {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'},
    {0x0A, '9', '('},  {0x0B, '0', ')'}, {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'},  {0x13, 'r', 'R'},
    {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'},  {0x17, 'i', 'I'},
    {0x18, 'o', 'O'},  {0x19, 'p', 'P'}, {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'},
    {0x22, 'g', 'G'},  {0x23, 'h', 'H'}, {0x24, 'j', 'J'},  {0x25, 'k', 'K'},
    {0x26, 'l', 'L'},  {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'}, {0x31, 'n', 'N'},  {0x32, 'm', 'M'},
    {0x33, ',', '<'},  {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Takes the first row whose plain or shifted character is `ch`, so both cases of a letter give the
// same row; returns null for characters no key types.
const LayoutKey* FindLayoutKey(uint8_t ch) {
  for (const LayoutKey& k : kLayout) {
    if (static_cast<uint8_t>(k.plain) == ch ||
        static_cast<uint8_t>(k.shifted) == ch) {
      return &k;
    }
  }
  return nullptr;
}

// Cursor and editing keys: scan code, Ctrl form and Alt form of the word.
struct EditKey {
  uint8_t scan;
  uint8_t ctrl_scan;
  uint8_t alt_scan;
};
enum EditKeyIndex {
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel
};
// Indexed by EditKeyIndex.
constexpr EditKey kEditKeys[] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99},
    {0x4B, 0x73, 0x9B}, {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F},
    {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1}, {0x52, 0x92, 0xA2},
    {0x53, 0x93, 0xA3},
};
// One row per EditKeyIndex, so indexing with any enumerator, up to kDel, stays in bounds.
static_assert(std::size(kEditKeys) == kDel + 1);
// The keypad digit keys 0..9 as edit keys (keypad 5 is apart).
constexpr int kPadDigitEditKey[10] = {kIns, kEnd,   kDown, kPgDn, kLeft,
                                      -1,   kRight, kHome, kUp,   kPgUp};

// The edit key of a cursor or editing key, of the separate block or of the
// keypad without Num Lock, named one by one: PcKey's order is not the
// table's (keypad 5 stands among the keypad keys).
std::optional<EditKeyIndex> EditKeyOf(PcKey key) {
  switch (key) {
    case PcKey::kHome:
    case PcKey::kPadHome:
      return kHome;
    case PcKey::kUp:
    case PcKey::kPadUp:
      return kUp;
    case PcKey::kPgUp:
    case PcKey::kPadPgUp:
      return kPgUp;
    case PcKey::kLeft:
    case PcKey::kPadLeft:
      return kLeft;
    case PcKey::kRight:
    case PcKey::kPadRight:
      return kRight;
    case PcKey::kEnd:
    case PcKey::kPadEnd:
      return kEnd;
    case PcKey::kDown:
    case PcKey::kPadDown:
      return kDown;
    case PcKey::kPgDn:
    case PcKey::kPadPgDn:
      return kPgDn;
    case PcKey::kIns:
    case PcKey::kPadIns:
      return kIns;
    case PcKey::kDel:
    case PcKey::kPadDel:
      return kDel;
    default:
      return std::nullopt;
  }
}

// The range also covers kPadBegin, but KeyWord only asks this about keys that EditKeyOf mapped,
// and kPadBegin is not among them.
bool IsKeypadKey(PcKey key) {
  return key >= PcKey::kPadHome && key <= PcKey::kPadDel;
}

constexpr uint16_t Word(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

// Shift is reported as left Shift; TranslateKey treats right Shift the same way.
uint8_t ShiftBits(uint8_t mods) {
  uint8_t shift = 0;
  if (mods & kModShift) shift |= kShiftLeft;
  if (mods & kModCtrl) shift |= kShiftCtrl;
  if (mods & kModAlt) shift |= kShiftAlt;
  return shift;
}

// Characters of 0x80 and above, or ones no key types, become a word with scan code 0, which
// TranslateKey returns as the bare character. Space keeps its word with any modifier, since
// TranslateKey tells its forms apart by the shift state.
std::optional<uint16_t> CharacterWord(uint8_t ch, uint8_t mods) {
  const LayoutKey* key = ch < 0x80 ? FindLayoutKey(ch) : nullptr;
  if (key == nullptr) return Word(0, ch);  // as typed with Alt + keypad
  const uint8_t scan = key->scan;
  if (scan == kScanSpace) return Word(scan, ' ');
  // OR-ing in 0x20 folds case, so 'A' and 'a' both count as the letter a.
  const bool letter = (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z';
  if (mods & kModAlt) {
    // Example: Alt with '1' (scan 0x02) gives 0x7800, Alt with '=' (scan 0x0D) gives 0x8300; the
    // table maps these to Alt-1 and Alt-=.
    if (scan >= 0x02 && scan <= 0x0D) {
      return Word(static_cast<uint8_t>(kScanAlt1 + scan - 0x02), 0);
    }
    // Alt with a letter gives its scan code over 0, which the table maps to the Alt class; Alt
    // with punctuation gives words the table swallows.
    return Word(scan, 0);
  }
  if (mods & kModCtrl) {
    // Example: Ctrl with 'a' or 'A' gives 0x61 - 0x60 = 1, so word 0x1E01, which the table maps to
    // Ctrl-A (0x0241).
    if (letter) return Word(scan, static_cast<uint8_t>((ch | 0x20) - 0x60));
    // Switching on the plain character makes Ctrl with '@' or '^' behave like Ctrl with '2' or
    // '6'.
    switch (key->plain) {
      case '2':
        return Word(scan, 0x00);
      case '6':
        return Word(scan, 0x1E);
      case '-':
        return Word(scan, 0x1F);
      case '[':
        return Word(scan, 0x1B);
      case ']':
        return Word(scan, 0x1D);
      case '\\':
        return Word(scan, 0x1C);
      default:
        return std::nullopt;
    }
  }
  // The typed character is kept as it is; an upper-case letter needs no Shift bit to keep its
  // case.
  return Word(scan, ch);
}

// Alt gives a word only for the separate block (low byte 0xE0); Alt with the keypad form gives
// none. Ctrl keeps the low byte: Ctrl-Left from the separate block is 0x73E0, which maps to
// Ctrl-Left.
std::optional<uint16_t> EditWord(const EditKey& k, uint8_t mods, uint8_t low) {
  if (mods & kModAlt)
    return low == kGreyKey ? std::optional<uint16_t>(Word(k.alt_scan, 0))
                           : std::nullopt;
  if (mods & kModCtrl) return Word(k.ctrl_scan, low);
  return Word(k.scan, low);
}

// `n` counts from 0 for F1. Example: Ctrl-F5 is 0x5E + 4 = 0x62, word 0x6200, key code
// CtrlFunctionKey(5). F11 and F12 take scan codes 0x85/0x86, plus 2 for Shift, 4 for Ctrl and 6
// for Alt.
std::optional<uint16_t> FunctionWord(int n, uint8_t mods) {
  if (n >= 10) {  // F11, F12
    const uint8_t base = n == 10 ? 0x85 : 0x86;
    if (mods & kModAlt) return Word(base + 6, 0);
    if (mods & kModCtrl) return Word(base + 4, 0);
    if (mods & kModShift) return Word(base + 2, 0);
    return Word(base, 0);
  }
  const uint8_t offset = static_cast<uint8_t>(n);
  if (mods & kModAlt) return Word(kScanAltF1 + offset, 0);
  if (mods & kModCtrl) return Word(kScanCtrlF1 + offset, 0);
  if (mods & kModShift) return Word(kScanShiftF1 + offset, 0);
  return Word(kScanF1 + offset, 0);
}

// Keys of the keypad's operator column: plain word, Ctrl and Alt forms.
std::optional<uint16_t> PadOperatorWord(uint16_t plain, uint16_t ctrl,
                                        uint16_t alt, uint8_t mods) {
  // Shift does not change the word; TranslateKey tells Shift-keypad minus and plus apart by the
  // shift state.
  if (mods & kModAlt) return alt;
  if (mods & kModCtrl) return ctrl;
  return plain;
}

std::optional<uint16_t> KeyWord(PcKey key, uint8_t mods, uint8_t ch) {
  const bool alt = mods & kModAlt;
  const bool ctrl = mods & kModCtrl;
  switch (key) {
    case PcKey::kChar:
      return CharacterWord(ch, mods);
    case PcKey::kEsc:
      return alt ? Word(kScanEsc, 0) : Word(kScanEsc, 0x1B);
    case PcKey::kEnter:
      return alt ? Word(kScanEnter, 0) : Word(kScanEnter, ctrl ? 0x0A : 0x0D);
    case PcKey::kBackspace:
      return alt ? Word(kScanBackspace, 0)
                 : Word(kScanBackspace, ctrl ? 0x7F : 0x08);
    case PcKey::kTab:
      if (alt) return Word(0xA5, 0);
      if (ctrl) return Word(0x94, 0);
      // Shift-Tab clears the character byte, giving the word the table maps to Shift-Tab.
      return Word(kScanTab, (mods & kModShift) ? 0x00 : 0x09);
    case PcKey::kPadDecimal:
      if (alt) return std::nullopt;
      // The plain word 0x532E has no table row, so TranslateKey yields the character '.'.
      return ctrl ? Word(0x93, 0) : Word(0x53, '.');
    case PcKey::kPadBegin:
      if (alt) return std::nullopt;
      return ctrl ? Word(0x8F, 0) : Word(0x4C, 0);
    case PcKey::kPadDivide:
      return PadOperatorWord(0xE02F, 0x9500, 0xA400, mods);
    case PcKey::kPadMultiply:
      return PadOperatorWord(0x372A, 0x9600, 0x3700, mods);
    case PcKey::kPadMinus:
      return PadOperatorWord(0x4A2D, 0x8E00, 0x4A00, mods);
    case PcKey::kPadPlus:
      return PadOperatorWord(0x4E2B, 0x9000, 0x4E00, mods);
    case PcKey::kPadEnter:
      return PadOperatorWord(0xE00D, 0xE00A, 0xA600, mods);
    case PcKey::kPrintScreen:
      // Print Screen gives a word only with Ctrl.
      if (ctrl) return Word(kScanCtrlPrtSc, 0);
      return std::nullopt;
    default:
      break;
  }
  if (const std::optional<EditKeyIndex> edit = EditKeyOf(key)) {
    return EditWord(kEditKeys[*edit], mods, IsKeypadKey(key) ? 0 : kGreyKey);
  }
  const int k = static_cast<int>(key);
  // Relies on kF1 .. kF12 being consecutive enumerators.
  if (k >= static_cast<int>(PcKey::kF1) && k <= static_cast<int>(PcKey::kF12)) {
    return FunctionWord(k - static_cast<int>(PcKey::kF1), mods);
  }
  if (k >= static_cast<int>(PcKey::kPad0) &&
      k <= static_cast<int>(PcKey::kPad9)) {
    const int digit = k - static_cast<int>(PcKey::kPad0);
    if (alt) return std::nullopt;
    const int edit = kPadDigitEditKey[digit];
    // Keypad 5 has no edit key: plain it gives 0x4C35, which TranslateKey turns into '5'; with
    // Ctrl it gives a word the table swallows.
    if (edit < 0) return ctrl ? Word(0x8F, 0) : Word(0x4C, '5');
    if (ctrl) return Word(kEditKeys[edit].ctrl_scan, 0);
    // Example: kPad4 maps to kLeft, giving 0x4B34; having no table row, it translates to the
    // character '4', while with Ctrl it gives 0x7300, Ctrl-Left.
    return Word(kEditKeys[edit].scan, static_cast<uint8_t>('0' + digit));
  }
  return std::nullopt;
}

}  // namespace

// Characters of 0x80 and above are not looked up and give 0.
uint8_t ScanCodeOf(uint8_t ch) {
  const LayoutKey* key = ch < 0x80 ? FindLayoutKey(ch) : nullptr;
  return key ? key->scan : 0;
}

// Only the plain column is matched, so a character that is already shifted, or one no key types,
// comes back unchanged.
uint8_t ShiftedCharacter(uint8_t ch) {
  for (const LayoutKey& k : kLayout) {
    if (static_cast<uint8_t>(k.plain) == ch) {
      return static_cast<uint8_t>(k.shifted);
    }
  }
  return ch;
}

// The shift state comes from `mods` alone, not from the case of `ch`.
std::optional<KeyEvent> MakeKeyEvent(PcKey key, uint8_t mods, uint8_t ch) {
  const std::optional<uint16_t> word = KeyWord(key, mods, ch);
  if (!word) return std::nullopt;
  return KeyEvent{*word, ShiftBits(mods)};
}

}  // namespace taldo::console
