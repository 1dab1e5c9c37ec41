// Colours on the pseudo-terminal: the program's output replayed through a
// second terminal emulator (libvterm), read back as PC text attributes.
//
// PtyScreen (pty_screen.h) keeps every byte the program wrote; replaying a
// prefix of them shows the screen as it stood at that moment, which lets a
// test look at a notice that was on the screen only for a while.
#ifndef TALDO_TESTS_E2E_TALDO_E2E_UTIL_H_
#define TALDO_TESTS_E2E_TALDO_E2E_UTIL_H_

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace taldo::e2e {

class ReplayedScreen {
 public:
  explicit ReplayedScreen(std::string_view output, int rows = 25,
                          int columns = 80);
  ~ReplayedScreen();
  ReplayedScreen(const ReplayedScreen&) = delete;
  ReplayedScreen& operator=(const ReplayedScreen&) = delete;

  // The PC attribute of the cell at (row, column), from 1: foreground (8 for
  // the bright colours), background << 4, 0x80 for blink; -1 when the cell
  // has a colour the program never sets (a default or an RGB colour).
  int Attribute(int row, int column) const;
  // Whether the cell at (row, column), from 1, is shown in reverse video.
  bool Reverse(int row, int column) const;
  // The cells as UTF-8 (empty cells read as blanks).
  std::string Text(int row, int column, int length) const;

 private:
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_TALDO_E2E_UTIL_H_
