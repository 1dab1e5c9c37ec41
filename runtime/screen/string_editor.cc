/*
 * Edits a fixed-length string field one key at a time. The constructor pads the text to the field
 * length and keeps a copy for Esc and Up to restore. HandleKey turns each key into changes of the
 * text, the cursor u (0..L) or the insert mode, and sends forward moves through Right so the
 * auto-exit option can complete the field. Every key path that reaches the end of HandleKey calls
 * AdjustView, which keeps the shown window s..s+W-1 over the cursor. Paste types through HandleKey
 * but reports room with NoRoom instead of completing the field.
 */
#include "runtime/screen/string_editor.h"

#include <algorithm>

#include "runtime/screen/screen_def.h"

namespace taldo::screen {
namespace {

using namespace console;  // NOLINT key codes

// Tab and Shift+Tab move between multiples of this step: Tab from cursor 3 goes to 8, and
// Shift+Tab from 11 goes to 8, then from 8 to 0.
constexpr int kTabStop = 8;

// With numeric_only set, any other printable character is refused with a beep.
bool NumericCharacter(uint8_t c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E';
}

}  // namespace

// A negative length counts as 0, and the width is clamped to 1..max(length, 1); for example,
// length 30 with width 40 shows 30 cells.
StringEditor::StringEditor(std::string text, int length, int width,
                           uint16_t options, bool numeric_only,
                           bool insert_mode)
    : length_(std::max(length, 0)),
      width_(std::clamp(width, 1, std::max(length, 1))),
      options_(options),
      numeric_only_(numeric_only),
      insert_(insert_mode) {
  // text_ must be exactly length_ long, because later steps index text_[L - 1] and pad with
  // push_back after each erase.
  text.resize(static_cast<size_t>(length_), ' ');
  text_ = text;
  // start_ is what Esc (after changes) and Up put back.
  start_ = text;
  AdjustView();
}

std::string StringEditor::ShownText() const {
  // Takes W characters from s_ and pads with blanks when fewer remain, so the caller always gets
  // exactly W cells.
  std::string shown =
      text_.substr(static_cast<size_t>(s_), static_cast<size_t>(width_));
  shown.resize(static_cast<size_t>(width_), ' ');
  return shown;
}

bool StringEditor::NoRoom() const {
  // There is no room when the cursor is at L, or when insert mode is on and the last cell is not
  // blank, since inserting would push that character out.
  return u_ >= length_ || (insert_ && text_.back() != ' ');
}

PasteOutcome StringEditor::Paste(KeyCode key, bool* beep) {
  *beep = false;
  // A pasted line break or tab types as a blank; other control or named keys are ignored but still
  // reported as taken.
  if (key == kKeyEnter || key == kKeyTab) key = ' ';
  if (key < 0x20 || key > 0xFF) return PasteOutcome::kTaken;
  if (NoRoom()) return PasteOutcome::kNoRoom;
  // The outcome of HandleKey is dropped, so a kForward from auto-exit does not end the field
  // during a paste.
  HandleKey(key, beep);  // completing at the end (0x1000) is not taken up
  // kFilled tells the caller that this character used the last room.
  return NoRoom() ? PasteOutcome::kFilled : PasteOutcome::kTaken;
}

EditOutcome StringEditor::Right(bool* beep) {
  if (u_ >= length_) {
    *beep = true;
    return EditOutcome::kContinue;
  }
  ++u_;
  // With auto-exit, stepping onto L completes the field: with L = 5, typing the fifth character
  // moves u to 5 and returns kForward.
  if (u_ == length_ && (options_ & kEntryAutoExit)) {
    return EditOutcome::kForward;
  }
  return EditOutcome::kContinue;
}

// d is -1 or +1. The cursor crosses the rest of the current word, then the blanks after it.
// Forward from 0 in "ab cd" it stops at 3.
void StringEditor::WordMove(int d) {
  if (length_ == 0) return;
  // When moving backward from a blank just after a word, first step onto that word's last
  // character.
  if (d < 0 && u_ > 0 && Blank(u_) && !Blank(u_ - 1)) --u_;
  auto inside = [this](int at) { return at >= 0 && at <= length_ - 1; };
  while (inside(u_) && !Blank(u_)) u_ += d;
  while (inside(u_) && Blank(u_)) u_ += d;
  // Running off the start stops at 0. Moving backward and stopping on a non-blank followed by a
  // blank steps one cell right.
  if (u_ < 0) {
    u_ = 0;
  } else if (d < 0 && !Blank(u_) && Blank(u_ + 1)) {
    ++u_;
  }
  // Running off the end (u = L) is pulled back to the last character.
  u_ = std::min(u_, length_ - 1);
}

void StringEditor::AdjustView() {
  // When the cursor is left of the window, the window starts at the cursor. When it is right of
  // the window, the cursor becomes the last shown cell: with W = 10, s = 0 and u = 12, s becomes 3
  // and cells 3..12 show.
  if (s_ >= u_) {
    s_ = u_;
  } else if (u_ >= s_ + width_) {
    s_ = u_ - (width_ - 1);
    if (u_ == length_) --s_;
  }
  // The clamp keeps the window inside the text, and at 0 when W ≥ L.
  s_ = std::clamp(s_, 0, std::max(0, length_ - width_));
}

EditOutcome StringEditor::HandleKey(KeyCode key, bool* beep) {
  *beep = false;
  // Keypad plus, keypad minus and Shift+Space type as ordinary characters.
  if (key == kKeyPadPlus) key = '+';
  if (key == kKeyPadMinus) key = '-';
  if (key == kKeyShiftSpace) key = ' ';
  EditOutcome outcome = EditOutcome::kContinue;
  const size_t L = static_cast<size_t>(length_);

  if (key >= 0x20 && key <= 0xFF) {
    uint8_t c = static_cast<uint8_t>(key);
    // Upper-casing happens before the numeric check.
    if (options_ & kEntryUpperCase) c = UpperByte(c);
    if (numeric_only_ && !NumericCharacter(c)) {
      *beep = true;
    } else if (u_ < length_) {
      if (insert_) {
        // In insert mode a full last cell refuses the character, so nothing is pushed off the end.
        if (text_[L - 1] != ' ') {
          *beep = true;
          AdjustView();
          return outcome;
        }
        // Opens a blank at the cursor and cuts the text back to L, which drops the last cell
        // (known blank).
        text_.insert(static_cast<size_t>(u_), 1, ' ');
        text_.resize(L);
      }
      text_[u_] = static_cast<char>(c);
      changed_ = true;
      outcome = Right(beep);
    } else {
      *beep = true;
    }
  } else {
    switch (key) {
      case kKeyRight:
        outcome = Right(beep);
        break;
      case kKeyLeft:
        if (u_ > 0) {
          --u_;
        } else {
          *beep = true;
        }
        break;
      case kKeyHome:
        // The first Home goes to the first shown character; a second Home, made from there, goes
        // to 0.
        u_ = u_ == s_ ? 0 : s_;
        break;
      case kKeyEnd: {
        // e is just past the last non-blank and v is the last shown cell. With L = 30, W = 10, s =
        // 0 and text through cell 19, End goes to 9, then to 20.
        int e = length_;
        while (e > 0 && text_[e - 1] == ' ') --e;
        int v = s_ + width_ - 1;
        u_ = (u_ == v || e < v) ? e : v;
        break;
      }
      case kKeyTab:
        if (u_ == length_) {
          *beep = true;
        } else {
          // When the next stop reaches or passes L, the cursor lands on L and auto-exit completes
          // the field.
          u_ = (u_ / kTabStop + 1) * kTabStop;
          if (u_ >= length_) {
            u_ = length_;
            if (options_ & kEntryAutoExit) outcome = EditOutcome::kForward;
          }
        }
        break;
      case kKeyShiftTab:
        if (u_ == 0) {
          *beep = true;
        } else {
          // Goes to the stop before the cursor: from 9 to 8, and from 5 to 0.
          u_ = ((u_ - 1) / kTabStop) * kTabStop;
          if (u_ < kTabStop) u_ = 0;
        }
        break;
      case kKeyBackspace:
        if (u_ > 0) {
          // In insert mode the text after the cursor closes up and a blank is added at the end; in
          // overwrite mode only the character before the cursor is blanked. At u = 0 nothing
          // happens and there is no beep.
          if (insert_) {
            text_.erase(static_cast<size_t>(u_ - 1), 1);
            text_.push_back(' ');
          } else {
            text_[u_ - 1] = ' ';
          }
          --u_;
          changed_ = true;
        }
        break;
      case kKeyDel:
        if (u_ == length_) {
          *beep = true;
        } else {
          // Del always closes up, whatever the mode.
          text_.erase(static_cast<size_t>(u_), 1);
          text_.push_back(' ');
          changed_ = true;
        }
        break;
      case kKeyPadStar:
        // Keypad star opens a blank at the cursor only when the last cell is blank.
        if (u_ < length_ && text_[L - 1] == ' ') {
          text_.insert(static_cast<size_t>(u_), 1, ' ');
          text_.resize(L);
          changed_ = true;
        } else {
          *beep = true;
        }
        break;
      case kKeyIns:
        insert_ = !insert_;
        break;
      case kKeyCtrlHome:
        // Ctrl+Home blanks the whole field and moves to 0; Ctrl+End blanks from the cursor on and
        // leaves the cursor where it is.
        text_.assign(L, ' ');
        u_ = 0;
        changed_ = true;
        break;
      case kKeyCtrlEnd:
        for (size_t i = static_cast<size_t>(u_); i < L; ++i) text_[i] = ' ';
        changed_ = true;
        break;
      case kKeyCtrlLeft:
        WordMove(-1);
        break;
      case kKeyCtrlRight:
        WordMove(+1);
        break;
      case kKeyCtrlBackslash:
        if (options_ & kEntryUpperCase) {
          *beep = true;
          break;
        }
        if (u_ < length_) {
          uint8_t c = static_cast<uint8_t>(text_[u_]);
          uint8_t up = UpperByte(c);
          text_[u_] = static_cast<char>(up != c ? up : LowerByte(c));
          if (text_[u_] != static_cast<char>(c)) changed_ = true;
        }
        outcome = Right(beep);
        break;
      case kKeyEnter:
      case kKeyDown:
        outcome = EditOutcome::kForward;
        break;
      case kKeyEsc:
        // Esc after changes restores the starting text and keeps editing; Esc with no changes
        // leaves backward. Up always restores and leaves backward.
        if (changed_) {
          text_ = start_;
          u_ = 0;
          changed_ = false;
        } else {
          outcome = EditOutcome::kBackward;
        }
        break;
      case kKeyUp:
        text_ = start_;
        changed_ = false;
        outcome = EditOutcome::kBackward;
        break;
      default:
        *beep = true;
        break;
    }
  }
  AdjustView();
  return outcome;
}

}  // namespace taldo::screen
