// Decodes the bytes a terminal sends into PC keystrokes (keyboard word and
// shift state, see pc_keyboard.h) and into the replies the terminal gives to
// the start-up probe.  A pure state machine: bytes in, events out; the
// caller tells it when no continuation came in time (Timeout()).
//
// It understands:
//  - text: ASCII, UTF-8 (mapped to code page 437), control bytes as their
//    Ctrl keys (LF is Ctrl-Enter, NUL Ctrl-Space; of DEL and BS the
//    terminal's erase character is Backspace, the other Ctrl-Backspace);
//  - ESC before a key: the Alt form of the key, also before ESC (Alt-Esc)
//    and before a whole sequence (ESC ESC [ A is Alt-Up); ESC alone (then
//    Timeout()): Esc;
//  - CSI and SS3 keys with modifier parameters (CSI 1;5D is Ctrl-Left), the
//    rxvt forms, the Linux console's F1..F5 (ESC [ [ A..E);
//  - the kitty keyboard protocol (CSI code;mods;text u, keypad codes);
//  - xterm's modifyOtherKeys (CSI 27;mods;code ~);
//  - the prefix key Ctrl-]: the next key comes in its Ctrl form (Esc gives
//    Ctrl-Esc, Enter Ctrl-Enter); Ctrl-] twice gives Ctrl-] itself;
//  - bracketed paste (CSI 200 ~ text CSI 201 ~): the text comes as keys
//    marked with the paste's number (DecodedEvent::paste), never as
//    commands: its characters (UTF-8 as above) without modifiers, a line
//    break (CR, LF or CR LF) as one Enter, a tab as Tab; other control
//    bytes and any escape sequence inside it are dropped, and the prefix
//    key, Alt prefixes and held modifiers do not apply.
// Replies (kitty flags, device attributes) are reported as events; cursor
// reports, other replies, control strings and unknown sequences are
// swallowed whole.
#ifndef TALDO_RUNTIME_CONSOLE_TERMINAL_DECODER_H_
#define TALDO_RUNTIME_CONSOLE_TERMINAL_DECODER_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/pc_keyboard.h"

namespace taldo::console {

struct DecodedEvent {
  enum class Kind {
    kKey,               // `key` holds the keystroke
    kKittyFlags,        // CSI ? flags u: `value` holds the flags
    kDeviceAttributes,  // CSI ? ... c: the reply to DA1
  };
  Kind kind = Kind::kKey;
  KeyEvent key;
  int value = 0;
  uint32_t paste = 0;  // kKey: the number of the paste it came in; 0 typed
  bool operator==(const DecodedEvent&) const = default;
};

class TerminalDecoder {
 public:
  // Modifiers (kMod* of pc_keyboard.h) held according to the operating
  // system (the Linux console reports them); they are added to every key
  // decoded until the next call.
  void SetHeldModifiers(uint8_t mods) { held_mods_ = mods; }
  // Whether Ctrl-] acts as the prefix key (on by default).
  void SetPrefixKey(bool on) { prefix_enabled_ = on; }
  // The byte the terminal's Backspace key sends (its erase character, 0x7F
  // or 0x08); the other of the two is Ctrl-Backspace.
  void SetBackspaceByte(uint8_t byte) { backspace_byte_ = byte; }
  // The Linux console's application keypad: SS3 p..y and n are the keypad
  // digits and point with Num Lock on and the cursor and editing keys
  // without it; SS3 l, S, R, Q are keypad plus, minus, * and /.
  void SetLinuxKeypad(bool on) { linux_keypad_ = on; }
  void SetNumLock(bool on) { num_lock_ = on; }
  // True once a key came in one of the extended forms (the kitty protocol's
  // CSI u, xterm's CSI 27;m;c ~), which only a terminal that passes
  // extended keys sends.
  bool saw_extended_key() const { return saw_extended_key_; }

  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);
  // No continuation came in time: an ESC waiting alone is Esc, an ESC before
  // "[" or "O" is Alt-[ or Alt-O, any other unfinished sequence is dropped.
  void Timeout();
  // True while the bytes so far may be the start of a longer sequence; the
  // caller then waits briefly and calls Timeout() if nothing more comes.
  bool Incomplete() const { return state_ != State::kGround; }
  // True between the start and the end of a paste.
  bool in_paste() const { return paste_ != 0; }
  // Ends a paste whose end never came (the caller decides when it has
  // waited long enough); what follows is typed again.
  void EndPaste();

  bool HasEvent() const { return !events_.empty(); }
  DecodedEvent TakeEvent();

 private:
  enum class State {
    kGround,
    kEsc,
    kCsi,
    kCsiIgnore,
    kSs3,
    kLinuxFunction,
    kString,
    kStringEsc,
    kUtf8
  };

  void Ground(uint8_t byte);
  void Escape(uint8_t byte);
  void CsiByte(uint8_t byte);
  void Ss3Byte(uint8_t byte);
  void FinishCsi(uint8_t final_byte);
  void FinishSs3(uint8_t final_byte);
  void KeyFromCode(uint32_t code, uint8_t mods, uint32_t text);
  void EmitKey(PcKey key, uint8_t mods, uint8_t ch = 0);
  void EmitCharacter(char32_t code_point, uint8_t mods);
  void EmitReply(DecodedEvent::Kind kind, int value);
  void Reset();
  void PasteByte(uint8_t byte);
  void Utf8Lead(uint8_t byte);

  State state_ = State::kGround;
  std::string buffer_;      // parameter and intermediate bytes of CSI/SS3
  uint8_t introducer_ = 0;  // the byte after ESC of a control string
  bool string_has_content_ = false;
  bool alt_ = false;  // an ESC prefix is waiting for its key
  char32_t utf8_code_ = 0;
  int utf8_needed_ = 0;
  uint8_t held_mods_ = 0;
  uint8_t backspace_byte_ = 0x7F;
  bool linux_keypad_ = false;
  bool num_lock_ = true;
  bool saw_extended_key_ = false;
  bool prefix_enabled_ = true;
  bool prefix_pending_ = false;
  uint32_t paste_ = 0;     // the paste under way, 0 none
  uint32_t pastes_ = 0;    // pastes begun so far
  bool paste_cr_ = false;  // the last byte of the paste was CR
  std::deque<DecodedEvent> events_;
};

// Parses "a:b;c;d:e" into numbers; empty fields are 0 (tests, decoding).
std::vector<std::vector<uint32_t>> ParseParameters(std::string_view text);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_TERMINAL_DECODER_H_
