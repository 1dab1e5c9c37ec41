// The terminal console: the console device on a real terminal.
//
// At start it takes the terminal over (raw mode without signal keys, the
// alternate screen, no autowrap, bracketed paste, so that pasted text is
// told from typed keys) and chooses how keys are read: the kitty
// keyboard protocol where the terminal answers the probe for it, else
// xterm's modifyOtherKeys with the application keypad; on the Linux console
// the kernel's shift state completes the keys.  TALDO_KEYS=kitty, xterm,
// legacy or linux forces the choice.  Every mode is undone when the console
// stops, and also when a signal ends or stops the process.
//
// The screen needs 80 x 25 cells.  A smaller terminal holds the program
// until it is large enough (HoldWhileTooSmall below).
//
// Ctrl-C is the keyboard break (keyboard_break.h), not a key.
#ifndef TALDO_RUNTIME_CONSOLE_TERMINAL_CONSOLE_H_
#define TALDO_RUNTIME_CONSOLE_TERMINAL_CONSOLE_H_

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/console.h"
#include "runtime/console/console_device.h"
#include "runtime/console/terminal_decoder.h"
#include "runtime/console/terminal_encoder.h"
#include "runtime/platform/terminal.h"

namespace taldo::console {

enum class KeyProfile { kKitty, kXterm, kLegacy, kLinux };

// "kitty", "xterm", "legacy", "linux" (any case); nothing for other values.
std::optional<KeyProfile> ParseKeyProfile(std::string_view name);
// The bytes that put a terminal into the program's modes for `profile`, and
// the bytes that undo them.
std::string EnterModes(KeyProfile profile);
std::string LeaveModes(KeyProfile profile);

// Probe bytes: kitty keyboard flags query, then primary device attributes
// as the fence every terminal answers.
inline constexpr std::string_view kProbeBytes = "\x1b[?u\x1b[c";
// kitty keyboard flags pushed at start: disambiguate (1), all keys as
// escape codes (8), associated text (16).
inline constexpr int kKittyFlags = 1 | 8 | 16;
// Default probe deadline: about half a second of clock ticks.
inline constexpr uint64_t kProbeTicks = 10;
// How long a terminal smaller than 80 x 25 has to grow on request before
// the program asks the user to enlarge it: about half a second.
inline constexpr uint64_t kGrowTicks = 10;
// A paste whose end has not come after this long without input is taken as
// ended, so that a lost end marker cannot turn all later typing into a
// paste: about two seconds.
inline constexpr uint64_t kPasteStallTicks = 36;

// The xterm window-size request for `rows` x `columns` text cells.
std::string GrowRequest(int rows, int columns);

// The tmux option that lets extended keys through, and how long the program
// waits for tmux to tell its value as it ends (milliseconds).
inline constexpr std::string_view kTmuxExtendedKeysOption = "extended-keys";
inline constexpr int kTmuxAnswerMs = 1000;
// Shown as the program ends inside a tmux that holds extended keys back.
// Every line fits an 80-column terminal.
inline constexpr std::string_view kTmuxReminder =
    "taldo: tmux holds Ctrl-Esc and Ctrl-Enter back. Add this line to "
    "tmux.conf:\r\n"
    "         set -s extended-keys on\r\n"
    "       Anywhere, Ctrl-] then Esc or Enter gives Ctrl-Esc or "
    "Ctrl-Enter.\r\n";
// Whether the reminder is shown, from what tmux answered when asked for its
// extended-keys option: only when it says "off".  A tmux that refuses the
// question (one without extended keys, where the advice cannot help) gets
// no reminder; when tmux could not be asked, `no_extended_key_seen` (no
// keyboard protocol and no extended key came through) decides, as the best
// guess there is.
bool TmuxReminderWanted(const platform::TmuxAnswer& answer,
                        bool no_extended_key_seen);

class TerminalConsoleDevice final : public ConsoleDevice {
 public:
  TerminalConsoleDevice() = default;
  ~TerminalConsoleDevice() override;

  // Finds the terminal and reads the environment (TALDO_KEYS, NO_COLOR,
  // TERM, TMUX).  False when the program has no terminal.
  bool Open();
  // The same on the given descriptors (tests pass a pseudo-terminal).
  bool OpenDescriptors(int input_fd, int output_fd);
  // Stops for good: modes undone, signal handlers removed.
  void Close();

  bool monochrome() const { return monochrome_; }
  KeyProfile profile() const { return profile_; }

  // How long the start-up probe waits for the terminal's answers, in clock
  // ticks (about half a second by default).
  void SetProbeTicks(uint64_t ticks) { probe_ticks_ = ticks; }
  // How long a too small terminal has to grow on request, in clock ticks.
  void SetGrowTicks(uint64_t ticks) { grow_ticks_ = ticks; }
  // How tmux is asked for its extended-keys option at the end (tests).
  void SetTmuxQuery(std::function<platform::TmuxAnswer()> query) {
    tmux_query_ = std::move(query);
  }

  // Reads what the terminal has sent, without waiting.
  void Pump();

  void Start() override;
  void Stop() override;
  void Present(const ScreenImage& image) override;
  std::optional<DeviceKey> PeekKey() override;
  std::optional<DeviceKey> TakeKey() override;
  void WaitForInput(int max_ms) override;
  void Bell() override;

 private:
  void ReadEnvironment();
  void ChooseProfile();
  void ReadInput(int timeout_ms);
  void TakeEvents();
  void CheckSignals();
  void UpdateSize();
  // While the terminal is smaller than 80 x 25 the program is held here:
  // the terminal is asked to grow, and when it does not, the user is asked
  // to enlarge it.  Keys typed meanwhile are dropped (the user could not see
  // what they would act on); a keyboard break still counts.  The screen is
  // redrawn when the terminal is large enough again.
  void HoldWhileTooSmall();
  void AskToGrow();

  platform::Terminal terminal_;
  TerminalDecoder decoder_;
  TerminalEncoder encoder_;
  std::deque<DeviceKey> keys_;
  uint32_t arrivals_ = 0;       // reads that brought keys
  uint32_t arrival_paste_ = 0;  // the paste of the last pasted key read
  uint32_t paste_arrival_ = 0;  // and the batch its keys belong to
  std::function<platform::TmuxAnswer()> tmux_query_;
  KeyProfile profile_ = KeyProfile::kXterm;
  std::optional<KeyProfile> forced_profile_;
  bool profile_known_ = false;
  uint64_t probe_ticks_ = kProbeTicks;
  uint64_t grow_ticks_ = kGrowTicks;
  bool holding_ = false;
  bool kitty_answered_ = false;
  bool attributes_answered_ = false;
  bool open_ = false;
  bool started_ = false;
  bool monochrome_ = false;
  bool in_tmux_ = false;
  bool input_closed_ = false;
  uint64_t last_input_ticks_ = 0;  // when the terminal last sent bytes
  std::array<Cell, kScreenCells> last_cells_{};
  ScreenImage last_image_{last_cells_};
  bool have_image_ = false;
};

// Sets up the program's console on the terminal: a terminal console device
// and a console over it, installed as TheConsole() and started.  False (and
// the built-in console stays) when there is no terminal.  The caller makes
// EndTerminalConsole part of the program's end (signals that end or stop the
// process restore the terminal on their own).
bool StartTerminalConsole();
// Stops the console and gives the terminal back for good (idempotent).  The
// console stays installed: drawing afterwards only changes cells.
void EndTerminalConsole();

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_TERMINAL_CONSOLE_H_
