// The terminal device: the tty the program's screen and keyboard live on.
// Raw mode without signal keys (so Ctrl-C arrives as a byte), reads with a
// time limit, whole writes, the window size and the Linux console's shift
// state.  The saved mode and the bytes that undo the program's terminal modes
// are also kept where a signal handler can put them back (EmergencyRestore).
#ifndef TALDO_RUNTIME_PLATFORM_TERMINAL_H_
#define TALDO_RUNTIME_PLATFORM_TERMINAL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace taldo::platform {

class Terminal {
 public:
  Terminal() = default;
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Uses standard input and output when both are terminals, else opens the
  // controlling terminal.  False when there is none.
  bool Open();
  // Uses the given descriptors (not closed by this object; tests pass a
  // pseudo-terminal).
  bool OpenDescriptors(int input_fd, int output_fd);
  bool is_open() const { return in_fd_ >= 0; }

  // Saves the current mode and switches to raw mode: no echo, no line
  // editing, no signal keys, no output processing, 8-bit bytes.
  bool EnterRawMode();
  // Puts the saved mode back (does nothing if raw mode was not entered).
  void RestoreMode();
  bool raw() const { return raw_; }

  // Writes all of `bytes`; false on an error other than an interruption.
  bool WriteAll(std::string_view bytes);
  // Reads what is there, waiting at most `timeout_ms` (-1: no limit) for the
  // first byte.  Returns the count read, 0 when the time ran out or a signal
  // came, -1 at end of input or on an error.
  long Read(uint8_t* buffer, size_t size, int timeout_ms);

  // The window size; false when unknown.
  bool Size(int* rows, int* columns) const;
  // The Linux console's shift state (kernel bits: 1 Shift, 2 AltGr, 4 Ctrl,
  // 8 Alt); false when this is not a Linux console.
  bool LinuxShiftState(uint8_t* state) const;

  // The erase character of the terminal's own line editing (what its
  // Backspace key sends: 0x7F or 0x08); 0x7F when unknown.
  uint8_t EraseCharacter() const;
  // The Linux console's Num Lock state; false when this is not a Linux
  // console.
  bool LinuxNumLock(bool* on) const;

  // Bytes that undo the program's terminal modes; written by
  // EmergencyRestore() together with the saved mode.  At most 255 bytes.
  void SetRestoreBytes(std::string_view bytes);

 private:
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool owns_fd_ = false;
  bool raw_ = false;
};

// True when standard input and standard output are both terminals.
bool StandardStreamsAreTerminals();

// What the terminal multiplexer tmux said when asked for one of its options.
struct TmuxAnswer {
  enum class Kind {
    kNotAsked,  // tmux could not be run, or gave no answer in time
    kRefused,   // tmux ran and failed (an unknown option, no server)
    kAnswered,  // tmux printed the option
  };
  Kind kind = Kind::kNotAsked;
  std::string text;  // what tmux printed, when answered
};
// Runs "tmux show-options -s <option>" (tmux found on PATH, no shell; the
// TMUX variable names the server) and waits at most `timeout_ms` for its
// answer.  A tmux that has not ended by then is killed.
TmuxAnswer AskTmuxServerOption(const std::string& option, int timeout_ms);

// Puts the terminal of the last Terminal that entered raw mode back into its
// saved mode after writing its restore bytes.  Async-signal-safe: signal
// handlers call it.  Does nothing when no terminal is in raw mode.
void EmergencyRestore();
// Enters raw mode again after EmergencyRestore (after SIGCONT): the raw mode
// and the given bytes.  Async-signal-safe.
void EmergencyReenter(const char* bytes, size_t size);

// Kernel shift-state bits of the Linux console (fixed).
inline constexpr uint8_t kLinuxShift = 0x01;
inline constexpr uint8_t kLinuxAltGr = 0x02;
inline constexpr uint8_t kLinuxCtrl = 0x04;
inline constexpr uint8_t kLinuxAlt = 0x08;

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_TERMINAL_H_
