/*
 * Scripts keyboard input and records presented frames for screen tests, all in memory. Every Push
 * method appends DeviceKey entries to one first-in, first-out deque, which PeekKey reads and
 * TakeKey drains. Bursts and pastes stamp each of their characters with one shared arrival number,
 * and pastes also with a paste number. Present copies an image into the shown state and counts
 * frames. WaitForInput adds up idle time and, once the limit is reached, runs the exhausted
 * handler or aborts.
 */
#include "runtime/console/virtual_device.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/platform/clock.h"

namespace taldo::console {

// shown_ starts with kScreenCells default cells, so shown_cells() has its full size before the
// first Present.
VirtualDevice::VirtualDevice() : shown_(kScreenCells) {}

void VirtualDevice::PushKey(uint16_t word, uint8_t shift) {
  keys_.push_back(DeviceKey{KeyEvent{word, shift}, 0});
}

void VirtualDevice::PushKey(PcKey key, uint8_t mods, uint8_t ch) {
  // When MakeKeyEvent gives an empty optional, the key is dropped and nothing is queued.
  if (const std::optional<KeyEvent> event = MakeKeyEvent(key, mods, ch)) {
    keys_.push_back(DeviceKey{*event, 0});
  }
}

void VirtualDevice::PushCode(KeyCode code) {
  keys_.push_back(DeviceKey{KeyEvent{}, code});
}

void VirtualDevice::PushText(std::string_view text) {
  for (const char c : text) PushKey(PcKey::kChar, 0, static_cast<uint8_t>(c));
}

void VirtualDevice::PushCharacter(uint8_t ch, uint32_t paste,
                                  uint32_t arrival) {
  if (const std::optional<KeyEvent> event = MakeKeyEvent(PcKey::kChar, 0, ch)) {
    keys_.push_back(DeviceKey{*event, 0, paste, arrival});
  }
}

void VirtualDevice::PushBurst(std::string_view text) {
  // The counter is incremented before use, so each burst gets a number above every earlier one,
  // starting at 1.
  const uint32_t arrival = ++arrivals_;
  for (const char c : text) PushCharacter(static_cast<uint8_t>(c), 0, arrival);
}

void VirtualDevice::PushPaste(std::string_view text) {
  const uint32_t paste = ++pastes_;
  const uint32_t arrival = ++arrivals_;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<uint8_t>(text[i]);
    PcKey key = PcKey::kChar;
    if (ch == '\r' || ch == '\n') {
      // CR LF is one line break: the LF is skipped so that one Enter is queued, and a lone CR or
      // LF also gives one Enter. Example: "a\r\nb" queues a, Enter, b.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      key = PcKey::kEnter;
    } else if (ch == '\t') {
      key = PcKey::kTab;
    } else if (ch < 0x20 || ch == 0x7F) {
      // Other C0 control bytes and DEL queue no key at all.
      continue;
    }
    if (key == PcKey::kChar) {
      PushCharacter(ch, paste, arrival);
    } else if (const std::optional<KeyEvent> event = MakeKeyEvent(key, 0, 0)) {
      keys_.push_back(DeviceKey{*event, 0, paste, arrival});
    }
  }
}

void VirtualDevice::Present(const ScreenImage& image) {
  shown_.assign(image.cells.begin(), image.cells.end());
  visible_ = image.visible;
  cursor_row_ = image.cursor_row;
  cursor_column_ = image.cursor_column;
  cursor_shape_ = image.cursor_shape;
  ++presents_;
}

std::optional<DeviceKey> VirtualDevice::PeekKey() {
  if (keys_.empty()) return std::nullopt;
  return keys_.front();
}

std::optional<DeviceKey> VirtualDevice::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  DeviceKey key = keys_.front();
  keys_.pop_front();
  // Taking a key resets the idle count, so the limit measures only consecutive waits without a
  // key.
  idle_ms_ = 0;
  return key;
}

void VirtualDevice::WaitForInput(int max_ms) {
  if (!keys_.empty()) return;
  // A fake clock moves on by the wait; the real one is not slept on, so
  // that a forgotten key cannot stall a test for real time.
  if (auto* fake =
          dynamic_cast<platform::FakeClock*>(&platform::CurrentClock())) {
    fake->SleepMs(max_ms);
  }
  // A negative wait counts as zero. Example: with the one-hour default limit and 1000 ms waits,
  // the 3600th wait in a row without a key reaches it.
  idle_ms_ += static_cast<uint64_t>(max_ms > 0 ? max_ms : 0);
  if (idle_ms_ < idle_limit_ms_) return;
  // The count is cleared before the handler runs, so a handler that pushes keys or returns starts
  // a fresh idle period.
  idle_ms_ = 0;
  if (exhausted_) {
    exhausted_();
    return;
  }
  std::fputs("virtual console: the key script is exhausted\n", stderr);
  std::abort();
}

}  // namespace taldo::console
