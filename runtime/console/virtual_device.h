// The virtual console device: the shown screen and a scripted queue of
// keystrokes, all in memory.  Every screen test drives the program through
// it: keystrokes in (keyboard words with shift states, or key codes), cells
// out.
//
// When the queue is empty a key wait lets the current clock run (so a
// FakeClock moves on); after a long stretch of simulated time without keys
// the script counts as exhausted and the exhausted handler runs.  The default
// handler prints a message and aborts, so that a test whose script ran out
// stops instead of hanging.
#ifndef TALDO_RUNTIME_CONSOLE_VIRTUAL_DEVICE_H_
#define TALDO_RUNTIME_CONSOLE_VIRTUAL_DEVICE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "runtime/console/console_device.h"

namespace taldo::console {

class VirtualDevice final : public ConsoleDevice {
 public:
  VirtualDevice();

  // --- script ---
  void PushKey(uint16_t word, uint8_t shift = 0);
  void PushKey(PcKey key, uint8_t mods = 0, uint8_t ch = 0);
  // Key codes delivered as they are, past the key translation.
  void PushCode(KeyCode code);
  // Each character of `text` as typed (code page 437 bytes).
  void PushText(std::string_view text);
  // The characters of `text` typed ahead: they arrive together, as from one
  // read of a terminal.
  void PushBurst(std::string_view text);
  // `text` pasted, as the terminal decoder delivers a paste: the characters,
  // a line break (CR, LF or CR LF) as Enter, a tab as Tab, other control
  // bytes dropped.
  void PushPaste(std::string_view text);
  size_t keys_pending() const { return keys_.size(); }

  // Simulated milliseconds of key waits without a key after which the
  // script counts as exhausted (default: one hour).
  void SetIdleLimitMs(uint64_t ms) { idle_limit_ms_ = ms; }
  // Runs when the script is exhausted; it may throw (tests) or push keys.
  void SetExhaustedHandler(std::function<void()> handler) {
    exhausted_ = std::move(handler);
  }

  // --- what was shown ---
  const std::vector<Cell>& shown_cells() const { return shown_; }
  bool shown_visible() const { return visible_; }
  int shown_cursor_row() const { return cursor_row_; }
  int shown_cursor_column() const { return cursor_column_; }
  uint16_t shown_cursor_shape() const { return cursor_shape_; }
  int presents() const { return presents_; }
  int bells() const { return bells_; }
  bool started() const { return started_; }

  // --- ConsoleDevice ---
  void Start() override { started_ = true; }
  void Stop() override { started_ = false; }
  void Present(const ScreenImage& image) override;
  std::optional<DeviceKey> PeekKey() override;
  std::optional<DeviceKey> TakeKey() override;
  void WaitForInput(int max_ms) override;
  void Bell() override { ++bells_; }

 private:
  void PushCharacter(uint8_t ch, uint32_t paste, uint32_t arrival);

  std::deque<DeviceKey> keys_;
  uint32_t pastes_ = 0;
  uint32_t arrivals_ = 0;
  std::vector<Cell> shown_;
  bool visible_ = true;
  bool started_ = false;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  uint16_t cursor_shape_ = 0;
  int presents_ = 0;
  int bells_ = 0;
  uint64_t idle_ms_ = 0;
  uint64_t idle_limit_ms_ = 3600 * 1000;
  std::function<void()> exhausted_;
};

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_VIRTUAL_DEVICE_H_
