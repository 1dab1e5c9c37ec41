/*
 * Keeps a multi-line text as one flat string broken into lines of width_ characters. The cursor is
 * held as line_ and column_, with SetFlat converting from a flat index, and top_ is the first of
 * rows_ shown lines. The text length never changes. Insertion and deletion only shift the
 * characters between the cursor and the next double blank. Start must run before any keys.
 * HandleKey and Paste reset the beep count, act on the key, and finish with KeepCursorInView.
 */
#include "runtime/screen/text_field_model.h"

#include <algorithm>

namespace taldo::screen {

using console::KeyCode;

TextFieldModel::TextFieldModel(int rows, int width, bool upper_case,
                               bool insert)
    : rows_(std::max(rows, 1)),
      width_(std::max(width, 1)),
      upper_case_(upper_case),
      start_insert_(insert) {}

// Insert mode goes back to the constructor's value, so an Ins toggle does not survive a restart.
void TextFieldModel::Start(std::string_view text) {
  start_text_ = std::string(text);
  text_ = start_text_;
  line_ = column_ = top_ = 0;
  insert_ = start_insert_;
  changed_ = false;
  paste_wrapped_ = false;
}

int TextFieldModel::line_count() const {
  int length = static_cast<int>(text_.size());
  // The line count is ceil(size / width) and at least 1: 25 characters at width 10 make 3 lines,
  // the last one 5 long.
  return std::max(1, (length + width_ - 1) / width_);
}

int TextFieldModel::LineLength(int line) const {
  int rest = static_cast<int>(text_.size()) - line * width_;
  return std::clamp(rest, 0, width_);
}

void TextFieldModel::SetFlat(int u) {
  int length = static_cast<int>(text_.size());
  // The cursor is clamped onto the last character; it never rests past the end.
  u = std::clamp(u, 0, std::max(length - 1, 0));
  line_ = u / width_;
  column_ = u % width_;
}

std::string TextFieldModel::Row(int r) const {
  // Cells past the text's end show kTextFiller.
  std::string row(width_, kTextFiller);
  int line = top_ + r;
  int length = LineLength(line);
  if (length > 0) row.replace(0, length, text_, line * width_, length);
  return row;
}

int TextFieldModel::FindDoubleBlank(int from) const {
  int length = static_cast<int>(text_.size());
  for (int j = from; j < length; ++j) {
    // A blank followed by another blank, or the final blank of the text, counts as a double blank.
    if (text_[j] == ' ' && (j + 1 == length || text_[j + 1] == ' ')) return j;
  }
  return -1;
}

bool TextFieldModel::OpenBlank(int u) {
  int j = FindDoubleBlank(u);
  if (j < 0) return false;
  // Shifts the characters from u up to the double blank one cell right, using up that blank:
  // inserting at 0 in "ab cd  " gives " ab cd ".
  for (int i = j; i > u; --i) text_[i] = text_[i - 1];
  text_[u] = ' ';
  return true;
}

bool TextFieldModel::CloseUp(int u) {
  int j = FindDoubleBlank(u);
  if (j < 0) return false;
  // Removes the character at u by shifting the rest up to the double blank one cell left. This
  // fails when no double blank follows.
  for (int i = u; i < j; ++i) text_[i] = text_[i + 1];
  return true;
}

bool TextFieldModel::MoveRight() {
  // Refuses at the last character.
  if (Flat() + 1 >= static_cast<int>(text_.size())) return false;
  SetFlat(Flat() + 1);
  return true;
}

bool TextFieldModel::MoveLeft() {
  if (Flat() == 0) return false;
  SetFlat(Flat() - 1);
  return true;
}

void TextFieldModel::Type(uint8_t ch) {
  if (text_.empty()) {
    Beep();
    return;
  }
  if (upper_case_) ch = UpperByte(ch);
  // In insert mode, typing needs a double blank ahead to open room; without one the key is
  // refused.
  if (insert_ && !OpenBlank(Flat())) {
    Beep();
    return;
  }
  text_[Flat()] = static_cast<char>(ch);
  changed_ = true;
  MoveRight();  // at the end of the text the cursor stays
}

void TextFieldModel::Home() {
  // Goes to the first non-blank before the cursor on this line, else to column 0: with "   abc"
  // and the cursor at column 5, it goes to 3.
  int start = line_ * width_;
  for (int c = 0; c < column_; ++c) {
    if (text_[start + c] != ' ') {
      column_ = c;
      return;
    }
  }
  column_ = 0;
}

void TextFieldModel::End() {
  int start = line_ * width_;
  int length = LineLength(line_);
  int e = 0;
  for (int c = 0; c < length; ++c) {
    if (text_[start + c] != ' ') e = c + 1;
  }
  // Goes just past the last non-blank, but never past the last cell of the line: "abc   " gives 3,
  // and a full 6-wide line gives 5.
  column_ = std::min(e, std::max(length - 1, 0));
}

void TextFieldModel::TabForward() {
  int next = (column_ / kTextTabStep + 1) * kTextTabStep;
  // Moves to the next tab stop on this line, else to the start of the next line, else beeps.
  if (next < LineLength(line_)) {
    column_ = next;
  } else if (line_ + 1 < line_count()) {
    ++line_;
    column_ = 0;
  } else {
    Beep();
  }
}

void TextFieldModel::TabBack() {
  if (column_ > 0) {
    column_ = ((column_ - 1) / kTextTabStep) * kTextTabStep;
  } else if (line_ > 0) {
    --line_;
    // From column 0, goes to the last tab stop of the line above.
    column_ = ((LineLength(line_) - 1) / kTextTabStep) * kTextTabStep;
  } else {
    Beep();
  }
}

void TextFieldModel::Word(int direction) {
  int length = static_cast<int>(text_.size());
  if (length == 0) return;
  int u = Flat();
  auto blank = [&](int i) { return text_[i] == ' '; };
  // Uses the same crossing as the string editor, but the step-right check also stays inside the
  // text.
  if (direction < 0 && u > 0 && blank(u) && !blank(u - 1)) --u;
  while (u >= 0 && u < length && !blank(u)) u += direction;
  while (u >= 0 && u < length && blank(u)) u += direction;
  if (u < 0) {
    u = 0;
  } else if (direction < 0 && u + 1 < length && !blank(u) && blank(u + 1)) {
    ++u;
  }
  SetFlat(std::min(u, length - 1));
}

EditOutcome TextFieldModel::Down(bool enter) {
  // Enter goes to column 0 of the next line. Down keeps the column, clipped to that line. On the
  // last line, a key at column 0 completes the field; otherwise it moves to column 0, and Down
  // beeps. So Enter twice on the last line leaves the field.
  if (line_ + 1 < line_count()) {
    ++line_;
    if (enter) column_ = 0;
    column_ = std::min(column_, std::max(LineLength(line_) - 1, 0));
    return EditOutcome::kContinue;
  }
  if (column_ == 0) return EditOutcome::kForward;
  if (!enter) Beep();
  column_ = 0;
  return EditOutcome::kContinue;
}

void TextFieldModel::Page(int direction) {
  int last_top = std::max(line_count() - rows_, 0);
  if ((direction < 0 && top_ == 0) || (direction > 0 && top_ >= last_top)) {
    Beep();
    return;
  }
  // Scrolls a page and moves the cursor line by rows_, both clamped; it beeps at either end.
  top_ = std::clamp(top_ + direction * rows_, 0, last_top);
  line_ = std::clamp(line_ + direction * rows_, 0, line_count() - 1);
  column_ = std::min(column_, std::max(LineLength(line_) - 1, 0));
}

void TextFieldModel::KeepCursorInView() {
  if (line_ < top_) top_ = line_;
  if (line_ >= top_ + rows_) top_ = line_ - rows_ + 1;
}

PasteOutcome TextFieldModel::Paste(KeyCode key) {
  beeps_ = 0;
  // A pasted line break right after a character that wrapped onto a new line is swallowed, so a
  // break at the exact line end does not skip a line.
  const bool wrapped = paste_wrapped_;
  paste_wrapped_ = false;
  if (key == console::kKeyEnter) {
    if (wrapped) return PasteOutcome::kTaken;
    // A line break on the last line has no room.
    if (line_ + 1 >= line_count()) return PasteOutcome::kNoRoom;
    ++line_;
    column_ = 0;
    KeepCursorInView();
    return PasteOutcome::kTaken;
  }
  if (key == console::kKeyTab) key = ' ';
  if (key < 0x20 || key > 0xFF) return PasteOutcome::kTaken;
  if (text_.empty()) return PasteOutcome::kNoRoom;
  uint8_t ch = static_cast<uint8_t>(key);
  if (upper_case_) ch = UpperByte(ch);
  if (insert_ && !OpenBlank(Flat())) return PasteOutcome::kNoRoom;
  text_[Flat()] = static_cast<char>(ch);
  changed_ = true;
  const int line = line_;
  const bool moved = MoveRight();  // at the end of the text it cannot
  paste_wrapped_ = moved && line_ != line;
  KeepCursorInView();
  // kFilled means the character went into the last cell and the cursor could not move.
  return moved ? PasteOutcome::kTaken : PasteOutcome::kFilled;
}

EditOutcome TextFieldModel::HandleKey(KeyCode key) {
  beeps_ = 0;
  paste_wrapped_ = false;
  EditOutcome outcome = EditOutcome::kContinue;
  // Keys below kClassNamed whose low byte is printable are typed.
  if (key < console::kClassNamed && (key & 0xFF) >= 0x20) {
    Type(static_cast<uint8_t>(key));
  } else {
    switch (key) {
      case console::kKeyRight:
        if (!MoveRight()) Beep();
        break;
      case console::kKeyLeft:
        if (!MoveLeft()) Beep();
        break;
      case console::kKeyHome:
        Home();
        break;
      case console::kKeyEnd:
        End();
        break;
      case console::kKeyTab:
        TabForward();
        break;
      case console::kKeyShiftTab:
        TabBack();
        break;
      case console::kKeyUp:
        if (line_ == 0) {
          Beep();
        } else {
          // The column stays valid going up, since every line above the last is full width.
          --line_;
        }
        break;
      case console::kKeyDown:
        outcome = Down(false);
        break;
      case console::kKeyEnter:
        outcome = Down(true);
        break;
      case console::kKeyPgUp:
        Page(-1);
        break;
      case console::kKeyPgDn:
        Page(1);
        break;
      case console::kKeyCtrlPgUp:
        // Ctrl+PgUp goes to the first line and Ctrl+PgDn to the last, keeping the column where it
        // fits.
        line_ = top_ = 0;
        column_ = std::min(column_, std::max(LineLength(0) - 1, 0));
        break;
      case console::kKeyCtrlPgDn:
        line_ = line_count() - 1;
        top_ = std::max(line_count() - rows_, 0);
        column_ = std::min(column_, std::max(LineLength(line_) - 1, 0));
        break;
      case console::kKeyBackspace:
        if (Flat() == 0 || text_.empty()) {
          Beep();
        } else {
          // Backspace steps left and blanks that cell; in insert mode the rest of the text closes
          // up over it.
          MoveLeft();
          text_[Flat()] = ' ';
          if (insert_) CloseUp(Flat());
          changed_ = true;
        }
        break;
      case console::kKeyDel:
        if (text_.empty() || !CloseUp(Flat())) {
          Beep();
        } else {
          changed_ = true;
        }
        break;
      case console::kKeyPadStar:
        if (text_.empty() || !OpenBlank(Flat())) {
          Beep();
        } else {
          changed_ = true;
        }
        break;
      case console::kKeyIns:
        insert_ = !insert_;
        break;
      case console::kKeyCtrlEnd:
        // Ctrl+End blanks from the cursor to the end of the line; Ctrl+Home blanks the whole line
        // and goes to column 0.
        for (int c = column_; c < LineLength(line_); ++c) {
          text_[line_ * width_ + c] = ' ';
        }
        changed_ = true;
        break;
      case console::kKeyCtrlHome:
        for (int c = 0; c < LineLength(line_); ++c) {
          text_[line_ * width_ + c] = ' ';
        }
        column_ = 0;
        changed_ = true;
        break;
      case console::kKeyCtrlLeft:
        Word(-1);
        break;
      case console::kKeyCtrlRight:
        Word(1);
        break;
      case console::kKeyShiftPadPlus:
        // Shift+keypad plus types the character in the same column of the line above, or a blank
        // on the first line.
        Type(line_ > 0 ? static_cast<uint8_t>(text_[Flat() - width_]) : ' ');
        break;
      case console::kKeyCtrlBackslash:
        if (!text_.empty()) {
          uint8_t c = static_cast<uint8_t>(text_[Flat()]);
          uint8_t switched = UpperByte(c) != c ? UpperByte(c) : LowerByte(c);
          if (switched != c) changed_ = true;
          text_[Flat()] = static_cast<char>(switched);
          MoveRight();
        }
        break;
      case console::kKeyEsc:
        // Esc with no changes leaves backward; after changes it restarts editing from the starting
        // text.
        if (!changed_) return EditOutcome::kBackward;
        Start(start_text_);
        break;
      default:
        Beep();
        break;
    }
  }
  KeepCursorInView();
  return outcome;
}

}  // namespace taldo::screen
