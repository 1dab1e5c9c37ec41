// A program running on a pseudo-terminal whose screen is read back through a
// terminal emulator (libvterm): what a user of a real terminal would see.
//
// The test types bytes (Send), waits with a generous bound for what should
// appear (WaitForText, WaitFor) or for the end of the program (WaitForExit),
// and reads the screen as text.  The emulator's own answers (device
// attributes, cursor reports) go back to the program as a terminal's would.
// The slave side stays open here, so the pty's modes can be checked after the
// program has ended.
#ifndef TALDO_TESTS_E2E_PTY_SCREEN_H_
#define TALDO_TESTS_E2E_PTY_SCREEN_H_

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace taldo::e2e {

// The bound every wait uses unless told otherwise.
inline constexpr int kDefaultWaitMs = 10000;

struct PtyProgram {
  std::string path;               // the executable
  std::vector<std::string> args;  // without argv[0]
  std::string cwd;                // "" keeps the test's directory
  // Environment entries set (or, with an empty value, unset) in the child.
  std::vector<std::pair<std::string, std::string>> env;
};

class PtyScreen {
 public:
  explicit PtyScreen(int rows = 25, int columns = 80);
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Starts the program on a new pseudo-terminal (TERM=xterm-256color unless
  // the program's env says otherwise).  False when the pty or the fork fail.
  bool Start(const PtyProgram& program);

  // Types `bytes`.
  bool Send(std::string_view bytes);
  // Bytes typed that the program has not read yet.
  int InputPending() const;

  // Changes the terminal's size, as a user dragging its window would (the
  // program gets SIGWINCH).
  bool Resize(int rows, int columns);
  // Whether the terminal grows (or shrinks) when the program asks for a
  // size with the xterm window-size request (CSI 8 ; rows ; columns t), as
  // xterm and many others do.  Off by default, like the emulator.
  void SetHonourSizeRequests(bool on) { honour_size_requests_ = on; }

  // Reads the program's output until `ready` holds or `timeout_ms` passed;
  // returns whether it held.
  bool WaitFor(const std::function<bool()>& ready,
               int timeout_ms = kDefaultWaitMs);
  // Waits until `text` stands somewhere on the screen.
  bool WaitForText(std::string_view text, int timeout_ms = kDefaultWaitMs);
  // Waits until `text` stands at (row, column) (from 1).
  bool WaitForTextAt(int row, int column, std::string_view text,
                     int timeout_ms = kDefaultWaitMs);
  // Reads output until the program ends; its exit status, or -1 when it was
  // killed by a signal or did not end in time (it is killed then).
  int WaitForExit(int timeout_ms = kDefaultWaitMs);

  // The screen as UTF-8: `length` cells from (row, column); one row; all
  // rows joined by '\n'.  Empty cells read as blanks.
  std::string Text(int row, int column, int length) const;
  std::string Row(int row) const;
  std::string Screen() const;

  // Terminal state as the emulator holds it.
  bool alternate_screen() const { return alternate_screen_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The cursor's position (from 1).
  void CursorPosition(int* row, int* column) const;
  // True while the program has not ended.
  bool Running();
  // Every byte the program wrote.
  const std::string& output() const { return output_; }
  // The modes of the pty when it was made, and now.
  const termios& initial_modes() const { return initial_modes_; }
  bool CurrentModes(termios* modes) const;
  pid_t pid() const { return pid_; }

 private:
  // Reads what is there within `wait_ms` and feeds the emulator; false when
  // nothing came.
  bool Pump(int wait_ms);
  bool Reap(bool wait);
  // Acts on the size requests in the output from `scanned_` on.
  void HonourSizeRequests();

  int rows_;
  int columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_status_ = -1;
  bool alternate_screen_ = false;
  bool cursor_visible_ = true;
  std::string output_;
  size_t scanned_ = 0;  // output looked through for size requests
  bool honour_size_requests_ = false;
  termios initial_modes_{};

  friend struct PtyScreenCallbacks;
};

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_PTY_SCREEN_H_
