// The string editor: entry of a field with a string picture, key by key.
//
// The editor holds the text (the field length L long), the cursor u (0..L,
// L = just past the last character), the first shown character s (the
// field shows W characters, scrolling sideways when L > W), the insert mode
// and whether the text was changed.  It is a plain state machine: keys in,
// outcome out; the field handler (HandleStringField) draws it and talks to
// the console.
#ifndef TALDO_RUNTIME_SCREEN_STRING_EDITOR_H_
#define TALDO_RUNTIME_SCREEN_STRING_EDITOR_H_

#include <cstdint>
#include <string>

#include "runtime/console/key_codes.h"
#include "runtime/screen/field_editing.h"

namespace taldo::screen {

class StringEditor {
 public:
  // `text` is cut or filled with blanks to `length`; `width` is the shown
  // width (1..length).  `options` are the entry options (kEntry*);
  // `numeric_only` allows only 0-9 . - e E.
  StringEditor(std::string text, int length, int width, uint16_t options,
               bool numeric_only, bool insert_mode);

  // Acts on one key.  `beep` is set when the key is refused.
  EditOutcome HandleKey(console::KeyCode key, bool* beep);
  // Types one pasted key: a character as typed, a line break (Enter) or a
  // tab as a blank; nothing else is text.  A paste never completes the
  // field, not even at its end with option 0x1000.  `beep` is set for a
  // character the field refuses (not a number's in a numeric field).
  PasteOutcome Paste(console::KeyCode key, bool* beep);

  const std::string& text() const { return text_; }
  int cursor() const { return u_; }
  int first_shown() const { return s_; }
  bool changed() const { return changed_; }
  bool insert_mode() const { return insert_; }
  int length() const { return length_; }
  int width() const { return width_; }
  // The W characters shown from the first shown one.
  std::string ShownText() const;

 private:
  // A character typed now would be refused for want of room.
  bool NoRoom() const;
  EditOutcome Right(bool* beep);
  void WordMove(int direction);
  void AdjustView();
  bool Blank(int at) const {
    return at < 0 || at >= length_ || text_[at] == ' ';
  }

  std::string start_;
  std::string text_;
  int length_;
  int width_;
  uint16_t options_;
  bool numeric_only_;
  bool insert_;
  bool changed_ = false;
  int u_ = 0;
  int s_ = 0;
};

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_STRING_EDITOR_H_
