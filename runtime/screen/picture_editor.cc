/*
 * Edits a number through a picture: text_ holds one character per picture position, digits_ lists
 * the digit positions in order, and the cursor sits on one of them or at last_ + 1, past the end.
 * Start formats a value into text_ and Deformat reads it back. HandleKey dispatches each key to
 * typing, movement or a group jump and then runs Tidy, which redoes zero suppression behind the
 * cursor. Typing overwrites and moves right, or in insert mode shifts digits in from the right
 * like a calculator; with leave_at_end a filled field reports kForward.
 */
#include "runtime/screen/picture_editor.h"

#include <algorithm>

namespace taldo::screen {
namespace {

using console::KeyCode;
using core::PositionType;

bool IsSignificant(char c) { return c >= '1' && c <= '9'; }

bool AllStars(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return c == '*'; });
}

}  // namespace

// insertion_ becomes the last digit before the first decimal point, or the last digit without one;
// for positions digit, digit, point, digit, digit, digits_ is {0, 1, 3, 4} and insertion_ is 1.
PictureEditor::PictureEditor(const core::Picture& picture, bool insert,
                             bool leave_at_end)
    : picture_(picture), start_insert_(insert), leave_at_end_(leave_at_end) {
  int point = -1;
  for (int p = 0; p < static_cast<int>(picture.positions.size()); ++p) {
    PositionType type = picture.positions[p].type;
    if (type == PositionType::kDigit) digits_.push_back(p);
    if (type == PositionType::kDecimalPoint && point < 0) point = p;
  }
  if (!digits_.empty()) {
    first_ = digits_.front();
    last_ = digits_.back();
    insertion_ = last_;
    if (point >= 0) {
      for (int p : digits_) {
        if (p < point) insertion_ = p;
      }
    }
  }
  Start("0");
}

bool PictureEditor::IsDigitPosition(int p) const {
  return p >= 0 && p < static_cast<int>(picture_.positions.size()) &&
         picture_.positions[p].type == PositionType::kDigit;
}

// last_ + 1 stands for past the end; PrevEditable returns -1 when no digit lies before p.
int PictureEditor::NextEditable(int p) const {
  for (int d : digits_) {
    if (d > p) return d;
  }
  return last_ + 1;
}

int PictureEditor::PrevEditable(int p) const {
  int found = -1;
  for (int d : digits_) {
    if (d < p) found = d;
  }
  return found;
}

void PictureEditor::Start(std::string_view value_text) {
  start_value_ = std::string(value_text);
  text_ = core::FormatPicture(picture_, start_value_);
  // A text of nothing but stars falls back to the formatting of zero.
  if (AllStars(text_)) text_ = core::FormatPicture(picture_, "0");
  // Padding or cutting to the position count keeps each text_ index equal to its position index.
  text_.resize(picture_.positions.size(), ' ');
  changed_ = false;
  insert_ = start_insert_;
  cursor_ = StartPosition();
  Tidy();
}

void PictureEditor::CursorToStart() {
  cursor_ = StartPosition();
  Tidy();
}

std::string PictureEditor::Deformat() const {
  return core::DeformatPicture(picture_, text_);
}

// A significant first digit means no further digit can shift in from the right without losing it.
bool PictureEditor::Full() const {
  return !digits_.empty() && IsSignificant(text_[first_]);
}

// Insert mode is filled once full with the insertion point on the last digit; overwrite mode once
// the cursor is on the last digit.
bool PictureEditor::Filled() const {
  if (digits_.empty()) return false;
  if (insert_) return Full() && insertion_ == last_;
  return cursor_ == last_;
}

bool PictureEditor::NoRoom() const {
  return digits_.empty() || cursor_ > last_ ||
         (insert_ && insertion_ == last_ && Full());
}

// Characters outside 0x20..0xFF are accepted without effect; kFilled is returned when the key
// completed the field or left no room for another.
PasteOutcome PictureEditor::Paste(KeyCode key) {
  beeps_ = 0;
  if (key < 0x20 || key > 0xFF) return PasteOutcome::kTaken;
  if (NoRoom()) return PasteOutcome::kNoRoom;
  const EditOutcome outcome = HandleKey(key);
  // Completing at the end (0x1000) is not taken up: the field is full.
  if (outcome == EditOutcome::kForward || NoRoom()) {
    return PasteOutcome::kFilled;
  }
  return PasteOutcome::kTaken;
}

// Grouping positions do not break a run of digits; any other non-digit starts a new one. Digits at
// or after the cursor show blanks as '0'; before it, leading zeros in zero-suppressed positions
// become blanks up to the first significant digit, and other blanks become '0'. E.g. digits "0012"
// with the cursor past the end and suppression give "  12".
void PictureEditor::Tidy() {
  bool leading = true;
  for (int p = 0; p < static_cast<int>(picture_.positions.size()); ++p) {
    const core::PicturePosition& pos = picture_.positions[p];
    if (pos.type == PositionType::kGrouping) continue;  // "1,234" is one run
    if (pos.type != PositionType::kDigit) {
      leading = true;  // a new group starts after any other position
      continue;
    }
    char& c = text_[p];
    if (IsSignificant(c)) leading = false;
    if (p >= cursor_) {
      if (c == ' ') c = '0';
    } else if (leading && pos.zero_suppressed) {
      if (c == '0') c = ' ';
    } else if (c == ' ') {
      c = '0';
    }
  }
}

// Codes below kClassNamed are characters: a space types 0, digits type, other printable ones jump
// to a literal, controls do nothing. Named keys that end the field return at once without Tidy.
EditOutcome PictureEditor::HandleKey(KeyCode key) {
  beeps_ = 0;
  EditOutcome outcome = EditOutcome::kContinue;
  if (key < console::kClassNamed) {
    char ch = static_cast<char>(key & 0xFF);
    if (ch == ' ' || (ch >= '0' && ch <= '9')) {
      outcome = TypeDigit(ch == ' ' ? '0' : ch);
    } else if (static_cast<uint8_t>(ch) >= 0x20) {
      outcome = Literal(ch);
    }
    // Control characters below 0x20 are ignored.
  } else {
    switch (key) {
      case console::kKeyEnter:
      case console::kKeyDown:
      case console::kKeyPadPlus:
      case console::kKeyPadMinus:
        return EditOutcome::kForward;
      case console::kKeyEsc:
        // Esc first undoes changes by restarting from the start value; only an unchanged field is
        // left backward.
        if (!changed_) return EditOutcome::kBackward;
        Start(start_value_);
        return EditOutcome::kContinue;
      case console::kKeyUp:
        return EditOutcome::kBackward;
      case console::kKeyRight:
        outcome = Right();
        break;
      case console::kKeyLeft:
        Left();
        break;
      case console::kKeyHome:
        cursor_ = StartPosition();
        break;
      case console::kKeyEnd:
        cursor_ = last_;
        insert_ = false;
        break;
      case console::kKeyTab:
        NextGroup();
        break;
      case console::kKeyShiftTab:
        PreviousGroup();
        break;
      case console::kKeyBackspace:
        Backspace();
        break;
      case console::kKeyIns:
        insert_ = !insert_;
        cursor_ = StartPosition();
        break;
      // Ctrl+Home zeroes every digit and blanks the sign; Ctrl+End below zeroes the digits from
      // the cursor on.
      case console::kKeyCtrlHome:
        changed_ = true;
        for (int p = 0; p < static_cast<int>(text_.size()); ++p) {
          PositionType type = picture_.positions[p].type;
          if (type == PositionType::kDigit) text_[p] = '0';
          if (type == PositionType::kSign) text_[p] = ' ';
        }
        cursor_ = StartPosition();
        break;
      case console::kKeyCtrlEnd:
        changed_ = true;
        for (int d : digits_) {
          if (d >= cursor_) text_[d] = '0';
        }
        break;
      default:
        Beep();
        break;
    }
  }
  Tidy();
  return outcome;
}

EditOutcome PictureEditor::TypeDigit(char digit) {
  if (digits_.empty() || cursor_ > last_) {
    Beep();
    return EditOutcome::kContinue;
  }
  return insert_ ? Insert(digit) : Overwrite(digit);
}

EditOutcome PictureEditor::Overwrite(char digit) {
  if (cursor_ > last_) {
    Beep();
    return EditOutcome::kContinue;
  }
  text_[cursor_] = digit;
  changed_ = true;
  // With leave_at_end, writing the last digit leaves the cursor on last_, and the next Right then
  // returns kForward.
  return Right();
}

EditOutcome PictureEditor::Insert(char digit) {
  // The first change clears the old value, so typing replaces it instead of shifting into it.
  if (!changed_) {
    for (int d : digits_) text_[d] = '0';
  }
  changed_ = true;
  // When full, typing left of the insertion point goes on in overwrite mode at the next digit; at
  // the insertion point there is no room.
  if (Full()) {
    if (insertion_ == last_) {
      Beep();
      return EditOutcome::kContinue;
    }
    insert_ = false;
    cursor_ = NextEditable(cursor_);
    return Overwrite(digit);
  }
  // Digits from the first editable position up to the cursor move one digit
  // position to the left; the new digit enters at the cursor.
  auto at = std::find(digits_.begin(), digits_.end(), cursor_);
  if (at == digits_.end()) {
    Beep();
    return EditOutcome::kContinue;
  }
  int k = static_cast<int>(at - digits_.begin());
  // Each digit before the cursor takes the value of the next; the old first digit, not significant
  // because the field is not full, drops out. With digits "0012" and the cursor on the last,
  // typing 3 gives "0123".
  for (int j = 0; j < k; ++j) text_[digits_[j]] = text_[digits_[j + 1]];
  text_[cursor_] = digit;
  if (leave_at_end_ && insertion_ == last_ && Full()) {
    return EditOutcome::kForward;
  }
  return EditOutcome::kContinue;
}

EditOutcome PictureEditor::Literal(char ch) {
  if (cursor_ > 0 && cursor_ <= static_cast<int>(text_.size()) &&
      text_[cursor_ - 1] == ch) {
    return EditOutcome::kContinue;  // the literal is already there
  }
  // The next literal equal to `ch` that a group follows.
  int target = -1;
  // Looks at or after the cursor for a literal or decimal point equal to ch with a digit after it;
  // the cursor jumps to that digit.
  for (int p = std::max(cursor_, 0); p < static_cast<int>(text_.size()); ++p) {
    const core::PicturePosition& pos = picture_.positions[p];
    bool jump = pos.type == PositionType::kLiteral ||
                pos.type == PositionType::kDecimalPoint;
    if (jump && pos.ch == ch) {
      int next = NextEditable(p);
      if (next <= last_) {
        target = next;
        break;
      }
    }
  }
  if (target < 0) {
    Beep();
    return EditOutcome::kContinue;
  }
  // E.g. in a four-digit group with "12" typed before the cursor, the group becomes "0012" before
  // the jump.
  if (IsDigitPosition(cursor_)) {
    // Move the digits typed so far in the cursor's group to its end.
    int start = cursor_, end = cursor_;
    while (IsDigitPosition(start - 1)) --start;
    while (IsDigitPosition(end + 1)) ++end;
    std::string typed = text_.substr(start, cursor_ - start);
    int width = end - start + 1;
    std::string group = std::string(width - typed.size(), '0') + typed;
    text_.replace(start, width, group);
    changed_ = true;
  }
  cursor_ = target;
  return EditOutcome::kContinue;
}

EditOutcome PictureEditor::Right() {
  // With leave_at_end, Right from a filled field leaves it instead of moving.
  if (leave_at_end_ && Filled()) return EditOutcome::kForward;
  if (cursor_ > last_) {
    Beep();
    return EditOutcome::kContinue;
  }
  cursor_ = NextEditable(cursor_);
  insert_ = false;
  return EditOutcome::kContinue;
}

void PictureEditor::Left() {
  int p = PrevEditable(cursor_);
  if (p < 0) {
    Beep();
    return;
  }
  cursor_ = p;
  insert_ = false;
}

// Only the first non-digit at or after the cursor is tried: the cursor goes to the digit after it,
// or beeps when no group follows.
void PictureEditor::NextGroup() {
  for (int p = std::max(cursor_, 0); p < static_cast<int>(text_.size()); ++p) {
    if (!IsDigitPosition(p)) {
      int next = NextEditable(p);
      if (next <= last_) {
        cursor_ = next;
        return;
      }
      break;
    }
  }
  Beep();
}

// The cursor lands on the last digit before the nearest non-digit left of it, that is the end of
// the previous group.
void PictureEditor::PreviousGroup() {
  for (int p = std::min(cursor_, static_cast<int>(text_.size())) - 1; p >= 0;
       --p) {
    if (!IsDigitPosition(p)) {
      int prev = PrevEditable(p);
      if (prev >= 0) {
        cursor_ = prev;
        return;
      }
      break;
    }
  }
  Beep();
}

// In overwrite mode the cursor steps back one digit and zeroes it; insert mode undoes an Insert,
// so "0123" with the cursor on the last digit becomes "0012".
void PictureEditor::Backspace() {
  if (!insert_) {
    int p = PrevEditable(cursor_);
    if (p < 0) {
      Beep();
      return;
    }
    cursor_ = p;
    text_[p] = '0';
    changed_ = true;
    return;
  }
  // Insert mode: the digits before the cursor move right over the digit at
  // the cursor, which is dropped; a zero enters at the first position.
  auto at = std::find(digits_.begin(), digits_.end(), cursor_);
  if (at == digits_.end()) {
    Beep();
    return;
  }
  for (int j = static_cast<int>(at - digits_.begin()); j > 0; --j) {
    text_[digits_[j]] = text_[digits_[j - 1]];
  }
  text_[first_] = '0';
  changed_ = true;
}

}  // namespace taldo::screen
