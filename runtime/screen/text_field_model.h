// The line model of a text field: a string variable edited over several
// lines of the field's width.
//
// The text (the variable's whole length) is laid out in lines of `width`
// characters; the last line may be short.  The field shows `rows` lines from
// `top()` and scrolls by lines so that the cursor line stays in view.  The
// cells of a row beyond the end of the text show kTextFiller.  The cursor is
// a line and a column inside the text; moving past the end of a line
// continues at the start of the next one, moving before the start of a line
// at the end of the previous one.
//
// Insert mode opens a blank at the cursor by moving the text up to the next
// double blank one place right (the end of the text counts as a blank);
// deleting closes the text up to the next double blank, so that paragraphs
// after a double blank stay where they are.
//
// TextFieldModel knows nothing of screens or keyboards; HandleTextField
// (field_handler.h) runs it for a text field.
#ifndef TALDO_RUNTIME_SCREEN_TEXT_FIELD_MODEL_H_
#define TALDO_RUNTIME_SCREEN_TEXT_FIELD_MODEL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/key_codes.h"
#include "runtime/screen/picture_editor.h"

namespace taldo::screen {

// Shown in the cells of a text field beyond the end of its text (fixed).
inline constexpr char kTextFiller = static_cast<char>(0xB1);
// Tab stops of a text field are this many columns apart.
inline constexpr int kTextTabStep = 10;

class TextFieldModel {
 public:
  // A field of `rows` x `width` (both at least 1).
  TextFieldModel(int rows, int width, bool upper_case, bool insert);

  // Starts (again) from `text`: the cursor at the start, the changed flag
  // cleared.
  void Start(std::string_view text);

  // Acts on one key: kForward when the field completes, kBackward when it
  // is left backwards.  `beeps()` tells how many beeps the key earned.
  EditOutcome HandleKey(console::KeyCode key);
  // Types one pasted key: a character as typed, a tab as a blank, a line
  // break (Enter) as a move to the start of the next line; a line break
  // just after the text ran on to a new line is that line's start already.
  // A paste never completes the field.
  PasteOutcome Paste(console::KeyCode key);

  const std::string& text() const { return text_; }
  int line() const { return line_; }
  int column() const { return column_; }
  int top() const { return top_; }
  int line_count() const;
  bool insert() const { return insert_; }
  bool changed() const { return changed_; }
  int beeps() const { return beeps_; }

  // The text of shown row `r` (0..rows-1): `width` characters, kTextFiller
  // beyond the end of the text.
  std::string Row(int r) const;

 private:
  int Flat() const { return line_ * width_ + column_; }
  void SetFlat(int u);
  int LineLength(int line) const;
  int FindDoubleBlank(int from) const;
  bool OpenBlank(int u);
  bool CloseUp(int u);
  void Type(uint8_t ch);
  bool MoveRight();
  bool MoveLeft();
  void Home();
  void End();
  void TabForward();
  void TabBack();
  void Word(int direction);
  EditOutcome Down(bool enter);
  void Page(int direction);
  void KeepCursorInView();
  void Beep() { ++beeps_; }

  int rows_;
  int width_;
  bool upper_case_;
  bool start_insert_;
  std::string start_text_;
  std::string text_;
  int line_ = 0;
  int column_ = 0;
  int top_ = 0;
  bool insert_ = false;
  bool changed_ = false;
  int beeps_ = 0;
  bool paste_wrapped_ = false;  // the last pasted key ran on to a new line
};

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_TEXT_FIELD_MODEL_H_
