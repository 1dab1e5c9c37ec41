// The picture editor: entry of a field whose picture is not a string picture
// (dates, times, numbers, patterns), one character per display position over
// the picture's position template.
//
// PictureEditor is the editing state machine on its own: the text, the
// cursor (an index into the text, possibly just past the last editable
// position), the mode (overwrite or insert) and the changed flag.  It knows
// nothing of screens or keyboards; HandlePictureField (field_handler.h) runs
// it for an entry field.
//
// Editable positions are the template's digit positions.  A group is a run
// of digit positions between two other positions (literals, a decimal point,
// a sign).  The insertion position, where digits come in as on a calculator
// in insert mode, is the last digit position before a decimal point, else
// the last digit position.  Typing a literal's character (or the decimal
// point's) moves the digits typed so far to the end of their group and the
// cursor to the group after that literal.
//
// After every key the text is tidied: a blank digit becomes "0", except that
// before the cursor, in the leading part of a group (before its first digit
// 1-9), a zero-suppressed position shows a blank instead of "0".  So the date
// of 5 January 1991 shows " 1/05/1991" with the cursor past the month and
// "01/05/1991" with the cursor on the month's first position.
#ifndef TALDO_RUNTIME_SCREEN_PICTURE_EDITOR_H_
#define TALDO_RUNTIME_SCREEN_PICTURE_EDITOR_H_

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/key_codes.h"
#include "runtime/core/picture.h"
#include "runtime/screen/field_editing.h"

namespace taldo::screen {

class PictureEditor {
 public:
  // `picture` is not owned and must outlive the editor.  `insert` is the
  // starting mode; `leave_at_end` the field's option to complete when the
  // cursor moves past its last position.
  PictureEditor(const core::Picture& picture, bool insert, bool leave_at_end);

  // Starts (again) from the value's plain text: formats it through the
  // picture (a value too large for the picture counts as 0), clears the
  // changed flag, puts the starting mode back and the cursor at its start.
  void Start(std::string_view value_text);

  // Acts on one key.  `beeps()` tells how many beeps the key earned.
  EditOutcome HandleKey(console::KeyCode key);
  // Types one pasted key: a character as typed (a digit, a literal that
  // moves on to the next group, a blank as "0"); a line break or a tab has
  // no place in a picture and is dropped.  A paste never completes the
  // field, not even when it fills it with option 0x1000.  `beeps()` counts
  // the refused characters.
  PasteOutcome Paste(console::KeyCode key);

  // Puts the cursor back at the start position of the current mode.
  void CursorToStart();

  const std::string& text() const { return text_; }
  int cursor() const { return cursor_; }
  bool insert() const { return insert_; }
  bool changed() const { return changed_; }
  int beeps() const { return beeps_; }
  // The text de-formatted through the picture: the value's plain text.
  std::string Deformat() const;

  // Positions of the template (for tests and the handler).
  int first_editable() const { return first_; }
  int last_editable() const { return last_; }
  int insertion() const { return insertion_; }

 private:
  bool IsDigitPosition(int p) const;
  int NextEditable(int p) const;  // last_ + 1 when none
  int PrevEditable(int p) const;  // -1 when none
  int StartPosition() const { return insert_ ? insertion_ : first_; }
  bool Full() const;
  bool Filled() const;
  // A digit typed now would be refused for want of room.
  bool NoRoom() const;
  void Tidy();

  EditOutcome TypeDigit(char digit);
  EditOutcome Overwrite(char digit);
  EditOutcome Insert(char digit);
  EditOutcome Literal(char ch);
  EditOutcome Right();
  void Left();
  void NextGroup();
  void PreviousGroup();
  void Backspace();
  void Beep() { ++beeps_; }

  const core::Picture& picture_;
  bool start_insert_;
  bool leave_at_end_;
  std::vector<int> digits_;  // the digit positions, in order
  int first_ = 0;
  int last_ = -1;
  int insertion_ = 0;

  std::string start_value_;
  std::string text_;
  int cursor_ = 0;
  bool insert_ = false;
  bool changed_ = false;
  int beeps_ = 0;
};

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_PICTURE_EDITOR_H_
