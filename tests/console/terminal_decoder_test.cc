/*
 * Feeds byte strings into a TerminalDecoder and checks the key events, probe replies and paste
 * markers it queues, then runs each key through TranslateKey to confirm the code the program would
 * see. Most tests go through Decode, which builds a fresh decoder, sets held modifiers, feeds the
 * bytes, optionally signals the end of a read and drains every queued event. CheckKeys then
 * demands exactly one key event per case with the expected word, shift byte and translated code.
 * Other tests drive one decoder across several Feed, Timeout and EndPaste calls to show that state
 * split over reads survives, as reported by Incomplete, in_paste and saw_extended_key.
 */
#include "runtime/console/terminal_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console/key_translation.h"

namespace taldo::console {
namespace {

// Renders bytes for failure messages: ESC becomes the word ESC, other control and non-ASCII bytes
// become \xNN plus a space, and printable ASCII passes through, so "\x1b[A" prints as "ESC [A".
std::string Printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    // The cast makes bytes 0x80 and up compare as 128..255 rather than as negative chars.
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1B) {
      out += "ESC ";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      // Eight bytes hold the five characters of "\xNN " plus the terminator.
      snprintf(hex, sizeof hex, "\\x%02X ", b);
      out += hex;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// A new decoder per call keeps cases independent; held is set before any byte so it applies to the
// first key.
std::vector<DecodedEvent> Decode(const std::string& bytes, bool timeout,
                                 uint8_t held = 0) {
  TerminalDecoder decoder;
  decoder.SetHeldModifiers(held);
  decoder.Feed(bytes);
  // Timeout stands for a read that ended with nothing more to come, which is what finishes a
  // pending lone ESC, as the lone Esc case needs.
  if (timeout) decoder.Timeout();
  std::vector<DecodedEvent> events;
  while (decoder.HasEvent()) events.push_back(decoder.TakeEvent());
  return events;
}

// One expected decode: word and shift are the exact KeyEvent fields, and code is what TranslateKey
// must return for them.
struct KeyCase {
  const char* name;
  std::string bytes;
  uint16_t word;
  uint8_t shift;
  KeyCode code;
  bool timeout = false;  // the read ends here with no continuation
  uint8_t held = 0;      // modifiers the Linux console reports
};

// ASSERT_EQ returns from CheckKeys on a count mismatch, so events[0] is never read out of range,
// but the remaining cases in the list are skipped too.
void CheckKeys(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    const std::vector<DecodedEvent> events = Decode(c.bytes, c.timeout, c.held);
    // Every failure message carries the case name and its bytes in printable form.
    const std::string what = std::string(c.name) + ": " + Printable(c.bytes);
    ASSERT_EQ(events.size(), 1u) << what;
    EXPECT_EQ(events[0].kind, DecodedEvent::Kind::kKey) << what;
    EXPECT_EQ(events[0].key.word, c.word)
        << what << " word 0x" << std::hex << events[0].key.word;
    EXPECT_EQ(events[0].key.shift, c.shift)
        << what << " shift 0x" << std::hex << int{events[0].key.shift};
    // The translated code is checked as well, so a right word with a wrong shift byte still fails;
    // Shift-Up, for example, keeps word 0x48E0 but must carry kS.
    EXPECT_EQ(TranslateKey(events[0].key.word, events[0].key.shift), c.code)
        << what;
  }
}

// Short aliases keep each case on one line; several modifiers are joined with |, as in kC | kA.
constexpr uint8_t kS = kShiftLeft;
constexpr uint8_t kC = kShiftCtrl;
constexpr uint8_t kA = kShiftAlt;

// Plain bytes, control bytes, CSI and SS3 sequences with modifier parameters, ESC-prefixed Alt
// forms and UTF-8 text. Cases whose timeout flag is true would otherwise still be waiting, since
// bytes such as ESC or ESC [ can begin a longer sequence. Some Alt forms, like Alt-Up and rxvt
// Ctrl-Del, decode to a word that translates to 0. UTF-8 characters come out as one key holding a
// single byte, é as 0x82.
TEST(TerminalDecoderTest, LegacyBytesAndSequences) {
  CheckKeys({
      {"letter", "a", 0x1E61, 0, 'a'},
      {"capital", "Q", 0x1051, 0, 'Q'},
      {"digit", "7", 0x0837, 0, '7'},
      {"space", " ", 0x3920, 0, ' '},
      {"Enter", "\r", 0x1C0D, 0, kKeyEnter},
      {"LF is Ctrl-Enter", "\n", 0x1C0A, kC, kKeyCtrlEnter},
      {"Tab", "\t", 0x0F09, 0, kKeyTab},
      {"Backspace", "\x7F", 0x0E08, 0, kKeyBackspace},
      {"BS is Ctrl-Backspace", "\x08", 0x0E7F, kC, kKeyCtrlBackspace},
      {"Ctrl-A", "\x01", 0x1E01, kC, 0x0241},
      {"Ctrl-Q", "\x11", 0x1011, kC, kKeyCtrlQ},
      {"Ctrl-backslash", "\x1C", 0x2B1C, kC, kKeyCtrlBackslash},
      {"Ctrl-6", "\x1E", 0x071E, kC, kKeyCtrl6},
      {"Ctrl-minus", "\x1F", 0x0C1F, kC, kKeyCtrlMinus},
      {"NUL is Ctrl-Space", std::string(1, '\0'), 0x3920, kC, kKeyCtrlSpace},
      {"lone Esc", "\x1b", 0x011B, 0, kKeyEsc, true},
      {"Up", "\x1b[A", 0x48E0, 0, kKeyUp},
      {"SS3 Up", "\x1bOA", 0x48E0, 0, kKeyUp},
      {"Ctrl-Left", "\x1b[1;5D", 0x73E0, kC, kKeyCtrlLeft},
      {"Ctrl-Right", "\x1b[1;5C", 0x74E0, kC, kKeyCtrlRight},
      {"Shift-Up", "\x1b[1;2A", 0x48E0, kS, kKeyUp},
      {"Alt-Up swallowed", "\x1b[1;3A", 0x9800, kA, 0},
      {"Home", "\x1b[H", 0x47E0, 0, kKeyHome},
      {"Home (tilde)", "\x1b[1~", 0x47E0, 0, kKeyHome},
      {"Ctrl-Home", "\x1b[1;5H", 0x77E0, kC, kKeyCtrlHome},
      {"End", "\x1b[F", 0x4FE0, 0, kKeyEnd},
      {"Ctrl-End", "\x1b[4;5~", 0x75E0, kC, kKeyCtrlEnd},
      {"Ins", "\x1b[2~", 0x52E0, 0, kKeyIns},
      {"Del", "\x1b[3~", 0x53E0, 0, kKeyDel},
      {"PgUp", "\x1b[5~", 0x49E0, 0, kKeyPgUp},
      {"Ctrl-PgDn", "\x1b[6;5~", 0x76E0, kC, kKeyCtrlPgDn},
      {"Shift-Tab", "\x1b[Z", 0x0F00, kS, kKeyShiftTab},
      {"F1", "\x1bOP", 0x3B00, 0, 0x0801},
      {"F4", "\x1bOS", 0x3E00, 0, 0x0804},
      {"Shift-F1", "\x1b[1;2P", 0x5400, kS, 0x0E01},
      {"Ctrl-F3", "\x1b[1;5R", 0x6000, kC, 0x0A03},
      {"F5", "\x1b[15~", 0x3F00, 0, 0x0805},
      {"F10", "\x1b[21~", 0x4400, 0, 0x080A},
      {"F12", "\x1b[24~", 0x8600, 0, 0x080C},
      {"Alt-F12", "\x1b[24;3~", 0x8C00, kA, 0x0C0C},
      {"Ctrl-F5", "\x1b[15;5~", 0x6200, kC, 0x0A05},
      {"keypad minus (application)", "\x1bOm", 0x4A2D, 0, kKeyPadMinus},
      {"keypad plus (application)", "\x1bOk", 0x4E2B, 0, kKeyPadPlus},
      {"keypad * (application)", "\x1bOj", 0x372A, 0, kKeyPadStar},
      {"keypad Enter (application)", "\x1bOM", 0xE00D, 0, kKeyEnter},
      {"Shift-keypad minus", "\x1bO2m", 0x4A2D, kS, kKeyShiftPadMinus},
      {"keypad 3 (application)", "\x1bOs", 0x5133, 0, '3'},
      {"Alt-x", "\x1bx", 0x2D00, kA, 0x0458},
      {"Alt-X", "\x1bX", 0x2D00, kA, 0x0458, true},
      {"Alt-1",
       "\x1b"
       "1",
       0x7800, kA, 0x0431},
      {"Alt-[ (timeout)", "\x1b[", 0x1A00, kA, 0, true},
      {"Alt-O (timeout)", "\x1bO", 0x1800, kA, 0x044F, true},
      {"Alt-P (timeout)", "\x1bP", 0x1900, kA, 0x0450, true},
      {"Ctrl-Alt-A", "\x1b\x01", 0x1E00, kC | kA, 0x0441},
      {"rxvt Shift-Up", "\x1b[a", 0x48E0, kS, kKeyUp},
      {"rxvt Ctrl-Left", "\x1bOd", 0x73E0, kC, kKeyCtrlLeft},
      {"rxvt Ctrl-Del", "\x1b[3^", 0x93E0, kC, 0},
      {"rxvt Shift-F3", "\x1b[25~", 0x5600, kS, 0x0E03},
      {"UTF-8 e acute", "\xC3\xA9", 0x0082, 0, 0x0082},
      {"UTF-8 box corner", "\xE2\x95\x94", 0x00C9, 0, 0x00C9},
      {"UTF-8 sharp s", "\xC3\x9F", 0x00E1, 0, 0x00E1},
  });
}

// CSI number u reports: the first parameter is the key, the second the modifier value (2 Shift, 3
// Alt, 5 Ctrl in these cases), the third the text. Text or Caps Lock can change the letter, and
// plain kitty keys give the same words as their legacy bytes. Ctrl-] is the prefix key, so it is
// sent twice for the literal key. An event subparameter of 2 (repeat) still counts as a press.
TEST(TerminalDecoderTest, KittyKeyboardProtocol) {
  CheckKeys({
      {"Esc", "\x1b[27u", 0x011B, 0, kKeyEsc},
      {"Ctrl-Esc", "\x1b[27;5u", 0x011B, kC, kKeyCtrlEsc},
      {"Shift-Esc", "\x1b[27;2u", 0x011B, kS, kKeyShiftEsc},
      {"Enter", "\x1b[13u", 0x1C0D, 0, kKeyEnter},
      {"Ctrl-Enter", "\x1b[13;5u", 0x1C0A, kC, kKeyCtrlEnter},
      {"Shift-Enter", "\x1b[13;2u", 0x1C0D, kS, kKeyShiftEnter},
      {"Ctrl-Backspace", "\x1b[127;5u", 0x0E7F, kC, kKeyCtrlBackspace},
      {"Shift-Backspace", "\x1b[127;2u", 0x0E08, kS, kKeyShiftBackspace},
      {"Tab", "\x1b[9u", 0x0F09, 0, kKeyTab},
      {"Shift-Tab", "\x1b[9;2u", 0x0F00, kS, kKeyShiftTab},
      {"Ctrl-Space", "\x1b[32;5u", 0x3920, kC, kKeyCtrlSpace},
      {"Shift-Space", "\x1b[32;2;32u", 0x3920, kS, kKeyShiftSpace},
      {"letter", "\x1b[97u", 0x1E61, 0, 'a'},
      {"letter with text", "\x1b[97;;97u", 0x1E61, 0, 'a'},
      {"Shift letter with text", "\x1b[97;2;65u", 0x1E41, kS, 'A'},
      {"Shift letter without text", "\x1b[97;2u", 0x1E41, kS, 'A'},
      {"Caps Lock letter", "\x1b[97;65u", 0x1E41, 0, 'A'},
      {"Shift digit without text", "\x1b[49;2u", 0x0221, kS, '!'},
      {"accented text", "\x1b[233;;233u", 0x0082, 0, 0x0082},
      {"Ctrl-A", "\x1b[97;5u", 0x1E01, kC, 0x0241},
      {"Alt-A", "\x1b[97;3u", 0x1E00, kA, 0x0441},
      {"Ctrl-]", "\x1b[93;5u\x1b[93;5u", 0x1B1D, kC, kKeyCtrlRightBracket},
      {"keypad minus", "\x1b[57412u", 0x4A2D, 0, kKeyPadMinus},
      {"Shift-keypad plus", "\x1b[57413;2u", 0x4E2B, kS, kKeyShiftPadPlus},
      {"keypad *", "\x1b[57411u", 0x372A, 0, kKeyPadStar},
      {"keypad Enter", "\x1b[57414u", 0xE00D, 0, kKeyEnter},
      {"keypad 7", "\x1b[57406u", 0x4737, 0, '7'},
      {"keypad Left", "\x1b[57417u", 0x4B00, 0, kKeyLeft},
      {"keypad Begin", "\x1b[57427u", 0x4C00, 0, 0},
      {"Ctrl-Left", "\x1b[1;5D", 0x73E0, kC, kKeyCtrlLeft},
      {"F3", "\x1b[13~", 0x3D00, 0, 0x0803},
      {"F1", "\x1b[P", 0x3B00, 0, 0x0801},
      {"Ctrl-PrtSc", "\x1b[57364;5u", 0x7200, kC, kKeyCtrlPrtSc},
      {"repeat counts", "\x1b[97;1:2u", 0x1E61, 0, 'a'},
  });
}

// xterm modifyOtherKeys sends CSI 27 ; modifier ; code ~, and with formatOtherKeys sends CSI code
// ; modifier u instead. Ctrl-Shift-A gives the same word as Ctrl-a apart from the shift byte.
// Ctrl-Tab decodes to a word that translates to 0, so the program gets no key for it.
TEST(TerminalDecoderTest, XtermModifyOtherKeys) {
  CheckKeys({
      {"Ctrl-Enter", "\x1b[27;5;13~", 0x1C0A, kC, kKeyCtrlEnter},
      {"Shift-Enter", "\x1b[27;2;13~", 0x1C0D, kS, kKeyShiftEnter},
      {"Ctrl-Esc", "\x1b[27;5;27~", 0x011B, kC, kKeyCtrlEsc},
      {"Shift-Esc", "\x1b[27;2;27~", 0x011B, kS, kKeyShiftEsc},
      {"Ctrl-Backspace", "\x1b[27;5;127~", 0x0E7F, kC, kKeyCtrlBackspace},
      {"Ctrl-Tab", "\x1b[27;5;9~", 0x9400, kC, 0},
      {"Ctrl-Space", "\x1b[27;5;32~", 0x3920, kC, kKeyCtrlSpace},
      {"Ctrl-a", "\x1b[27;5;97~", 0x1E01, kC, 0x0241},
      {"Ctrl-Shift-A", "\x1b[27;6;65~", 0x1E01, kC | kS, 0x0241},
      {"Alt-a", "\x1b[27;3;97~", 0x1E00, kA, 0x0441},
      {"Shift-!", "\x1b[27;2;33~", 0x0221, kS, '!'},
      {"formatOtherKeys Ctrl-Enter", "\x1b[13;5u", 0x1C0A, kC, kKeyCtrlEnter},
  });
}

// These bytes carry no modifier parameters, so the modifiers the console reports as held are
// passed in. They give Enter, Esc, arrows, keypad minus, Space and Backspace their Ctrl or Shift
// forms, and make ESC [[A and the F11 bytes ESC [23~ into Shift-F1. A plain letter keeps its
// unshifted word even with Shift held, because that Shift may belong to the next key.
TEST(TerminalDecoderTest, LinuxConsole) {
  CheckKeys({
      {"F1", "\x1b[[A", 0x3B00, 0, 0x0801},
      {"F5", "\x1b[[E", 0x3F00, 0, 0x0805},
      {"Shift-F1 (held)", "\x1b[[A", 0x5400, kS, 0x0E01, false, kModShift},
      {"Shift-F1 sent as F11", "\x1b[23~", 0x5400, kS, 0x0E01, false,
       kModShift},
      {"Ctrl-Enter (held)", "\r", 0x1C0A, kC, kKeyCtrlEnter, false, kModCtrl},
      {"Shift-Enter (held)", "\r", 0x1C0D, kS, kKeyShiftEnter, false,
       kModShift},
      {"Ctrl-Esc (held)", "\x1b", 0x011B, kC, kKeyCtrlEsc, true, kModCtrl},
      {"Shift-Esc (held)", "\x1b", 0x011B, kS, kKeyShiftEsc, true, kModShift},
      {"Ctrl-Left (held)", "\x1b[D", 0x73E0, kC, kKeyCtrlLeft, false, kModCtrl},
      {"Shift-keypad minus (held)", "\x1bOm", 0x4A2D, kS, kKeyShiftPadMinus,
       false, kModShift},
      {"letter with the next key's Shift down", "a", 0x1E61, 0, 'a', false,
       kModShift},
      {"Shift-Space (held)", " ", 0x3920, kS, kKeyShiftSpace, false, kModShift},
      {"Shift-Backspace (held)", "\x7F", 0x0E08, kS, kKeyShiftBackspace, false,
       kModShift},
  });
}

// Byte 0x1D (Ctrl-]) gives the following key its Ctrl form, whether that key is Esc, Enter, a
// letter, Backspace or a cursor sequence. A second prefix yields Ctrl-] itself, and a
// kitty-encoded Ctrl-] works as the prefix too. The Esc case needs the timeout so the ESC is not
// taken as the start of a sequence.
TEST(TerminalDecoderTest, PrefixKeyGivesTheCtrlForm) {
  CheckKeys({
      {"prefix Esc", "\x1d\x1b", 0x011B, kC, kKeyCtrlEsc, true},
      {"prefix Enter", "\x1d\r", 0x1C0A, kC, kKeyCtrlEnter},
      {"prefix letter", "\x1dp", 0x1910, kC, kKeyCtrlP},
      {"prefix Backspace", "\x1d\x7F", 0x0E7F, kC, kKeyCtrlBackspace},
      {"prefix Right", "\x1d\x1b[C", 0x74E0, kC, kKeyCtrlRight},
      {"prefix twice", "\x1d\x1d", 0x1B1D, kC, kKeyCtrlRightBracket},
      {"kitty prefix Esc", "\x1b[93;5u\x1b[27u", 0x011B, kC, kKeyCtrlEsc},
  });
}

// Replies, focus and mouse reports, OSC strings ended by BEL or ESC \, DCS strings, unknown
// finals, an overlong parameter run, kitty release events, lone modifier keys and invalid UTF-8
// must all be consumed up to their end without producing keys.
TEST(TerminalDecoderTest, RepliesAndUnknownSequencesAreSwallowedWhole) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cursor position report", "\x1b[12;40R"},
      {"secondary attributes", "\x1b[>1;4000;0c"},
      {"mode report", "\x1b[?2026;2$y"},
      {"cursor style reply", "\x1b[2 q"},
      {"OSC with BEL", "\x1b]11;rgb:0000/0000/0000\x07"},
      {"OSC with ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
      {"DCS", "\x1bP1$r0m\x1b\\"},
      {"focus in", "\x1b[I"},
      {"unknown final", "\x1b[5;5z"},
      {"unknown tilde", "\x1b[99~"},
      {"SGR mouse", "\x1b[<0;10;5M"},
      {"very long", "\x1b[" + std::string(300, '1') + "~"},
      {"release event", "\x1b[97;1:3u"},
      {"modifier key alone", "\x1b[57441;2u"},
      {"broken UTF-8", "\xC3("},
  };
  for (const auto& c : cases) {
    // The trailing k shows where the decoder resumes; stopping early would let leftover sequence
    // bytes come out as keys before it.
    std::vector<DecodedEvent> events = Decode(c.bytes + "k", false);
    ASSERT_FALSE(events.empty()) << c.name;
    // Only what follows the swallowed bytes remains ("(" for broken UTF-8).
    const DecodedEvent& last = events.back();
    // Only the low byte of the word, which holds the character, is compared.
    EXPECT_EQ(last.key.word & 0xFF, 'k')
        << c.name << ": " << Printable(c.bytes);
    // For broken UTF-8 only the lead byte is swallowed, so the "(" that failed as a continuation
    // byte becomes a second event.
    const size_t expected = std::string(c.name) == "broken UTF-8" ? 2u : 1u;
    EXPECT_EQ(events.size(), expected) << c.name << ": " << Printable(c.bytes);
  }
}

// Replies to capability probes are queued as their own event kinds: CSI ? 25 u gives kKittyFlags
// with value 25, and CSI ? ... c gives kDeviceAttributes.
TEST(TerminalDecoderTest, ProbeRepliesAreReported) {
  const std::vector<DecodedEvent> events =
      Decode("\x1b[?25u\x1b[?62;22c", false);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, DecodedEvent::Kind::kKittyFlags);
  EXPECT_EQ(events[0].value, 25);
  EXPECT_EQ(events[1].kind, DecodedEvent::Kind::kDeviceAttributes);
}

// While a CSI sequence lacks its final byte, Incomplete is true and nothing is queued; the second
// read completes Ctrl-Left and clears Incomplete.
TEST(TerminalDecoderTest, SequenceSplitAcrossReadsWaitsForItsEnd) {
  TerminalDecoder decoder;
  decoder.Feed("\x1b[1;");
  EXPECT_TRUE(decoder.Incomplete());
  EXPECT_FALSE(decoder.HasEvent());
  decoder.Feed("5D");
  ASSERT_TRUE(decoder.HasEvent());
  EXPECT_EQ(decoder.TakeEvent().key.word, 0x73E0);
  EXPECT_FALSE(decoder.Incomplete());
}

// The timeout discards the unfinished ESC [1;5 whole rather than keeping the ESC as an Alt prefix,
// so x then decodes plain, not as the 0x2D00 word Alt-x gives.
TEST(TerminalDecoderTest, TimeoutDropsAnUnfinishedSequence) {
  TerminalDecoder decoder;
  decoder.Feed("\x1b[1;5");
  decoder.Timeout();
  EXPECT_FALSE(decoder.HasEvent());
  EXPECT_FALSE(decoder.Incomplete());
  decoder.Feed("x");
  ASSERT_TRUE(decoder.HasEvent());
  EXPECT_EQ(decoder.TakeEvent().key.word, 0x2D78);  // no Alt left over
}

TEST(TerminalDecoderTest, EscBeforeEscOrASequenceIsTheAltForm) {
  // Legacy Alt-Esc and rxvt's Alt-arrows; their Alt forms translate to 0, so
  // no stray Esc reaches the program.
  CheckKeys({
      {"Alt-Esc", "\x1b\x1b", 0x0100, kA, 0, true},
      {"rxvt Alt-Up", "\x1b\x1b[A", 0x9800, kA, 0},
      {"rxvt Alt-Left", "\x1b\x1bOD", 0x9B00, kA, 0},
      {"Alt-Del", "\x1b\x1b[3~", 0xA300, kA, 0},
  });
  // A third ESC ends Alt-Esc; alone, it is Esc.
  const std::vector<DecodedEvent> events = Decode("\x1b\x1b\x1b", true);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, (KeyEvent{0x0100, kA}));
  EXPECT_EQ(events[1].key, (KeyEvent{0x011B, 0}));
}

// SetBackspaceByte takes the terminal's erase character: whichever of 0x7F and 0x08 it names
// decodes as Backspace and the other as Ctrl-Backspace, checked for both choices.
TEST(TerminalDecoderTest, EraseCharacterDecidesWhichByteIsBackspace) {
  const struct {
    uint8_t erase;
    char byte;
    KeyCode code;
  } cases[] = {
      {0x7F, '\x7F', kKeyBackspace},
      {0x7F, '\x08', kKeyCtrlBackspace},
      {0x08, '\x08', kKeyBackspace},
      {0x08, '\x7F', kKeyCtrlBackspace},
  };
  for (const auto& c : cases) {
    TerminalDecoder decoder;
    decoder.SetBackspaceByte(c.erase);
    // This Feed overload takes one byte, so each case decodes exactly that byte.
    decoder.Feed(static_cast<uint8_t>(c.byte));
    ASSERT_TRUE(decoder.HasEvent());
    const KeyEvent key = decoder.TakeEvent().key;
    EXPECT_EQ(TranslateKey(key.word, key.shift), c.code)
        << "erase 0x" << std::hex << int{c.erase} << ", byte 0x" << int{c.byte};
  }
}

// saw_extended_key becomes true only for modifyOtherKeys or kitty key reports, even an unmodified
// kitty key. Legacy bytes, modified CSI cursor keys, SS3 keypad keys and a kitty flags reply all
// leave it false.
TEST(TerminalDecoderTest, OnlyExtendedFormsCountAsExtendedKeys) {
  const struct {
    std::string bytes;
    bool extended;
  } cases[] = {
      {"a\r\x1b[A\x1b[1;5D\x1bOm\x1b[?0u", false},
      {"\x1b[27;5;13~", true},
      {"\x1b[13;5u", true},
      {"\x1b[97u", true},
  };
  for (const auto& c : cases) {
    TerminalDecoder decoder;
    decoder.Feed(c.bytes);
    EXPECT_EQ(decoder.saw_extended_key(), c.extended) << Printable(c.bytes);
  }
}

// Every keypad key as each input mode receives it: the kitty protocol
// (flags 1|8|16: Num Lock as modifier 128, the digit as text), xterm and
// legacy terminals with the application keypad (Num Lock off: the cursor
// key sequences; on: SS3), and the Linux console's application keypad (SS3
// whatever Num Lock says; the console tells Num Lock apart).
TEST(TerminalDecoderTest, EveryKeypadKeyInEveryInputMode) {
  // Each row is one keypad key and Num Lock state with the bytes each input mode sends for it;
  // xterm and legacy share one column.
  const struct {
    const char* key;
    bool num_lock;
    KeyCode code;
    std::string kitty;
    std::string xterm;  // xterm and legacy
    std::string linux_console;
  } cases[] = {
      {"7 Home", false, kKeyHome, "\x1b[57423u", "\x1b[H", "\x1bOw"},
      {"8 Up", false, kKeyUp, "\x1b[57419u", "\x1b[A", "\x1bOx"},
      {"9 PgUp", false, kKeyPgUp, "\x1b[57421u", "\x1b[5~", "\x1bOy"},
      {"4 Left", false, kKeyLeft, "\x1b[57417u", "\x1b[D", "\x1bOt"},
      {"5", false, 0, "\x1b[57427u", "\x1b[E", "\x1bOu"},
      {"6 Right", false, kKeyRight, "\x1b[57418u", "\x1b[C", "\x1bOv"},
      {"1 End", false, kKeyEnd, "\x1b[57424u", "\x1b[F", "\x1bOq"},
      {"2 Down", false, kKeyDown, "\x1b[57420u", "\x1b[B", "\x1bOr"},
      {"3 PgDn", false, kKeyPgDn, "\x1b[57422u", "\x1b[6~", "\x1bOs"},
      {"0 Ins", false, kKeyIns, "\x1b[57425u", "\x1b[2~", "\x1bOp"},
      {". Del", false, kKeyDel, "\x1b[57426u", "\x1b[3~", "\x1bOn"},
      {"0", true, '0', "\x1b[57399;129;48u", "\x1bOp", "\x1bOp"},
      {"1", true, '1', "\x1b[57400;129;49u", "\x1bOq", "\x1bOq"},
      {"2", true, '2', "\x1b[57401;129;50u", "\x1bOr", "\x1bOr"},
      {"3", true, '3', "\x1b[57402;129;51u", "\x1bOs", "\x1bOs"},
      {"4", true, '4', "\x1b[57403;129;52u", "\x1bOt", "\x1bOt"},
      {"5", true, '5', "\x1b[57404;129;53u", "\x1bOu", "\x1bOu"},
      {"6", true, '6', "\x1b[57405;129;54u", "\x1bOv", "\x1bOv"},
      {"7", true, '7', "\x1b[57406;129;55u", "\x1bOw", "\x1bOw"},
      {"8", true, '8', "\x1b[57407;129;56u", "\x1bOx", "\x1bOx"},
      {"9", true, '9', "\x1b[57408;129;57u", "\x1bOy", "\x1bOy"},
      {".", true, '.', "\x1b[57409;129;46u", "\x1bOn", "\x1bOn"},
      {"/", true, '/', "\x1b[57410;129;47u", "\x1bOo", "\x1bOQ"},
      {"*", true, kKeyPadStar, "\x1b[57411;129;42u", "\x1bOj", "\x1bOR"},
      {"-", true, kKeyPadMinus, "\x1b[57412;129;45u", "\x1bOm", "\x1bOS"},
      {"+", true, kKeyPadPlus, "\x1b[57413;129;43u", "\x1bOk", "\x1bOl"},
      {"Enter", true, kKeyEnter, "\x1b[57414;129u", "\x1bOM", "\x1bOM"},
      {"/ (no Num Lock)", false, '/', "\x1b[57410u", "\x1bOo", "\x1bOQ"},
      {"- (no Num Lock)", false, kKeyPadMinus, "\x1b[57412u", "\x1bOm",
       "\x1bOS"},
  };
  // kXterm and kLegacy both read the xterm column, so those bytes are decoded twice with the same
  // settings.
  enum Mode { kKitty, kXterm, kLegacy, kLinux };
  const char* const kModeNames[] = {"kitty", "xterm", "legacy", "linux"};
  for (const auto& c : cases) {
    for (const Mode mode : {kKitty, kXterm, kLegacy, kLinux}) {
      const std::string& bytes = mode == kKitty   ? c.kitty
                                 : mode == kLinux ? c.linux_console
                                                  : c.xterm;
      TerminalDecoder decoder;
      // These two settings decide how SS3 keypad bytes read; ESC O s, for example, is PgDn in
      // Linux mode with Num Lock off but the digit 3 with Num Lock on.
      decoder.SetLinuxKeypad(mode == kLinux);
      decoder.SetNumLock(c.num_lock);
      decoder.Feed(bytes);
      const std::string what = std::string("keypad ") + c.key + " (" +
                               kModeNames[mode] + "): " + Printable(bytes);
      ASSERT_TRUE(decoder.HasEvent()) << what;
      const DecodedEvent e = decoder.TakeEvent();
      // Exactly one event per key, so a kitty text parameter must not produce a second key.
      EXPECT_FALSE(decoder.HasEvent()) << what;
      EXPECT_EQ(e.kind, DecodedEvent::Kind::kKey) << what;
      EXPECT_EQ(TranslateKey(e.key.word, e.key.shift), c.code)
          << what << " word 0x" << std::hex << e.key.word;
    }
  }
}

// Keys as the program gets them, with "p:" before a pasted one.
std::vector<std::string> PastedKeys(const std::vector<DecodedEvent>& events) {
  std::vector<std::string> out;
  // Non-key events are skipped; codes 0x20..0xFF become their byte, Enter and Tab their names, and
  // any other code four hex digits, so Ctrl-Enter shows as 0x0118.
  for (const DecodedEvent& e : events) {
    if (e.kind != DecodedEvent::Kind::kKey) continue;
    const KeyCode code = TranslateKey(e.key.word, e.key.shift);
    std::string name;
    if (code == kKeyEnter) {
      name = "Enter";
    } else if (code == kKeyTab) {
      name = "Tab";
    } else if (code >= 0x20 && code <= 0xFF) {
      name = std::string(1, static_cast<char>(code));
    } else {
      char hex[16];
      snprintf(hex, sizeof hex, "0x%04X", code);
      name = hex;
    }
    // paste is a nonzero number for keys from a paste and 0 for typed keys.
    out.push_back((e.paste != 0 ? "p:" : "") + name);
  }
  return out;
}

// Between CSI 200~ and CSI 201~ every key is text. CR, LF and CR LF each give one Enter, and Tab
// stays. Other control bytes and embedded sequences are dropped, an Alt form keeping only its
// letter. UTF-8 becomes code page 437 bytes, dropping characters it lacks. Held Shift, a pending
// Alt ESC or a pending prefix does not reach the paste, and stray start or end markers are
// swallowed.
TEST(TerminalDecoderTest, BracketedPasteIsTextNeverCommands) {
  using Keys = std::vector<std::string>;
  const struct {
    const char* name;
    std::string bytes;
    Keys keys;
    uint8_t held = 0;
  } cases[] = {
      {"text, then a typed key", "\x1b[200~ab\x1b[201~c", {"p:a", "p:b", "c"}},
      {"CR, LF and CR LF are one line break each",
       "\x1b[200~a\rb\nc\r\nd\x1b[201~",
       {"p:a", "p:Enter", "p:b", "p:Enter", "p:c", "p:Enter", "p:d"}},
      {"LF after CR LF is a second line break",
       "\x1b[200~\r\n\n\x1b[201~",
       {"p:Enter", "p:Enter"}},
      {"tab", "\x1b[200~a\tb\x1b[201~", {"p:a", "p:Tab", "p:b"}},
      {"control bytes are dropped, Ctrl-] is no prefix",
       std::string("\x1b[200~a\x03\x1d\x7f\x08") + std::string(1, '\0') +
           "b\x1b[201~\r",
       {"p:a", "p:b", "Enter"}},
      {"escape sequences inside are dropped",
       "\x1b[200~a\x1b[Ab\x1b[1;5Dc\x1b[27;5;13~\x1bxd\x1b[201~",
       {"p:a", "p:b", "p:c", "p:x", "p:d"}},
      {"UTF-8 as code page 437, characters it lacks dropped",
       "\x1b[200~\xC3\xA9\xE2\x82\xAC\xE2\x95\x94\x1b[201~",
       {"p:\x82", "p:\xC9"}},
      {"held Shift does not make Shift-Space",
       "\x1b[200~ \x1b[201~",
       {"p: "},
       kModShift},
      {"an Alt prefix does not reach the paste",
       "\x1b\x1b[200~a\x1b[201~",
       {"p:a"}},
      {"a pending prefix key is cancelled",
       "\x1d\x1b[200~a\x1b[201~\r",
       {"p:a", "Enter"}},
      {"a second start inside is swallowed",
       "\x1b[200~a\x1b[200~b\x1b[201~c",
       {"p:a", "p:b", "c"}},
      {"an end without a start is swallowed", "\x1b[201~a", {"a"}},
      {"LF after a paste is Ctrl-Enter again",
       "\x1b[200~a\x1b[201~\n",
       {"p:a", "0x0118"}},
  };
  // held lets a case show that modifiers held on the Linux console are ignored during a paste.
  for (const auto& c : cases) {
    EXPECT_EQ(PastedKeys(Decode(c.bytes, false, c.held)), c.keys)
        << c.name << ": " << Printable(c.bytes);
  }
}

// One decoder over several reads: a CR ending one read and the LF starting the next still make one
// Enter. A timeout while the end marker is half read does not lose it, and each paste gets its own
// number.
TEST(TerminalDecoderTest, PasteSplitAcrossReadsKeepsItsNumberAndItsEnd) {
  TerminalDecoder decoder;
  decoder.Feed("\x1b[200~a\r");
  EXPECT_TRUE(decoder.in_paste());
  // A read that ends inside the end marker, then the time for the rest of a
  // sequence runs out: the marker still ends the paste when it comes.
  decoder.Feed("\n\x1b[20");
  decoder.Timeout();
  // Once the marker completes, b is typed, and a second paste starts and ends within this same
  // read.
  decoder.Feed("1~b\x1b[200~c\x1b[201~");
  EXPECT_FALSE(decoder.in_paste());
  std::vector<DecodedEvent> events;
  while (decoder.HasEvent()) events.push_back(decoder.TakeEvent());
  EXPECT_EQ(PastedKeys(events),
            (std::vector<std::string>{"p:a", "p:Enter", "b", "p:c"}));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_NE(events[0].paste, 0u);
  // Keys of one paste share its number, including the Enter made from the split CR LF.
  EXPECT_EQ(events[1].paste, events[0].paste);
  EXPECT_NE(events[3].paste, 0u);
  EXPECT_NE(events[3].paste, events[0].paste);  // another paste

  // A paste ended from outside (its end never came): typing follows, and an
  // end marker arriving late is swallowed.
  decoder.Feed("\x1b[200~a\x1b[2");
  // EndPaste closes the paste and drops the half-read ESC [2, so nothing is left pending.
  decoder.EndPaste();
  EXPECT_FALSE(decoder.in_paste());
  EXPECT_FALSE(decoder.Incomplete());
  // The CR now arrives as a typed Enter, and the late CSI 201~ produces no key.
  decoder.Feed("\r\x1b[201~b");
  events.clear();
  while (decoder.HasEvent()) events.push_back(decoder.TakeEvent());
  EXPECT_EQ(PastedKeys(events),
            (std::vector<std::string>{"p:a", "Enter", "b"}));
}

}  // namespace
}  // namespace taldo::console
