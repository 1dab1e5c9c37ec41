/*
 * Runs the console device on a real terminal. Open or OpenDescriptors reads the environment. Start
 * picks the key profile (forced, Linux console, or probed), registers the bytes that undo the
 * modes, enters them and installs the signal handlers. Present keeps the latest image in
 * last_cells_ and writes the encoder's bytes. Input goes from ReadInput through the decoder into
 * TakeEvents, which queues keys for PeekKey and TakeKey. CheckSignals, run before drawing and
 * reading, reacts to continue and resize signals and holds the program in HoldWhileTooSmall while
 * the terminal is under 80 x 25.
 */
#include "runtime/console/terminal_console.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "runtime/console/key_translation.h"
#include "runtime/console/keyboard_break.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/signals.h"

namespace taldo::console {
namespace {

// Wait for the rest of an escape sequence before taking what came as is.
constexpr int kSequenceWaitMs = 25;
// The length of one read while waiting for probe answers or for the terminal to grow; the deadline
// is checked again between reads.
constexpr int kProbeReadMs = 50;
// One turn of the wait for a too small terminal to grow.
constexpr int kIdleHoldMs = 100;

// Screen modes: alternate screen, autowrap off, cursor hidden until placed,
// bracketed paste.
constexpr std::string_view kEnterScreen =
    "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?2004h";
// The modes are undone in reverse order of kEnterScreen, leaving the alternate screen last; the
// attributes and the cursor shape are reset before that.
constexpr std::string_view kLeaveScreen =
    "\x1b[?2004l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr std::string_view kKeypadApplication = "\x1b=";
constexpr std::string_view kKeypadNumeric = "\x1b>";

// The Ctrl-C keyboard word: the keyboard break.
constexpr uint16_t kWordCtrlC = 0x2E03;

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Both are created once by StartTerminalConsole and never deleted, so drawing late in the exit
// still finds them.
TerminalConsoleDevice* g_device = nullptr;
Console* g_terminal_console = nullptr;

}  // namespace

// "Kitty" gives kKitty. An unknown name such as "vt100" gives nothing, so TALDO_KEYS=vt100 leaves
// the choice to the probe.
std::optional<KeyProfile> ParseKeyProfile(std::string_view name) {
  const std::string n = ToLower(name);
  if (n == "kitty") return KeyProfile::kKitty;
  if (n == "xterm") return KeyProfile::kXterm;
  if (n == "legacy") return KeyProfile::kLegacy;
  if (n == "linux") return KeyProfile::kLinux;
  return std::nullopt;
}

std::string EnterModes(KeyProfile profile) {
  std::string out(kEnterScreen);
  switch (profile) {
    case KeyProfile::kKitty:
      // With kKittyFlags = 25 this appends "\x1b[>25u", which pushes those flags.
      out += "\x1b[>" + std::to_string(kKittyFlags) + "u";
      break;
    case KeyProfile::kXterm:
      // modifyOtherKeys 2, Alt sends ESC, application keypad.
      out += "\x1b[>4;2m\x1b[?1036h";
      out += kKeypadApplication;
      break;
    case KeyProfile::kLegacy:
    case KeyProfile::kLinux:
      out += kKeypadApplication;
      break;
  }
  return out;
}

std::string LeaveModes(KeyProfile profile) {
  std::string out;
  switch (profile) {
    case KeyProfile::kKitty:
      // Pops the flags pushed by EnterModes.
      out += "\x1b[<u";
      break;
    case KeyProfile::kXterm:
      out += "\x1b[>4m\x1b[?1036l";
      out += kKeypadNumeric;
      break;
    case KeyProfile::kLegacy:
    case KeyProfile::kLinux:
      out += kKeypadNumeric;
      break;
  }
  // The key modes are undone first and the screen modes after, the reverse of EnterModes.
  out += kLeaveScreen;
  return out;
}

std::string GrowRequest(int rows, int columns) {
  // GrowRequest(25, 80) gives "\x1b[8;25;80t".
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

bool TmuxReminderWanted(const platform::TmuxAnswer& answer,
                        bool no_extended_key_seen) {
  using Kind = platform::TmuxAnswer::Kind;
  switch (answer.kind) {
    case Kind::kNotAsked:
      return no_extended_key_seen;
    case Kind::kRefused:
      return false;
    case Kind::kAnswered:
      break;
  }
  // "extended-keys off": the option's name and its value on one line.
  const std::string_view text = answer.text;
  // Only the first line counts. With no newline, find returns npos and substr keeps the whole
  // text.
  const std::string_view line = text.substr(0, text.find('\n'));
  const size_t name_end = line.find_first_of(" \t");
  if (name_end == std::string_view::npos ||
      line.substr(0, name_end) != kTmuxExtendedKeysOption) {
    return false;
  }
  // Example: "extended-keys off\r\n" gives line "extended-keys off\r", name_end 13, value "
  // off\r", first 1, last 3, so "off" and true. "extended-keys on" gives false.
  std::string_view value = line.substr(name_end);
  const size_t first = value.find_first_not_of(" \t");
  const size_t last = value.find_last_not_of(" \t\r");
  if (first == std::string_view::npos) return false;
  value = value.substr(first, last - first + 1);
  return value == "off";
}

TerminalConsoleDevice::~TerminalConsoleDevice() { Close(); }

bool TerminalConsoleDevice::Open() {
  // open_ is set only by ReadEnvironment, so a second Open does nothing.
  if (open_) return true;
  if (!terminal_.Open()) return false;
  ReadEnvironment();
  return true;
}

bool TerminalConsoleDevice::OpenDescriptors(int input_fd, int output_fd) {
  if (open_) return true;
  if (!terminal_.OpenDescriptors(input_fd, output_fd)) return false;
  ReadEnvironment();
  return true;
}

void TerminalConsoleDevice::ReadEnvironment() {
  open_ = true;
  if (const auto keys = platform::GetEnvironment("TALDO_KEYS")) {
    forced_profile_ = ParseKeyProfile(*keys);
  }
  const auto no_color = platform::GetEnvironment("NO_COLOR");
  const std::string term = platform::GetEnvironment("TERM").value_or("");
  // NO_COLOR counts only when it is non-empty. The console's own mono mapping is set from
  // monochrome() in StartTerminalConsole.
  monochrome_ = (no_color && !no_color->empty()) || term == "dumb" ||
                term == "vt100" || term == "vt102" || term == "vt220";
  in_tmux_ = platform::GetEnvironment("TMUX").has_value();
  encoder_.SetMonochrome(monochrome_);
  // The terminal's erase character tells the decoder which byte is backspace.
  decoder_.SetBackspaceByte(terminal_.EraseCharacter());
}

void TerminalConsoleDevice::Close() {
  if (!open_) return;
  // Stop runs first, so the reminder lands on the normal screen after raw mode and the alternate
  // screen are left.
  Stop();
  // The reminder is for a tmux that holds the extended keys back.  Where one
  // came through, or the probe found a keyboard protocol, tmux passes them
  // and is not asked.
  if (profile_known_ && in_tmux_ && !forced_profile_ &&
      profile_ != KeyProfile::kKitty && !decoder_.saw_extended_key()) {
    const platform::TmuxAnswer answer =
        tmux_query_ ? tmux_query_()
                    : platform::AskTmuxServerOption(
                          std::string(kTmuxExtendedKeysOption), kTmuxAnswerMs);
    // True is passed because the condition above already found no extended key.
    if (TmuxReminderWanted(answer, true)) terminal_.WriteAll(kTmuxReminder);
  }
  // The handlers go even when the console never started, because Stop removes them only when
  // started_ is set.
  platform::RemoveTerminalSignals();
  open_ = false;
}

void TerminalConsoleDevice::ChooseProfile() {
  profile_known_ = true;
  uint8_t state = 0;
  if (forced_profile_) {
    profile_ = *forced_profile_;
  } else if (terminal_.LinuxShiftState(&state)) {
    profile_ = KeyProfile::kLinux;
  } else {
    // Terminals that know the kitty protocol answer the flags query. Every terminal answers the
    // device attributes query, so its answer ends the wait early. Keys typed meanwhile are queued
    // as usual by ReadInput.
    terminal_.WriteAll(kProbeBytes);
    platform::Clock& clock = platform::CurrentClock();
    const uint64_t start = clock.Ticks();
    // With the default 10 ticks the wait lasts at most about 10 ticks plus one 50 ms read.
    while (!attributes_answered_ && clock.Ticks() - start < probe_ticks_) {
      ReadInput(kProbeReadMs);
    }
    profile_ = kitty_answered_ ? KeyProfile::kKitty : KeyProfile::kXterm;
  }
  decoder_.SetLinuxKeypad(profile_ == KeyProfile::kLinux);
}

void TerminalConsoleDevice::Start() {
  if (!open_ || started_) return;
  // On failure started_ stays false, so a later Start tries again.
  if (!terminal_.EnterRawMode()) return;
  // The profile is chosen once, after raw mode, so the probe's answers come through ReadInput.
  if (!profile_known_) ChooseProfile();
  const std::string enter = EnterModes(profile_);
  // The undo bytes are handed over before the modes are written, so a signal arriving right after
  // entering still restores the terminal.
  terminal_.SetRestoreBytes(LeaveModes(profile_));
  platform::InstallTerminalSignals(enter.data(), enter.size());
  terminal_.WriteAll(enter);
  started_ = true;
  // Forgets what the terminal showed, so the next Encode starts afresh on the new screen.
  encoder_.Invalidate();
  UpdateSize();
  // Lets the keyboard break code read input while the program is busy; Stop clears it before
  // leaving the modes.
  SetKeyboardBreakPump([this] { Pump(); });
  // Redraws the last image after a restart or one presented before Start.
  if (have_image_) Present(last_image_);
}

void TerminalConsoleDevice::Stop() {
  if (!started_) return;
  SetKeyboardBreakPump(nullptr);
  terminal_.WriteAll(LeaveModes(profile_));
  terminal_.RestoreMode();
  platform::RemoveTerminalSignals();
  started_ = false;
}

void TerminalConsoleDevice::UpdateSize() {
  int rows = kScreenRows;
  int columns = kScreenColumns;
  // If the size cannot be read, the encoder keeps its previous size.
  if (terminal_.Size(&rows, &columns)) encoder_.SetSize(rows, columns);
}

void TerminalConsoleDevice::CheckSignals() {
  bool redraw = false;
  if (platform::TakeContinueSignal()) {
    encoder_.Invalidate();
    redraw = true;
  }
  if (platform::TakeResizeSignal()) {
    UpdateSize();
    encoder_.Invalidate();
    redraw = true;
  }
  // Checked on every call, not only after a resize signal.
  if (encoder_.too_small()) {
    HoldWhileTooSmall();  // redraws when the terminal is large enough
  } else if (redraw && started_ && have_image_) {
    terminal_.WriteAll(encoder_.Encode(last_image_));
  }
}

void TerminalConsoleDevice::AskToGrow() {
  int rows = kScreenRows;
  int columns = kScreenColumns;
  terminal_.Size(&rows, &columns);
  // Asks for at least 80 x 25 and keeps a larger side: a 30 x 70 terminal is asked for 30 rows and
  // 80 columns.
  terminal_.WriteAll(GrowRequest(std::max(rows, kScreenRows),
                                 std::max(columns, kScreenColumns)));
  platform::Clock& clock = platform::CurrentClock();
  const uint64_t start = clock.Ticks();
  while (encoder_.too_small() && clock.Ticks() - start < grow_ticks_) {
    ReadInput(kProbeReadMs);
    if (platform::TakeResizeSignal()) UpdateSize();
  }
}

void TerminalConsoleDevice::HoldWhileTooSmall() {
  // holding_ stops re-entry; the rest skips holding when there is nothing to show.
  if (holding_ || !started_ || !have_image_ || !encoder_.too_small()) return;
  holding_ = true;
  // Keys already queued before the hold are kept. Every resize below drops those that came later.
  // Ctrl-C is never queued, so the break still gets through.
  const size_t kept = keys_.size();
  AskToGrow();
  keys_.resize(std::min(kept, keys_.size()));
  while (encoder_.too_small()) {
    if (platform::TakeContinueSignal()) encoder_.Invalidate();
    if (platform::TakeResizeSignal()) UpdateSize();
    if (!encoder_.too_small()) break;
    // The request to enlarge the terminal; again after a change of size.
    const std::string request = encoder_.Encode(last_image_);
    if (!request.empty()) terminal_.WriteAll(request);
    ReadInput(kIdleHoldMs);
    keys_.resize(std::min(kept, keys_.size()));
  }
  // What was typed up to now goes with the rest.
  ReadInput(0);
  keys_.resize(std::min(kept, keys_.size()));
  // The full redraw replaces the request that covered the screen.
  encoder_.Invalidate();
  terminal_.WriteAll(encoder_.Encode(last_image_));
  holding_ = false;
}

void TerminalConsoleDevice::Present(const ScreenImage& image) {
  // last_image_ is built over last_cells_, so the cells are copied there. Passing last_image_
  // itself, as Start does, skips the copy.
  if (&image != &last_image_) {
    std::copy(image.cells.begin(), image.cells.end(), last_cells_.begin());
    last_image_.cursor_row = image.cursor_row;
    last_image_.cursor_column = image.cursor_column;
    last_image_.cursor_shape = image.cursor_shape;
    last_image_.colour_cursor_lines = image.colour_cursor_lines;
    last_image_.visible = image.visible;
    last_image_.border = image.border;
    have_image_ = true;
  }
  // Before Start the image is only kept; Start shows it.
  if (!started_) return;
  CheckSignals();  // holds the program while the terminal is too small
  const std::string bytes = encoder_.Encode(last_image_);
  if (!bytes.empty()) terminal_.WriteAll(bytes);
}

void TerminalConsoleDevice::TakeEvents() {
  // The keys of one read arrive together; a paste's keys, however many reads
  // bring them, count as one arrival.
  uint32_t arrival = 0;
  while (decoder_.HasEvent()) {
    const DecodedEvent e = decoder_.TakeEvent();
    switch (e.kind) {
      case DecodedEvent::Kind::kKittyFlags:
        kitty_answered_ = true;
        break;
      case DecodedEvent::Kind::kDeviceAttributes:
        attributes_answered_ = true;
        break;
      case DecodedEvent::Kind::kKey:
        if (e.paste != 0) {
          if (e.paste != arrival_paste_) {
            arrival_paste_ = e.paste;
            paste_arrival_ = ++arrivals_;
          }
          keys_.push_back(DeviceKey{e.key, 0, e.paste, paste_arrival_});
        } else if (e.key.word == kWordCtrlC) {
          SetKeyboardBreak();
        } else {
          if (arrival == 0) arrival = ++arrivals_;
          keys_.push_back(DeviceKey{e.key, 0, 0, arrival});
        }
        break;
    }
  }
}

void TerminalConsoleDevice::ReadInput(int timeout_ms) {
  if (!open_) return;
  if (input_closed_) {
    // After the terminal is gone, waiting callers still wait their time instead of spinning.
    platform::CurrentClock().SleepMs(timeout_ms);
    return;
  }
  uint8_t buffer[1024];
  long n = terminal_.Read(buffer, sizeof buffer, timeout_ms);
  if (n > 0) last_input_ticks_ = platform::CurrentClock().Ticks();
  if (n < 0) {
    input_closed_ = true;  // the terminal went away; SIGHUP ends the program
    return;
  }
  while (n > 0) {
    // The Linux console's bytes do not carry Shift, Ctrl or Alt, so the kernel state is read for
    // each batch before it is fed.
    if (profile_ == KeyProfile::kLinux) {
      uint8_t state = 0;
      uint8_t mods = 0;
      if (terminal_.LinuxShiftState(&state)) {
        if (state & platform::kLinuxShift) mods |= kModShift;
        if (state & platform::kLinuxCtrl) mods |= kModCtrl;
        if (state & platform::kLinuxAlt) mods |= kModAlt;
      }
      decoder_.SetHeldModifiers(mods);
      bool num_lock = true;
      if (terminal_.LinuxNumLock(&num_lock)) decoder_.SetNumLock(num_lock);
    }
    decoder_.Feed(std::string_view(reinterpret_cast<const char*>(buffer),
                                   static_cast<size_t>(n)));
    // For an unfinished sequence, waits up to 25 ms for more. If nothing comes, Timeout makes the
    // decoder take what it has, and the loop ends.
    if (!decoder_.Incomplete()) break;
    n = terminal_.Read(buffer, sizeof buffer, kSequenceWaitMs);
    if (n <= 0) decoder_.Timeout();
  }
  TakeEvents();
}

void TerminalConsoleDevice::Pump() {
  CheckSignals();
  ReadInput(0);
}

std::optional<DeviceKey> TerminalConsoleDevice::PeekKey() {
  // The queue is pumped only when empty, without waiting.
  if (keys_.empty()) Pump();
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

std::optional<DeviceKey> TerminalConsoleDevice::TakeKey() {
  if (keys_.empty()) Pump();
  if (keys_.empty()) return std::nullopt;
  DeviceKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void TerminalConsoleDevice::WaitForInput(int max_ms) {
  CheckSignals();
  if (!keys_.empty()) return;
  ReadInput(max_ms);
  // With kPasteStallTicks at 36, a paste with no bytes for 36 ticks is ended, so later typing
  // counts as keys.
  if (keys_.empty() && decoder_.in_paste() &&
      platform::CurrentClock().Ticks() - last_input_ticks_ >=
          kPasteStallTicks) {
    decoder_.EndPaste();
  }
}

void TerminalConsoleDevice::Bell() {
  if (started_) terminal_.WriteAll("\a");
}

bool StartTerminalConsole() {
  // After the first success, later calls return true and create nothing.
  if (g_device != nullptr) return true;
  auto* device = new TerminalConsoleDevice();
  if (!device->Open()) {
    delete device;
    return false;
  }
  g_device = device;
  g_terminal_console = new Console(device);
  // The mono mapping is set before Start, so the first drawing is already mapped.
  g_terminal_console->SetMonoMapping(device->monochrome());
  SetConsole(g_terminal_console);
  g_terminal_console->Start();
  return true;
}

void EndTerminalConsole() {
  if (g_device == nullptr) return;
  g_terminal_console->Stop();
  g_device->Close();
  // The objects stay: code running later in the exit may still draw on the
  // console, which then only changes cells.
}

}  // namespace taldo::console
