#include "runtime/console/terminal_decoder.h"

#include "runtime/console/cp437.h"

namespace taldo::console {
namespace {

constexpr uint8_t kEscByte = 0x1B;
constexpr size_t kMaxSequence = 64;  // longer CSI sequences are swallowed

// Key numbers of the kitty keyboard protocol (fixed by the protocol).
constexpr uint32_t kKittyPrintScreen = 57364;
constexpr uint32_t kKittyPad0 = 57399;  // KP_0 .. KP_9 follow
constexpr uint32_t kKittyPadDecimal = 57409;
constexpr uint32_t kKittyPadDivide = 57410;
constexpr uint32_t kKittyPadMultiply = 57411;
constexpr uint32_t kKittyPadSubtract = 57412;
constexpr uint32_t kKittyPadAdd = 57413;
constexpr uint32_t kKittyPadEnter = 57414;
constexpr uint32_t kKittyPadEqual = 57415;
constexpr uint32_t kKittyPadSeparator = 57416;
constexpr uint32_t kKittyPadLeft = 57417;  // then right, up, down, page up,
                                           // page down, home, end, insert,
                                           // delete, begin
constexpr uint32_t kKittyPadBegin = 57427;
constexpr uint32_t kKittyPrivateFirst = 57344;
constexpr uint32_t kKittyPrivateLast = 63743;
constexpr uint32_t kModifyOtherKeys = 27;  // CSI 27;mods;code ~

// Modifier parameter bits (parameter - 1), fixed by xterm and kitty.
constexpr uint32_t kParamShift = 1;
constexpr uint32_t kParamAlt = 2;
constexpr uint32_t kParamCtrl = 4;
constexpr uint32_t kParamCapsLock = 64;

uint32_t ModifierBits(uint32_t param) { return param == 0 ? 0 : param - 1; }

uint8_t Mods(uint32_t bits) {
  uint8_t mods = 0;
  if (bits & kParamShift) mods |= kModShift;
  if (bits & kParamAlt) mods |= kModAlt;
  if (bits & kParamCtrl) mods |= kModCtrl;
  return mods;
}

// The key of "CSI n ~" (and the rxvt forms with $ ^ @).  Shift is set for
// the numbers that the Linux console and rxvt send for Shift-F3..Shift-F10.
bool TildeKey(uint32_t n, PcKey* key, bool* shifted) {
  *shifted = false;
  switch (n) {
    case 1:
    case 7:
      *key = PcKey::kHome;
      return true;
    case 2:
      *key = PcKey::kIns;
      return true;
    case 3:
      *key = PcKey::kDel;
      return true;
    case 4:
    case 8:
      *key = PcKey::kEnd;
      return true;
    case 5:
      *key = PcKey::kPgUp;
      return true;
    case 6:
      *key = PcKey::kPgDn;
      return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      *key = static_cast<PcKey>(static_cast<int>(PcKey::kF1) + n - 11);
      return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      *key = static_cast<PcKey>(static_cast<int>(PcKey::kF6) + n - 17);
      return true;
    case 23:
      *key = PcKey::kF11;
      return true;
    case 24:
      *key = PcKey::kF12;
      return true;
    case 25:
    case 26:
      *key = static_cast<PcKey>(static_cast<int>(PcKey::kF3) + n - 25);
      *shifted = true;
      return true;
    case 28:
    case 29:
      *key = static_cast<PcKey>(static_cast<int>(PcKey::kF5) + n - 28);
      *shifted = true;
      return true;
    case 31:
    case 32:
    case 33:
    case 34:
      *key = static_cast<PcKey>(static_cast<int>(PcKey::kF7) + n - 31);
      *shifted = true;
      return true;
    default:
      return false;
  }
}

// The key of a final byte shared by CSI and SS3 (arrows, Home, End, F1-F4).
bool LetterKey(uint8_t final_byte, PcKey* key) {
  switch (final_byte) {
    case 'A':
      *key = PcKey::kUp;
      return true;
    case 'B':
      *key = PcKey::kDown;
      return true;
    case 'C':
      *key = PcKey::kRight;
      return true;
    case 'D':
      *key = PcKey::kLeft;
      return true;
    case 'H':
      *key = PcKey::kHome;
      return true;
    case 'F':
      *key = PcKey::kEnd;
      return true;
    case 'E':
      *key = PcKey::kPadBegin;
      return true;
    case 'P':
      *key = PcKey::kF1;
      return true;
    case 'Q':
      *key = PcKey::kF2;
      return true;
    case 'R':
      *key = PcKey::kF3;
      return true;
    case 'S':
      *key = PcKey::kF4;
      return true;
    default:
      return false;
  }
}

// The Linux console's application keypad (its keymap's SS3 finals, fixed
// by the kernel): the digit keys and the point by Num Lock, the operator
// column where a VT100 had PF1..PF4 and the comma.
bool LinuxKeypadKey(uint8_t final_byte, bool num_lock, PcKey* key) {
  // Keypad 0..9 without Num Lock.
  static constexpr PcKey kEditing[10] = {
      PcKey::kPadIns,  PcKey::kPadEnd,   PcKey::kPadDown,  PcKey::kPadPgDn,
      PcKey::kPadLeft, PcKey::kPadBegin, PcKey::kPadRight, PcKey::kPadHome,
      PcKey::kPadUp,   PcKey::kPadPgUp};
  if (final_byte >= 'p' && final_byte <= 'y') {
    const int digit = final_byte - 'p';
    *key = num_lock ? static_cast<PcKey>(static_cast<int>(PcKey::kPad0) + digit)
                    : kEditing[digit];
    return true;
  }
  switch (final_byte) {
    case 'n':
      *key = num_lock ? PcKey::kPadDecimal : PcKey::kPadDel;
      return true;
    case 'l':
      *key = PcKey::kPadPlus;
      return true;
    case 'S':
      *key = PcKey::kPadMinus;
      return true;
    case 'R':
      *key = PcKey::kPadMultiply;
      return true;
    case 'Q':
      *key = PcKey::kPadDivide;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::vector<uint32_t>> ParseParameters(std::string_view text) {
  std::vector<std::vector<uint32_t>> params(1, std::vector<uint32_t>(1, 0));
  for (const char c : text) {
    if (c == ';') {
      params.emplace_back(1, 0);
    } else if (c == ':') {
      params.back().push_back(0);
    } else if (c >= '0' && c <= '9') {
      uint32_t& v = params.back().back();
      if (v < 100000000) v = v * 10 + static_cast<uint32_t>(c - '0');
    }
  }
  return params;
}

void TerminalDecoder::Feed(std::string_view bytes) {
  for (const char c : bytes) Feed(static_cast<uint8_t>(c));
}

DecodedEvent TerminalDecoder::TakeEvent() {
  DecodedEvent e = events_.front();
  events_.pop_front();
  return e;
}

void TerminalDecoder::Reset() {
  state_ = State::kGround;
  buffer_.clear();
}

void TerminalDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;
    case State::kEsc:
      Escape(byte);
      return;
    case State::kCsi:
      CsiByte(byte);
      return;
    case State::kCsiIgnore:
      if (byte >= 0x40 && byte <= 0x7E) Reset();
      return;
    case State::kSs3:
      Ss3Byte(byte);
      return;
    case State::kLinuxFunction:
      Reset();
      if (paste_ == 0 && byte >= 'A' && byte <= 'E') {
        EmitKey(static_cast<PcKey>(static_cast<int>(PcKey::kF1) + byte - 'A'),
                0);
      }
      return;
    case State::kString:
      if (byte == 0x07) {
        Reset();
      } else if (byte == kEscByte) {
        state_ = State::kStringEsc;
      } else {
        string_has_content_ = true;
      }
      return;
    case State::kStringEsc:
      if (byte == '\\') {
        Reset();
      } else {
        state_ = State::kEsc;
        Escape(byte);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xC0) == 0x80) {
        utf8_code_ = (utf8_code_ << 6) | (byte & 0x3F);
        if (--utf8_needed_ == 0) {
          state_ = State::kGround;
          EmitCharacter(utf8_code_, 0);
        }
        return;
      }
      // A broken sequence: drop it, the byte starts afresh.
      state_ = State::kGround;
      alt_ = false;
      Ground(byte);
      return;
  }
}

void TerminalDecoder::Ground(uint8_t b) {
  if (paste_ != 0) return PasteByte(b);
  if (b == kEscByte) {
    state_ = State::kEsc;
    return;
  }
  if (b >= 0x20 && b < 0x7F) return EmitKey(PcKey::kChar, 0, b);
  switch (b) {
    case 0x00:
      return EmitKey(PcKey::kChar, kModCtrl, ' ');
    case 0x09:
      return EmitKey(PcKey::kTab, 0);
    case 0x0A:
      return EmitKey(PcKey::kEnter, kModCtrl);
    case 0x0D:
      return EmitKey(PcKey::kEnter, 0);
    case 0x1C:
      return EmitKey(PcKey::kChar, kModCtrl, '\\');
    case 0x1D:
      return EmitKey(PcKey::kChar, kModCtrl, ']');
    case 0x1E:
      return EmitKey(PcKey::kChar, kModCtrl, '6');
    case 0x1F:
      return EmitKey(PcKey::kChar, kModCtrl, '-');
    default:
      break;
  }
  if (b == 0x08 || b == 0x7F) {
    return EmitKey(PcKey::kBackspace, b == backspace_byte_ ? 0 : kModCtrl);
  }
  if (b < 0x20) {
    return EmitKey(PcKey::kChar, kModCtrl, static_cast<uint8_t>('a' + b - 1));
  }
  Utf8Lead(b);
}

// UTF-8 lead bytes; anything else is not text and is dropped.
void TerminalDecoder::Utf8Lead(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_code_ = b & 0x1F;
    utf8_needed_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_code_ = b & 0x0F;
    utf8_needed_ = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_code_ = b & 0x07;
    utf8_needed_ = 3;
  } else {
    alt_ = false;
    return;
  }
  state_ = State::kUtf8;
}

// Pasted text: characters, line breaks and tabs; an escape sequence is read
// only to find the paste's end.
void TerminalDecoder::PasteByte(uint8_t b) {
  const bool after_cr = paste_cr_;
  paste_cr_ = b == '\r';
  if (b == kEscByte) {
    state_ = State::kEsc;
  } else if (b == '\r') {
    EmitKey(PcKey::kEnter, 0);
  } else if (b == '\n') {
    if (!after_cr) EmitKey(PcKey::kEnter, 0);  // CR LF is one line break
  } else if (b == '\t') {
    EmitKey(PcKey::kTab, 0);
  } else if (b >= 0x20 && b < 0x7F) {
    EmitKey(PcKey::kChar, 0, b);
  } else if (b >= 0x80) {
    Utf8Lead(b);
  }
  // Other control characters are dropped.
}

void TerminalDecoder::Escape(uint8_t b) {
  buffer_.clear();
  if (paste_ != 0 && b != '[') {
    // Only a CSI can end a paste; the ESC of anything else is dropped.
    state_ = State::kGround;
    return PasteByte(b);
  }
  switch (b) {
    case '[':
      state_ = State::kCsi;
      return;
    case 'O':
      state_ = State::kSs3;
      return;
    case 'P':
    case ']':
    case '_':
    case '^':
    case 'X':
      state_ = State::kString;
      introducer_ = b;
      string_has_content_ = false;
      return;
    case kEscByte:
      // ESC ESC: Alt-Esc on its own (then Timeout()), or the Alt prefix
      // before a whole sequence (rxvt's Alt-arrows, ESC ESC [ A).  An ESC
      // prefix stands before one key only: a third ESC ends Alt-Esc and
      // starts anew.
      if (alt_) {
        EmitKey(PcKey::kEsc, 0);
      } else {
        alt_ = true;
      }
      return;
    default:
      state_ = State::kGround;
      alt_ = true;
      Ground(b);
      return;
  }
}

void TerminalDecoder::CsiByte(uint8_t b) {
  if (b == '[' && buffer_.empty()) {
    state_ = State::kLinuxFunction;
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::kGround;
    FinishCsi(b);
  } else if (b == '$' && !buffer_.empty() &&
             buffer_.find_first_not_of("0123456789;") == std::string::npos) {
    state_ = State::kGround;
    FinishCsi(b);  // rxvt's Shift form: CSI n $
  } else if (b >= 0x20 && b <= 0x3F) {
    buffer_.push_back(static_cast<char>(b));
    if (buffer_.size() > kMaxSequence) state_ = State::kCsiIgnore;
  } else if (b == kEscByte) {
    Reset();
    state_ = State::kEsc;
  } else {
    // Not part of a sequence: drop what came so far.
    Reset();
    alt_ = false;
    if (b < 0x20) Ground(b);
  }
}

void TerminalDecoder::Ss3Byte(uint8_t b) {
  if (b >= 0x30 && b <= 0x3F && buffer_.size() < kMaxSequence) {
    buffer_.push_back(static_cast<char>(b));
  } else if (b >= 0x20 && b <= 0x7E) {
    state_ = State::kGround;
    FinishSs3(b);
    buffer_.clear();
  } else if (b == kEscByte) {
    Reset();
    state_ = State::kEsc;
  } else {
    Reset();
    alt_ = false;
  }
}

void TerminalDecoder::EndPaste() {
  if (paste_ == 0) return;
  paste_ = 0;
  Reset();
  alt_ = false;
}

void TerminalDecoder::Timeout() {
  // Inside a paste nothing is a key of its own: a sequence cut by the
  // timeout is continued by the bytes that follow (the paste's end may come
  // in a later read).
  if (paste_ != 0) return;
  const State state = state_;
  const bool empty = buffer_.empty();
  Reset();
  switch (state) {
    case State::kEsc:
      return EmitKey(PcKey::kEsc, 0);  // Alt-Esc after ESC ESC
    case State::kCsi:
      if (empty) {
        alt_ = true;
        return EmitKey(PcKey::kChar, 0, '[');
      }
      break;
    case State::kSs3:
      if (empty) {
        alt_ = true;
        return EmitKey(PcKey::kChar, 0, 'O');
      }
      break;
    case State::kString:
      if (!string_has_content_) {
        alt_ = true;
        return EmitKey(PcKey::kChar, 0, introducer_);
      }
      break;
    default:
      break;
  }
  alt_ = false;
}

void TerminalDecoder::FinishCsi(uint8_t final_byte) {
  const std::string p = buffer_;
  buffer_.clear();
  if (final_byte == '~' && p == "200") {
    if (paste_ == 0) {
      if (++pastes_ == 0) ++pastes_;
      paste_ = pastes_;
      paste_cr_ = false;
    }
    alt_ = false;
    prefix_pending_ = false;
    return;
  }
  if (final_byte == '~' && p == "201") {
    paste_ = 0;
    return;
  }
  if (paste_ != 0) return;  // a sequence inside a paste is not a key
  if (!p.empty() &&
      (p[0] == '?' || p[0] == '<' || p[0] == '=' || p[0] == '>')) {
    if (p[0] == '?' && final_byte == 'u') {
      EmitReply(DecodedEvent::Kind::kKittyFlags,
                static_cast<int>(ParseParameters(p.substr(1))[0][0]));
    } else if (p[0] == '?' && final_byte == 'c') {
      EmitReply(DecodedEvent::Kind::kDeviceAttributes, 0);
    }
    return;  // other replies are swallowed
  }
  if (p.find_first_of(" !\"#$%&'()*+,-./") != std::string::npos) return;
  const auto params = ParseParameters(p);
  auto param = [&](size_t i, size_t j, uint32_t fallback) -> uint32_t {
    if (i >= params.size() || j >= params[i].size()) return fallback;
    return params[i][j];
  };
  const uint32_t bits = ModifierBits(param(1, 0, 1));
  const uint8_t mods = Mods(bits);
  PcKey key;
  bool shifted = false;
  switch (final_byte) {
    case 'u': {
      saw_extended_key_ = true;
      if (param(1, 1, 1) == 3) return;  // key release
      KeyFromCode(param(0, 0, 0), static_cast<uint8_t>(bits & 0xFF),
                  param(2, 0, 0));
      return;
    }
    case '~': {
      const uint32_t n = param(0, 0, 0);
      if (n == kModifyOtherKeys) {
        saw_extended_key_ = true;
        KeyFromCode(param(2, 0, 0), static_cast<uint8_t>(bits & 0xFF), 0);
        return;
      }
      if (!TildeKey(n, &key, &shifted)) return;
      if ((n == 23 || n == 24) && (held_mods_ & kModShift)) {
        // The Linux console sends F11/F12 for Shift-F1/Shift-F2.
        key = n == 23 ? PcKey::kF1 : PcKey::kF2;
      }
      return EmitKey(key, mods | (shifted ? kModShift : 0));
    }
    case '$':
    case '^':
    case '@': {
      if (!TildeKey(param(0, 0, 0), &key, &shifted)) return;
      uint8_t m = final_byte == '$'   ? kModShift
                  : final_byte == '^' ? kModCtrl
                                      : (kModCtrl | kModShift);
      return EmitKey(key, m | (shifted ? kModShift : 0));
    }
    case 'R':
      // "CSI 1;m R" is F3 with modifiers; any other "CSI r;c R" is a
      // cursor position report.
      if (!p.empty() && !(params.size() >= 2 && param(0, 0, 0) == 1)) return;
      return EmitKey(PcKey::kF3, mods);
    case 'Z':
      return EmitKey(PcKey::kTab, mods | kModShift);
    case 'a':
      return EmitKey(PcKey::kUp, kModShift);
    case 'b':
      return EmitKey(PcKey::kDown, kModShift);
    case 'c':
      return EmitKey(PcKey::kRight, kModShift);
    case 'd':
      return EmitKey(PcKey::kLeft, kModShift);
    default:
      if (LetterKey(final_byte, &key)) return EmitKey(key, mods);
      return;  // unknown: swallowed
  }
}

void TerminalDecoder::FinishSs3(uint8_t final_byte) {
  const auto params = ParseParameters(buffer_);
  const uint32_t last = params.back().back();
  const uint8_t mods = Mods(ModifierBits(last == 0 ? 1 : last));
  PcKey key;
  if (linux_keypad_ && LinuxKeypadKey(final_byte, num_lock_, &key)) {
    return EmitKey(key, mods);
  }
  if (LetterKey(final_byte, &key)) return EmitKey(key, mods);
  if (final_byte >= 'p' && final_byte <= 'y') {
    return EmitKey(
        static_cast<PcKey>(static_cast<int>(PcKey::kPad0) + final_byte - 'p'),
        mods);
  }
  // rxvt's Ctrl-arrows.
  switch (final_byte) {
    case 'a':
      return EmitKey(PcKey::kUp, kModCtrl);
    case 'b':
      return EmitKey(PcKey::kDown, kModCtrl);
    case 'c':
      return EmitKey(PcKey::kRight, kModCtrl);
    case 'd':
      return EmitKey(PcKey::kLeft, kModCtrl);
    case 'j':
      return EmitKey(PcKey::kPadMultiply, mods);
    case 'k':
      return EmitKey(PcKey::kPadPlus, mods);
    case 'l':
      return EmitKey(PcKey::kChar, mods, ',');
    case 'm':
      return EmitKey(PcKey::kPadMinus, mods);
    case 'n':
      return EmitKey(PcKey::kPadDecimal, mods);
    case 'o':
      return EmitKey(PcKey::kPadDivide, mods);
    case 'M':
      return EmitKey(PcKey::kPadEnter, mods);
    case 'X':
      return EmitKey(PcKey::kChar, mods, '=');
    case ' ':
      return EmitKey(PcKey::kChar, mods, ' ');
    default:
      return;
  }
}

void TerminalDecoder::KeyFromCode(uint32_t code, uint8_t bits, uint32_t text) {
  const uint8_t mods = Mods(bits);
  switch (code) {
    case 27:
      return EmitKey(PcKey::kEsc, mods);
    case 13:
      return EmitKey(PcKey::kEnter, mods);
    case 9:
      return EmitKey(PcKey::kTab, mods);
    case 8:
    case 127:
      return EmitKey(PcKey::kBackspace, mods);
    case kKittyPrintScreen:
      return EmitKey(PcKey::kPrintScreen, mods);
    case kKittyPadDecimal:
      return EmitKey(PcKey::kPadDecimal, mods);
    case kKittyPadDivide:
      return EmitKey(PcKey::kPadDivide, mods);
    case kKittyPadMultiply:
      return EmitKey(PcKey::kPadMultiply, mods);
    case kKittyPadSubtract:
      return EmitKey(PcKey::kPadMinus, mods);
    case kKittyPadAdd:
      return EmitKey(PcKey::kPadPlus, mods);
    case kKittyPadEnter:
      return EmitKey(PcKey::kPadEnter, mods);
    case kKittyPadEqual:
      return EmitKey(PcKey::kChar, mods, '=');
    case kKittyPadSeparator:
      return EmitKey(PcKey::kChar, mods, ',');
    default:
      break;
  }
  if (code >= kKittyPad0 && code < kKittyPad0 + 10) {
    return EmitKey(
        static_cast<PcKey>(static_cast<int>(PcKey::kPad0) + code - kKittyPad0),
        mods);
  }
  if (code >= kKittyPadLeft && code <= kKittyPadBegin) {
    static constexpr PcKey kPadKeys[] = {
        PcKey::kPadLeft, PcKey::kPadRight, PcKey::kPadUp,   PcKey::kPadDown,
        PcKey::kPadPgUp, PcKey::kPadPgDn,  PcKey::kPadHome, PcKey::kPadEnd,
        PcKey::kPadIns,  PcKey::kPadDel,   PcKey::kPadBegin};
    return EmitKey(kPadKeys[code - kKittyPadLeft], mods);
  }
  if (code >= kKittyPrivateFirst && code <= kKittyPrivateLast) return;
  if (code < 0x20 || code == 0x7F) return;
  if (mods & (kModCtrl | kModAlt)) return EmitCharacter(code, mods);
  if (text != 0) return EmitCharacter(text, mods);
  char32_t ch = code;
  if (ch < 0x80) {
    if (mods & kModShift) ch = ShiftedCharacter(static_cast<uint8_t>(ch));
    if ((bits & kParamCapsLock) && ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) {
      ch ^= 0x20;
    }
  }
  EmitCharacter(ch, mods);
}

void TerminalDecoder::EmitCharacter(char32_t code_point, uint8_t mods) {
  if (code_point < 0x80) {
    if (code_point < 0x20 || code_point == 0x7F) return;
    return EmitKey(PcKey::kChar, mods, static_cast<uint8_t>(code_point));
  }
  if (const std::optional<uint8_t> byte = UnicodeToCp437(code_point)) {
    return EmitKey(PcKey::kChar, mods, *byte);
  }
  alt_ = false;  // a character the screen cannot show is dropped
}

void TerminalDecoder::EmitKey(PcKey key, uint8_t mods, uint8_t ch) {
  if (paste_ != 0) {
    // Pasted text carries no modifiers and is never a prefixed key.
    if (const std::optional<KeyEvent> event = MakeKeyEvent(key, 0, ch)) {
      DecodedEvent e;
      e.key = *event;
      e.paste = paste_;
      events_.push_back(e);
    }
    return;
  }
  // Held modifiers complete keys that send the same bytes with and without
  // them.  A typed character already carries its Shift, and the next key's
  // Shift may be down by the time its bytes are read.
  if (key != PcKey::kChar || ch == ' ') mods |= held_mods_;
  if (alt_) mods |= kModAlt;
  alt_ = false;
  if (prefix_enabled_) {
    if (prefix_pending_) {
      prefix_pending_ = false;
      mods |= kModCtrl;
    } else if (key == PcKey::kChar && ch == ']' &&
               (mods & (kModCtrl | kModAlt | kModShift)) == kModCtrl) {
      prefix_pending_ = true;
      return;
    }
  }
  if (const std::optional<KeyEvent> event = MakeKeyEvent(key, mods, ch)) {
    DecodedEvent e;
    e.key = *event;
    events_.push_back(e);
  }
}

void TerminalDecoder::EmitReply(DecodedEvent::Kind kind, int value) {
  DecodedEvent e;
  e.kind = kind;
  e.value = value;
  events_.push_back(e);
}

}  // namespace taldo::console
