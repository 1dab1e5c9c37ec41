/*
 * Runs a program on a pseudo-terminal and keeps a libvterm emulation of its screen, so tests can
 * type keys and read back rows, cells and the cursor. Start opens the pty at the emulator's size
 * and forks the program onto its slave side; Send writes keys to the master. Pump reads what the
 * program wrote, appends it to output_, feeds it to the emulator and then scans it for window size
 * requests. WaitFor and the WaitForText variants call Pump in short polls until their condition
 * holds, the deadline passes or the program has been reaped. The emulator's own replies go back
 * through the master, so the program sees answers to its terminal queries.
 */
#include "tests/e2e/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

namespace taldo::e2e {

// Static functions that libvterm calls with the PtyScreen as its user pointer; they update its
// private state.
struct PtyScreenCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyScreen*>(user);
    // Returning 1 tells libvterm every property was accepted, including ones not recorded here.
    if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = value->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      self->cursor_visible_ = value->boolean;
    }
    return 1;
  }
  // The emulator's answers go back to the program.
  static void Output(const char* bytes, size_t size, void* user) {
    auto* self = static_cast<PtyScreen*>(user);
    // Writes until every byte is taken, retrying on EINTR; on an error, or once master_ is -1, the
    // rest of the reply is dropped.
    while (size > 0 && self->master_ >= 0) {
      const ssize_t n = write(self->master_, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes += n;
      size -= static_cast<size_t>(n);
    }
  }
};

namespace {

// Only the fourth slot, settermprop, is set; the null slots are callbacks libvterm does not make.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &PtyScreenCallbacks::SetTermProp,
    nullptr, nullptr, nullptr, nullptr,
};

// Encodes one code point as UTF-8 in one to four bytes; for example 0xE9 gives 0xC3 then 0xA9.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

using SteadyClock = std::chrono::steady_clock;

// Clamped at 0 so poll is never given a negative timeout, which would make it wait without end.
int MsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyScreen::PtyScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtyScreenCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  // With the alternate screen enabled, a program that switches to it is drawn there and
  // SetTermProp records the switch.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
  // A program still running is killed and reaped with a blocking wait, so none outlives the
  // object.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = -1;
  vterm_free(vt_);
}

bool PtyScreen::Start(const PtyProgram& program) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The pty gets the emulator's size, so the program's idea of rows and columns matches what Row
  // and Screen read.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
  // The master is closed across any exec from this process, so programs run later do not hold it
  // open.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  tcgetattr(slave_, &initial_modes_);
  // Everything the child needs is made before the fork.
  std::vector<std::string> argv_text;
  argv_text.push_back(program.path);
  argv_text.insert(argv_text.end(), program.args.begin(), program.args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    close(master_);
    // login_tty makes the slave the child's controlling terminal and its standard input, output
    // and error; 126 marks a setup failure, 127 an exec failure.
    if (login_tty(slave_) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    for (const auto& [name, value] : program.env) {
      // An empty value removes the variable, so no variable can be set to the empty string this
      // way.
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    if (!program.cwd.empty() && chdir(program.cwd.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent keeps slave_ open, and InputPending and CurrentModes read it.
  return true;
}

bool PtyScreen::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // This blocks when the pty's input buffer is full and the program is not reading.
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int PtyScreen::InputPending() const {
  int n = 0;
  if (slave_ < 0 || ioctl(slave_, FIONREAD, &n) != 0) return -1;
  return n;
}

bool PtyScreen::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // Setting the size on the master also informs the program on the slave side, then the emulator
  // is resized to match.
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) return false;
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  vterm_screen_flush_damage(screen_);
  return true;
}

// Looks for the xterm request ESC [ 8 ; rows ; columns t in output not yet scanned; for example
// ESC[8;30;100t resizes to 30 rows of 100 columns when honour_size_requests_ is set, and is only
// skipped over otherwise.
void PtyScreen::HonourSizeRequests() {
  constexpr std::string_view kRequest = "\x1b[8;";
  for (;;) {
    const size_t at = output_.find(kRequest, scanned_);
    if (at == std::string::npos) {
      // Keep a tail that may be a request cut short.
      const size_t tail = kRequest.size() - 1;
      if (output_.size() > tail) {
        scanned_ = std::max(scanned_, output_.size() - tail);
      }
      return;
    }
    // Digits ; digits t
    size_t p = at + kRequest.size();
    int numbers[2] = {0, 0};
    bool ok = true;
    for (int k = 0; k < 2 && ok; ++k) {
      const size_t start = p;
      while (p < output_.size() &&
             isdigit(static_cast<unsigned char>(output_[p]))) {
        numbers[k] = numbers[k] * 10 + (output_[p] - '0');
        ++p;
      }
      const char wanted = k == 0 ? ';' : 't';
      if (p >= output_.size()) {
        // Scanning resumes at the same escape on the next Pump, once the rest has arrived.
        scanned_ = at;  // not all there yet
        return;
      }
      // Each number needs at least one digit and its own terminator; a malformed request is
      // skipped one byte past its escape.
      ok = p > start && output_[p] == wanted;
      ++p;
    }
    scanned_ = ok ? p : at + 1;
    if (ok && honour_size_requests_) Resize(numbers[0], numbers[1]);
  }
}

bool PtyScreen::Pump(int wait_ms) {
  pollfd p{master_, POLLIN, 0};
  // A timeout, an error or a hangup without data all count as nothing read.
  if (poll(&p, 1, wait_ms) <= 0 || !(p.revents & POLLIN)) return false;
  char buffer[4096];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  vterm_input_write(vt_, buffer, static_cast<size_t>(n));
  vterm_screen_flush_damage(screen_);
  HonourSizeRequests();
  return true;
}

bool PtyScreen::Reap(bool wait) {
  if (exited_) return true;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (r != pid_) return false;
  exited_ = true;
  // A program ended by a signal has exit status -1.
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool PtyScreen::WaitFor(const std::function<bool()>& ready, int timeout_ms) {
  const auto deadline =
      SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (ready()) return true;
    const int left = MsLeft(deadline);
    if (left == 0) return false;
    // Short polls: the program may also end without writing anything more.
    if (!Pump(left < 20 ? left : 20) && Reap(false)) {
      while (Pump(0)) {
      }
      return ready();
    }
  }
}

bool PtyScreen::WaitForText(std::string_view text, int timeout_ms) {
  return WaitFor([&] { return Screen().find(text) != std::string::npos; },
                 timeout_ms);
}

bool PtyScreen::WaitForTextAt(int row, int column, std::string_view text,
                              int timeout_ms) {
  return WaitFor(
      [&] { return Text(row, column, static_cast<int>(text.size())) == text; },
      timeout_ms);
}

int PtyScreen::WaitForExit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  // The WaitFor result is ignored; exited_ alone decides whether the program is killed.
  WaitFor([this] { return Reap(false); }, timeout_ms);
  if (!exited_) {
    kill(pid_, SIGKILL);
    Reap(true);
    return -1;
  }
  while (Pump(0)) {
  }
  return exit_status_;
}

// Row and column are 1-based; cells off the screen or empty read as spaces, and text stops at the
// last column.
std::string PtyScreen::Text(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= columns_; ++c) {
    VTermScreenCell cell{};
    VTermPos pos{row - 1, c - 1};
    if (row < 1 || row > rows_ || c < 1 ||
        !vterm_screen_get_cell(screen_, pos, &cell) || cell.chars[0] == 0) {
      out.push_back(' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(cell.chars[i], out);
    }
  }
  return out;
}

std::string PtyScreen::Row(int row) const { return Text(row, 1, columns_); }

std::string PtyScreen::Screen() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    // Rows are joined with newlines, without a trailing one.
    if (row > 1) out.push_back('\n');
    out += Row(row);
  }
  return out;
}

void PtyScreen::CursorPosition(int* row, int* column) const {
  VTermPos pos{};
  // libvterm positions are 0-based; they are returned 1-based like Text's arguments.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  *row = pos.row + 1;
  *column = pos.col + 1;
}

// Reaps the program as a side effect once it has ended.
bool PtyScreen::Running() { return pid_ > 0 && !Reap(false); }

bool PtyScreen::CurrentModes(termios* modes) const {
  // Reads the terminal modes the program has currently set on its side of the pty.
  return slave_ >= 0 && tcgetattr(slave_, modes) == 0;
}

}  // namespace taldo::e2e
