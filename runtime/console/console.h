// The console: the 25 x 80 screen of cells, the cursor and the keyboard, over
// a device that shows the cells and delivers keystrokes.
//
// There is one current console for the whole program (TheConsole()); the
// start-up installs the terminal console, tests install a console over a
// virtual device.  All positions are counted from 1.  Nothing here fails:
// positions off the screen are cut or ignored, keys that translate to 0 are
// swallowed.
#ifndef TALDO_RUNTIME_CONSOLE_CONSOLE_H_
#define TALDO_RUNTIME_CONSOLE_CONSOLE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "runtime/console/console_device.h"
#include "runtime/console/key_codes.h"
#include "runtime/console/screen_buffer.h"

namespace taldo::console {

enum class CursorShape {
  kNormal,     // underline
  kBlock,      // overwrite in a numeric field
  kHalfBlock,  // insert mode
  kHidden,
};

// Clock ticks (18.2 a second) in one minute of blank delay, and the most
// ticks a delay may have (fixed).
inline constexpr uint32_t kTicksPerBlankMinute = 1092;
inline constexpr uint32_t kMaxBlankDelayTicks = 0xFFF0;
inline constexpr uint32_t kDefaultBlankDelayTicks = 10 * kTicksPerBlankMinute;

// How a key reader takes the keys of a paste.
enum class PasteUse {
  // A paste is not keys: it is dropped whole, with one beep when it held
  // more than blanks and line breaks.  Readers that act on single keys
  // (menus, prompts, questions) read this way, so that no pasted letter
  // picks a choice and no pasted line break acts as Enter.
  kRefuse,
  // Pasted keys are delivered; last_key_pasted() tells them from typed
  // ones.  Only an editor that types them as text reads this way.
  kTake,
};

// Arguments the pre-read hook is called with.
inline constexpr int kPreReadForRead = 0;
inline constexpr int kPreReadForPeek = 1;
inline constexpr int kPreReadForFlush = 2;

class Console {
 public:
  // `device` is not owned and must outlive the console.
  explicit Console(ConsoleDevice* device);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- configuration (start-up) ---
  void SetMonoMapping(bool on);
  bool mono_mapping() const { return screen_.mono_mapping(); }
  // A monochrome adapter: cursor shapes use its scan lines and saved areas
  // are marked as saved on it.
  void SetMonochromeAdapter(bool on) { monochrome_adapter_ = on; }
  // Blank delay in minutes: 0 never blanks; more than 60 minutes gives the
  // longest delay.
  void SetBlankDelayMinutes(int minutes);
  void SetBlankDelayTicks(uint32_t ticks) { blank_delay_ticks_ = ticks; }
  uint32_t blank_delay_ticks() const { return blank_delay_ticks_; }
  void SetBeepEnabled(bool on) { beep_enabled_ = on; }
  bool beep_enabled() const { return beep_enabled_; }
  // The enhanced keyboard services are kept as a setting; every device
  // here delivers the enhanced keys.
  void SetEnhancedKeyboard(bool on) { enhanced_keyboard_ = on; }
  bool enhanced_keyboard() const { return enhanced_keyboard_; }

  // Takes the device over (the console is then under the program's control)
  // and gives it back.
  void Start();
  void Stop();
  bool under_control() const { return under_control_; }

  // --- cells ---
  // Writes up to `length` cells of `text` at (row, column), cut at column
  // 80.  Options (screen_buffer.h kRun*): 0x0001 give every cell
  // `attribute`; 0x0002 reverse; 0x0004 bright; 0x0008 blink; 0x0010 a NUL
  // leaves its cell alone; 0x0080 the text is (character, attribute) pairs,
  // at most 100; 0x0100 a NUL ends the text and blanks fill the rest;
  // 0x0200 a NUL ends the text and the character before it fills the rest;
  // 0x0400 without 0x0001, keep the background and take the foreground,
  // bright and blink of `attribute`.  Otherwise a NUL keeps the character
  // and applies the attribute.
  void WriteRun(uint16_t options, uint8_t attribute, int length, int column,
                int row, std::span<const uint8_t> text);
  std::vector<uint8_t> SaveArea(int row, int column, int height, int width);
  // A damaged (too short) saved area is ignored.
  void RestoreArea(std::span<const uint8_t> saved);
  void ClearWindow(uint8_t attribute, int width, int height, int column,
                   int row);
  uint8_t ReadAttribute(int row, int column) const {
    return screen_.ReadAttribute(row, column);
  }
  int AreaIsBlank(int row, int column, int length) const {
    return screen_.AreaIsBlank(row, column, length);
  }
  // Overscan colour (low 4 bits); ignored under mono mapping or for 0xFF+.
  void SetBorder(int colour);
  uint8_t border() const { return border_; }
  uint8_t MonoAttribute(uint8_t attribute) const;
  const ScreenBuffer& screen() const { return screen_; }

  // --- cursor ---
  void SetCursor(int row, int column);
  void SetCursorShape(CursorShape shape);
  // The raw shape word (start line << 8 | end line), as saved areas keep it.
  void SetCursorShapeWord(uint16_t shape);
  uint16_t cursor_shape_word() const { return cursor_shape_; }
  CursorShape cursor_shape() const;
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  bool insert_mode() const { return insert_mode_; }
  void SetInsertMode(bool on) { insert_mode_ = on; }

  // --- display ---
  void BlankScreen();
  void UnblankScreen();
  bool screen_visible() const { return visible_; }
  // Shows every change made since the last call.  Key reads do this
  // themselves; long work without key reads may call it.
  void Flush();

  // --- keyboard ---
  // Waits for the next key (idle blanking, hooks) and returns its code.  A
  // paste that wakes a blanked screen is dropped whole, as the single key
  // that wakes it is.
  KeyCode ReadKey(PasteUse paste = PasteUse::kRefuse);
  // The code of the key waiting, 0 when none; a waiting key that translates
  // to 0 is removed, and so is a paste `paste` refuses.  Called from the
  // pre-read hook of a key read, it sees the keys as that read does.
  KeyCode KeyWaiting(PasteUse paste = PasteUse::kRefuse);
  // Discards every key waiting; a paste under way is dropped to its end.
  void FlushKeys();
  KeyCode last_key() const { return last_key_; }
  void SetLastKey(KeyCode key) { last_key_ = key; }
  // Whether the last key read came from a paste.
  bool last_key_pasted() const { return last_paste_ != 0; }
  // Drops the rest of the paste the last key read came from: its keys
  // waiting and those still to come.  One beep sounds when what is dropped
  // holds more than blanks, line breaks and tabs; `last_key_too` counts the
  // last key as dropped as well (it found no room).  Nothing happens when
  // the last key was typed.
  void DiscardPaste(bool last_key_too);

  // Hooks (empty: none).  The pre-read hook gets kPreRead*; a non-zero
  // result is taken as the key.  The idle hook runs on every idle turn of a
  // key wait.  The function-key hook gets every key code from F1 (0x0801)
  // up and returns the code to deliver, 0 to swallow the key.
  void SetPreReadHook(std::function<KeyCode(int)> hook) {
    pre_read_hook_ = std::move(hook);
  }
  void SetIdleHook(std::function<void()> hook) { idle_hook_ = std::move(hook); }
  void SetFunctionKeyHook(std::function<KeyCode(KeyCode)> hook) {
    function_key_hook_ = std::move(hook);
  }

  // --- sound ---
  // The standard beep, unless the beep is switched off: the terminal's bell
  // stands for the PC's tone of 150 Hz.  It never waits for the tone's 16
  // hundredths of a second: the bell is rung and the program goes on.  Keys
  // that reached the program together (one paste, keys typed ahead that
  // arrived in one read) ring the bell once between them, however many of
  // them are refused.
  void Beep();
  // A tone of `hertz` for `hundredths` of a second: the bell sounds for
  // audible tones (100 Hz and up, at least 2 hundredths long) when sound is
  // on; the time passes in any case.
  void Tone(int hertz, int hundredths);

 private:
  KeyCode Translate(const DeviceKey& key) const;
  void ResetIdle();
  void IdleTurn();
  // Counts a key read into its batch (see Beep).
  void NoteBatch(uint32_t arrival);
  // Starts dropping the paste `paste`; `beeped` when it is to stay silent.
  void DropPaste(uint32_t paste, bool beeped);
  // Whether `key` belongs to the paste being dropped or to one that `use`
  // refuses (which is then dropped); a dropped key may spend the paste's
  // beep.
  bool Refused(const DeviceKey& key, PasteUse use);

  ConsoleDevice* device_;
  ScreenBuffer screen_;
  bool monochrome_adapter_ = false;
  bool under_control_ = false;
  bool visible_ = true;
  bool beep_enabled_ = true;
  bool enhanced_keyboard_ = false;
  bool insert_mode_ = false;
  uint32_t blank_delay_ticks_ = kDefaultBlankDelayTicks;
  uint64_t idle_start_ = 0;
  uint8_t border_ = 0;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  uint16_t cursor_shape_;
  KeyCode last_key_ = 0;
  uint32_t last_paste_ = 0;     // the paste of the last key read, 0 typed
  uint32_t dropped_paste_ = 0;  // the paste being dropped, 0 none
  bool dropped_beeped_ = false;
  std::optional<PasteUse> reading_;  // a key read is under way
  // Beeps: the batch of the last key read (keys typed one by one each make
  // their own), the batch and key that last rang the bell.
  uint32_t last_arrival_ = 0;
  uint64_t key_batch_ = 0;
  uint64_t keys_read_ = 0;
  bool bell_rung_ = false;
  uint64_t bell_batch_ = 0;
  uint64_t bell_key_ = 0;
  uint64_t shown_generation_ = ~uint64_t{0};
  bool cursor_dirty_ = true;
  std::function<KeyCode(int)> pre_read_hook_;
  std::function<void()> idle_hook_;
  std::function<KeyCode(KeyCode)> function_key_hook_;
};

// The current console.  Before one is installed this is a console over a
// virtual device without keys.
Console& TheConsole();
// Installs `console` (not owned); nullptr puts the built-in one back.
void SetConsole(Console* console);

}  // namespace taldo::console

#endif  // TALDO_RUNTIME_CONSOLE_CONSOLE_H_
