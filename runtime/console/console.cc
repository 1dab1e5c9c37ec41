/*
 * Keeps a model of the screen (screen_) and a device, and shows the model on the device only when
 * Flush finds the cursor state or the screen's generation changed since the last image. ReadKey
 * loops through the pre-read hook, a flush, an idle wait or taking a device key, waking a blanked
 * screen, refusing keys of dropped pastes, translation and the function-key hook. Pastes are
 * refused by id: dropped_paste_ names the one paste being dropped, and Beep rings once per batch
 * of keys that arrived together. TheConsole returns the console given to SetConsole, or else a
 * fallback over a VirtualDevice.
 */
#include "runtime/console/console.h"

#include "runtime/console/key_translation.h"
#include "runtime/console/virtual_device.h"
#include "runtime/platform/clock.h"

namespace taldo::console {
namespace {

// Cursor shape words (start line << 8 | end line) of the PC video service
// for the colour and the monochrome adapter (fixed).
constexpr uint16_t kColourShapes[] = {0x0607, 0x0107, 0x0407, 0x2F00};
// cursor_shape() matches only the first three entries; a word with kCursorHiddenBit set reports
// kHidden before any match is tried.
constexpr uint16_t kMonoShapes[] = {0x0B0D, 0x020B, 0x050D, 0x2F00};

// How long one idle turn of a key wait sleeps at most: one clock tick.
constexpr int kIdleWaitMs = 55;

// Milliseconds in one clock tick of the PC timer (fixed).
constexpr int kMsPerTick = 55;

// Stays null until SetConsole; TheConsole falls back while it is.
Console* g_console = nullptr;

// Keys of a paste that, dropped, do not call for a beep: nothing of the text
// is lost with them.
bool BlankPastedKey(KeyCode key) {
  // Zero, space, Enter and Tab.
  return key == 0 || key == ' ' || key == kKeyEnter || key == kKeyTab;
}

}  // namespace

Console::Console(ConsoleDevice* device)
    : device_(device), cursor_shape_(kColourShapes[0]) {}

void Console::SetMonoMapping(bool on) { screen_.SetMonoMapping(on); }

// Zero or less turns blanking off, since IdleTurn checks for a nonzero delay; above 60 minutes the
// delay is capped; 5 minutes gives 5 * kTicksPerBlankMinute.
void Console::SetBlankDelayMinutes(int minutes) {
  if (minutes <= 0) {
    blank_delay_ticks_ = 0;
  } else if (minutes > 60) {
    blank_delay_ticks_ = kMaxBlankDelayTicks;
  } else {
    blank_delay_ticks_ = static_cast<uint32_t>(minutes) * kTicksPerBlankMinute;
  }
}

void Console::Start() {
  device_->Start();
  under_control_ = true;
  cursor_dirty_ = true;
  // With cursor_dirty_ set, the Flush below always presents a full image to the newly started
  // device.
  shown_generation_ = ~uint64_t{0};
  Flush();
}

void Console::Stop() {
  // A second Stop does nothing; the Flush comes first so the last changes reach the device before
  // it stops.
  if (!under_control_) return;
  Flush();
  device_->Stop();
  under_control_ = false;
}

void Console::WriteRun(uint16_t options, uint8_t attribute, int length,
                       int column, int row, std::span<const uint8_t> text) {
  screen_.WriteRun(options, attribute, length, column, row, text);
}

std::vector<uint8_t> Console::SaveArea(int row, int column, int height,
                                       int width) {
  // Packs the zero-based row in the high byte and the column in the low byte: row 3, column 10
  // gives 0x0209.
  const SavedCursor cursor{
      static_cast<uint16_t>(((cursor_row_ - 1) & 0xFF) << 8 |
                            ((cursor_column_ - 1) & 0xFF)),
      cursor_shape_};
  return screen_.SaveArea(row, column, height, width, monochrome_adapter_,
                          cursor);
}

void Console::RestoreArea(std::span<const uint8_t> saved) {
  SavedCursor cursor;
  // Saved bytes that RestoreArea rejects leave the cursor as it was; otherwise the packed position
  // is turned back to one-based.
  if (!screen_.RestoreArea(saved, &cursor)) return;
  SetCursor((cursor.position >> 8) + 1, (cursor.position & 0xFF) + 1);
  SetCursorShapeWord(cursor.shape);
}

void Console::ClearWindow(uint8_t attribute, int width, int height, int column,
                          int row) {
  screen_.ClearWindow(attribute, width, height, column, row);
}

void Console::SetBorder(int colour) {
  // Ignored under mono mapping or out of range; only the low four bits are kept.
  if (mono_mapping() || colour < 0 || colour >= 0xFF) return;
  border_ = static_cast<uint8_t>(colour & 0x0F);
  cursor_dirty_ = true;
}

uint8_t Console::MonoAttribute(uint8_t attribute) const {
  return mono_mapping() ? console::MonoAttribute(attribute) : attribute;
}

void Console::SetCursor(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
  cursor_dirty_ = true;
}

void Console::SetCursorShape(CursorShape shape) {
  const int i = static_cast<int>(shape);
  SetCursorShapeWord(monochrome_adapter_ ? kMonoShapes[i] : kColourShapes[i]);
}

void Console::SetCursorShapeWord(uint16_t shape) {
  cursor_shape_ = shape;
  cursor_dirty_ = true;
}

CursorShape Console::cursor_shape() const {
  const uint16_t* shapes = monochrome_adapter_ ? kMonoShapes : kColourShapes;
  if (cursor_shape_ & kCursorHiddenBit) return CursorShape::kHidden;
  for (int i = 0; i < 3; ++i) {
    if (shapes[i] == cursor_shape_) return static_cast<CursorShape>(i);
  }
  return CursorShape::kNormal;
}

void Console::BlankScreen() {
  if (!visible_) return;
  visible_ = false;
  cursor_dirty_ = true;
}

void Console::UnblankScreen() {
  if (visible_) return;
  visible_ = true;
  cursor_dirty_ = true;
}

void Console::Flush() {
  // Skips the device when neither the cursor state nor the screen has changed since the last
  // image.
  if (!cursor_dirty_ && screen_.generation() == shown_generation_) return;
  ScreenImage image{screen_.cells()};
  image.cursor_row = cursor_row_;
  image.cursor_column = cursor_column_;
  image.cursor_shape = cursor_shape_;
  image.colour_cursor_lines = !monochrome_adapter_;
  image.visible = visible_;
  image.border = border_;
  device_->Present(image);
  shown_generation_ = screen_.generation();
  cursor_dirty_ = false;
}

KeyCode Console::Translate(const DeviceKey& key) const {
  // A code the device supplies wins; otherwise the event word and shift state are translated.
  if (key.code != 0) return key.code;
  return TranslateKey(key.event.word, key.event.shift);
}

void Console::ResetIdle() { idle_start_ = platform::CurrentClock().Ticks(); }

void Console::IdleTurn() {
  const uint64_t idle = platform::CurrentClock().Ticks() - idle_start_;
  // Once blanked, only ReadKey's wake path shows the screen again.
  if (blank_delay_ticks_ != 0 && idle >= blank_delay_ticks_ && visible_ &&
      under_control_) {
    BlankScreen();
    Flush();
  }
  if (idle_hook_) idle_hook_();
  device_->WaitForInput(kIdleWaitMs);
}

KeyCode Console::ReadKey(PasteUse use) {
  ResetIdle();
  for (;;) {
    reading_ = use;
    // reading_ is set while the hook runs so that a KeyWaiting called from inside it uses the same
    // paste use.
    KeyCode key = pre_read_hook_ ? pre_read_hook_(kPreReadForRead) : 0;
    reading_.reset();
    uint32_t paste = 0;
    if (key == 0) {
      Flush();
      if (!device_->PeekKey()) {
        IdleTurn();
        continue;
      }
      const std::optional<DeviceKey> taken = device_->TakeKey();
      ResetIdle();
      if (!taken) continue;
      if (!visible_) {
        // The key that wakes the screen is not delivered; nor is the rest of
        // a paste that wakes it.
        UnblankScreen();
        if (taken->paste != 0) DropPaste(taken->paste, true);
        continue;
      }
      if (Refused(*taken, use)) continue;
      key = Translate(*taken);
      if (key == 0) continue;
      NoteBatch(taken->arrival);
      paste = taken->paste;
    } else {
      // An arrival of 0 always starts a new batch.
      NoteBatch(0);
    }
    // last_key_ is set before the hook so the hook can read it; a hook that returns 0 swallows the
    // key.
    if (key >= kFirstFunctionKeyCode && function_key_hook_) {
      last_key_ = key;
      key = function_key_hook_(key);
      if (key == 0) continue;
    }
    last_paste_ = paste;
    last_key_ = key;
    return key;
  }
}

KeyCode Console::KeyWaiting(PasteUse use) {
  if (reading_) use = *reading_;
  if (pre_read_hook_) {
    const KeyCode key = pre_read_hook_(kPreReadForPeek);
    if (key != 0) return key;
  }
  Flush();
  for (;;) {
    const std::optional<DeviceKey> waiting = device_->PeekKey();
    if (!waiting) return 0;
    // Refused keys are taken and skipped; a key that translates to 0 is taken too and 0 is
    // returned, so the caller sees no key waiting.
    if (Refused(*waiting, use)) {
      device_->TakeKey();
      continue;
    }
    const KeyCode key = Translate(*waiting);
    if (key == 0) device_->TakeKey();
    return key;
  }
}

void Console::FlushKeys() {
  if (pre_read_hook_) pre_read_hook_(kPreReadForFlush);
  // A paste under way is dropped to its end: what is still to come of it
  // belongs to the keys discarded here.
  if (last_paste_ != 0) DropPaste(last_paste_, true);
  while (const std::optional<DeviceKey> key = device_->TakeKey()) {
    if (key->paste != 0) DropPaste(key->paste, true);
  }
}

void Console::DiscardPaste(bool last_key_too) {
  // Drops the rest of the current paste without a beep for what is refused later, and beeps for
  // the last key only when asked and it was not blank.
  if (last_paste_ == 0) return;
  DropPaste(last_paste_, false);
  if (last_key_too && !BlankPastedKey(last_key_)) {
    dropped_beeped_ = true;
    Beep();
  }
}

void Console::DropPaste(uint32_t paste, bool beeped) {
  // The same paste again only adds to the beeped flag; a new id replaces the dropped one.
  if (paste == dropped_paste_) {
    dropped_beeped_ = dropped_beeped_ || beeped;
    return;
  }
  dropped_paste_ = paste;
  dropped_beeped_ = beeped;
}

bool Console::Refused(const DeviceKey& key, PasteUse use) {
  if (key.paste == 0) return false;
  // A new paste is accepted under kTake and dropped from this key on under any other use; a paste
  // already dropped is always refused.
  if (key.paste != dropped_paste_) {
    if (use == PasteUse::kTake) return false;
    DropPaste(key.paste, false);
  }
  NoteBatch(key.arrival);
  // One beep per dropped paste, at its first key that is not blank.
  if (!dropped_beeped_ && !BlankPastedKey(Translate(key))) {
    dropped_beeped_ = true;
    Beep();
  }
  return true;
}

void Console::NoteBatch(uint32_t arrival) {
  ++keys_read_;
  // Keys with the same nonzero arrival form one batch.
  if (arrival == 0 || arrival != last_arrival_) ++key_batch_;
  last_arrival_ = arrival;
}

void Console::Beep() {
  if (!beep_enabled_) return;
  // A later key of the batch that already rang: the user hears one bell for
  // a burst of refused keys, however long.
  if (bell_rung_ && bell_batch_ == key_batch_ && bell_key_ != keys_read_) {
    return;
  }
  Flush();
  device_->Bell();
  bell_rung_ = true;
  bell_batch_ = key_batch_;
  bell_key_ = keys_read_;
}

void Console::Tone(int hertz, int hundredths) {
  if (!beep_enabled_) return;
  if (hertz >= 100 && hundredths >= 2) {
    Flush();
    device_->Bell();
  }
  // 50 hundredths gives 500 / 55 = 9 ticks, a 495 ms sleep; 5 hundredths gives 0 ticks and no
  // sleep.
  const int ticks = hundredths * 10 / kMsPerTick;
  if (ticks > 0) platform::CurrentClock().SleepMs(ticks * kMsPerTick);
}

Console& TheConsole() {
  if (g_console != nullptr) return *g_console;
  // Built on the first call without an installed console and kept for the life of the program.
  static VirtualDevice* device = new VirtualDevice();
  static Console* fallback = new Console(device);
  return *fallback;
}

void SetConsole(Console* console) { g_console = console; }

}  // namespace taldo::console
