/*
 * Tests the console layer over a scripted virtual device: key reading with translation, swallowed
 * keys and hooks, screen blanking after an idle delay, beeps and tones, paste handling, cursor
 * shapes, saved areas, border and mono attributes, and the global console slot. Each fixture owns
 * a fake clock installed as the platform clock, a VirtualDevice that supplies keys and counts
 * bells and presents, and a Console started on that device. A read that finds the key script empty
 * ends the program, so tests that need idle time set an idle limit and an exhausted handler that
 * pushes the next key.
 */
#include "runtime/console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console/key_translation.h"
#include "runtime/console/virtual_device.h"
#include "runtime/platform/clock.h"

namespace taldo::console {
namespace {

// Views the string's characters as bytes without copying, so the string must outlive the span.
std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()),
                                  s.size());
}

class ConsoleTest : public ::testing::Test {
 protected:
  // The fake clock is installed before Start, and the destructor uninstalls it so the global never
  // points at a destroyed clock.
  ConsoleTest() : console_(&device_) {
    platform::SetClock(&clock_);
    console_.Start();
  }
  ~ConsoleTest() override { platform::SetClock(nullptr); }

  // Declared before console_, so the clock and device are built before the console that takes
  // &device_ and destroyed after it.
  platform::FakeClock clock_;
  VirtualDevice device_;
  Console console_;
};

TEST_F(ConsoleTest, ReadKeyTranslatesAndRemembersTheLastKey) {
  device_.PushKey(0x011B, kShiftLeft);
  device_.PushKey(PcKey::kEnter, kModCtrl);
  device_.PushText("a");
  EXPECT_EQ(console_.ReadKey(), kKeyShiftEsc);
  EXPECT_EQ(console_.ReadKey(), kKeyCtrlEnter);
  EXPECT_EQ(console_.ReadKey(), 'a');
  EXPECT_EQ(console_.last_key(), 'a');
}

TEST_F(ConsoleTest, SwallowedKeysAreSkipped) {
  device_.PushKey(0x0E08, kShiftCtrl);  // Ctrl held with the Backspace word
  device_.PushKey(0x0E7F, kShiftCtrl);
  // A single read covers both words: one is swallowed inside the read, and the read returns
  // kKeyCtrlBackspace.
  EXPECT_EQ(console_.ReadKey(), kKeyCtrlBackspace);
}

TEST_F(ConsoleTest, ScreenBlanksAfterTheDelayAndTheWakingKeyIsSwallowed) {
  // With a one-minute delay and 90 seconds of idle time the screen blanks before the handler runs;
  // the handler pushes "xy", 'x' wakes the screen and is swallowed, so the read returns 'y'.
  console_.SetBlankDelayMinutes(1);
  bool blanked_when_idle = false;
  device_.SetIdleLimitMs(90 * 1000);
  device_.SetExhaustedHandler([&] {
    blanked_when_idle = !console_.screen_visible() && !device_.shown_visible();
    device_.PushText("xy");
  });
  EXPECT_EQ(console_.ReadKey(), 'y');
  EXPECT_TRUE(blanked_when_idle);
  EXPECT_TRUE(console_.screen_visible());
  EXPECT_TRUE(device_.shown_visible());
}

TEST_F(ConsoleTest, ScreenStaysOnBeforeTheDelay) {
  console_.SetBlankDelayMinutes(1);
  // 50 seconds is under the one-minute delay, so no blanking happens.
  device_.SetIdleLimitMs(50 * 1000);
  device_.SetExhaustedHandler([&] { device_.PushText("x"); });
  EXPECT_EQ(console_.ReadKey(), 'x');
  EXPECT_TRUE(console_.screen_visible());
}

TEST_F(ConsoleTest, NoBlankingWithoutDelayOrControl) {
  // Two passes: a zero delay while under control, then a one-minute delay after Stop; neither
  // blanks in 20 idle minutes.
  for (const bool control : {true, false}) {
    console_.SetBlankDelayMinutes(control ? 0 : 1);
    if (!control) console_.Stop();
    device_.SetIdleLimitMs(20 * 60 * 1000);
    bool visible = false;
    device_.SetExhaustedHandler([&] {
      visible = console_.screen_visible();
      device_.PushText("x");
    });
    EXPECT_EQ(console_.ReadKey(), 'x');
    EXPECT_TRUE(visible) << (control ? "no delay" : "not under control");
  }
}

TEST_F(ConsoleTest, BlankDelayMinutesBecomeTicks) {
  const struct {
    int minutes;
    uint32_t ticks;
  } cases[] = {{0, 0}, {1, 1092}, {10, 10920}, {60, 65520}, {61, 0xFFF0}};
  for (const auto& c : cases) {
    console_.SetBlankDelayMinutes(c.minutes);
    EXPECT_EQ(console_.blank_delay_ticks(), c.ticks) << c.minutes;
  }
}

TEST_F(ConsoleTest, HooksTakePartInTheKeyLoop) {
  std::vector<int> pre_read_calls;
  int idle_calls = 0;
  // The first call injects kKeyF1 with no device input; later calls return 0, meaning no key.
  console_.SetPreReadHook([&](int why) -> KeyCode {
    pre_read_calls.push_back(why);
    return pre_read_calls.size() == 1 ? kKeyF1 : 0;
  });
  console_.SetIdleHook([&] { ++idle_calls; });
  // Returning 0 swallows a key and the read goes on to the next one; any other value replaces the
  // key.
  console_.SetFunctionKeyHook([&](KeyCode key) -> KeyCode {
    EXPECT_EQ(console_.last_key(), key);
    if (key == kKeyF1) return 0x0802;     // F1 becomes F2
    if (key == FunctionKey(3)) return 0;  // F3 is swallowed
    return key;
  });
  // The injected F1 is passed through the function key hook and comes back as 0x0802.
  EXPECT_EQ(console_.ReadKey(), 0x0802);
  device_.PushKey(PcKey::kF3);
  device_.PushKey(PcKey::kF4);
  // F3 is swallowed by the hook, so this same read continues on to F4.
  EXPECT_EQ(console_.ReadKey(), FunctionKey(4));
  // 200 idle milliseconds give the idle hook a chance to run before the handler supplies 'k'.
  device_.SetIdleLimitMs(200);
  device_.SetExhaustedHandler([&] { device_.PushText("k"); });
  EXPECT_EQ(console_.ReadKey(), 'k');
  EXPECT_GT(idle_calls, 0);
  EXPECT_EQ(pre_read_calls.front(), kPreReadForRead);
}

TEST_F(ConsoleTest, KeyWaitingPeeksAndDropsSwallowedKeys) {
  EXPECT_EQ(console_.KeyWaiting(), 0);
  device_.PushKey(0x4C00);  // keypad 5 without Num Lock: swallowed
  device_.PushText("q");
  // The first peek drops the swallowed keypad key and reports 0; later peeks see 'q' but leave it
  // in the buffer.
  EXPECT_EQ(console_.KeyWaiting(), 0);
  EXPECT_EQ(console_.KeyWaiting(), 'q');
  EXPECT_EQ(console_.KeyWaiting(), 'q');
  EXPECT_EQ(device_.keys_pending(), 1u);
}

TEST_F(ConsoleTest, FlushKeysEmptiesTheBufferAfterTellingTheHook) {
  int flush_calls = 0;
  console_.SetPreReadHook([&](int why) -> KeyCode {
    if (why == kPreReadForFlush) ++flush_calls;
    return 0;
  });
  device_.PushText("abc");
  // The hook is told once with kPreReadForFlush, then all three pending keys are gone.
  console_.FlushKeys();
  EXPECT_EQ(flush_calls, 1);
  EXPECT_EQ(device_.keys_pending(), 0u);
}

TEST_F(ConsoleTest, BeepHonoursTheSwitchAndNeverWaits) {
  const uint64_t start = clock_.Ticks();
  console_.Beep();
  EXPECT_EQ(device_.bells(), 1);
  EXPECT_EQ(clock_.Ticks(), start);  // the program goes on at once
  console_.SetBeepEnabled(false);
  device_.PushText("x");
  console_.ReadKey();
  console_.Beep();
  EXPECT_EQ(device_.bells(), 1);
  console_.SetBeepEnabled(true);
  // The tone statement keeps its length.
  console_.Tone(150, 16);
  EXPECT_EQ(device_.bells(), 2);
  EXPECT_EQ(clock_.Ticks() - start, 2u);  // 16 hundredths: two ticks
  console_.Tone(100, 1);                  // a click: too short to ring the bell
  console_.Tone(50, 20);                  // below 100 Hz: only waits
  EXPECT_EQ(device_.bells(), 2);
}

TEST_F(ConsoleTest, KeysThatArriveTogetherRingTheBellOnce) {
  // Every key refused: keys typed one by one ring each; a burst (typed
  // ahead, or a paste taken as keys) rings once for all of its keys.
  device_.PushText("ab");
  device_.PushBurst(std::string(300, 'c'));
  device_.PushText("d");
  // 303 reads cover 'a', 'b', the 300-key burst and 'd'.
  for (int i = 0; i < 303; ++i) {
    console_.ReadKey(PasteUse::kTake);
    console_.Beep();
  }
  EXPECT_EQ(device_.bells(), 4);  // a, b, the burst, d
  // A paste taken as keys counts as one arrival: three keys, one more bell, five in all.
  device_.PushPaste("123");
  for (int i = 0; i < 3; ++i) {
    console_.ReadKey(PasteUse::kTake);
    console_.Beep();
  }
  EXPECT_EQ(device_.bells(), 5);
}

TEST_F(ConsoleTest, ReadersThatRefusePastesDropThemWhole) {
  const struct {
    const char* paste;
    int bells;  // one when text is lost, none for blanks only
  } cases[] = {
      {"ab\r\ncd", 1},
      {" \r\n\t", 0},
  };
  // Readers that do not take pastes skip past the paste to the typed key, for KeyWaiting and
  // ReadKey alike; each dropped paste with text rings once, so two pastes give 2 × bells.
  for (const auto& c : cases) {
    const int bells = device_.bells();
    device_.PushPaste(c.paste);
    device_.PushText("x");
    EXPECT_EQ(console_.KeyWaiting(), 'x') << c.paste;
    EXPECT_EQ(console_.ReadKey(), 'x') << c.paste;
    EXPECT_FALSE(console_.last_key_pasted());
    EXPECT_EQ(device_.bells() - bells, c.bells) << c.paste;
    device_.PushPaste(c.paste);
    device_.PushText("y");
    EXPECT_EQ(console_.ReadKey(), 'y') << c.paste;
    EXPECT_EQ(device_.bells() - bells, 2 * c.bells) << c.paste;
  }
}

TEST_F(ConsoleTest, TakenPasteIsMarkedAndItsRestCanBeDropped) {
  const struct {
    const char* paste;
    bool last_key_too;
    int bells;
  } cases[] = {
      {"abc", false, 1},     // "bc" is lost
      {"ab\r\n", false, 0},  // only a line break is lost
      {"a", true, 1},        // the last key itself found no room
      {"a\r", false, 0},
  };
  for (const auto& c : cases) {
    const int bells = device_.bells();
    device_.PushPaste(c.paste);
    device_.PushText("z");
    EXPECT_EQ(console_.KeyWaiting(PasteUse::kTake), 'a');
    EXPECT_EQ(console_.ReadKey(PasteUse::kTake), 'a');
    EXPECT_TRUE(console_.last_key_pasted());
    // Only pastes whose second character is 'b' have it read before the rest is dropped.
    if (c.paste[1] == 'b') {
      EXPECT_EQ(console_.ReadKey(PasteUse::kTake), 'b');
    }
    // Drops what is left of the paste, and with true also counts the last key read as lost; the
    // typed 'z' behind it survives.
    console_.DiscardPaste(c.last_key_too);
    EXPECT_EQ(console_.ReadKey(PasteUse::kTake), 'z') << c.paste;
    EXPECT_FALSE(console_.last_key_pasted());
    EXPECT_EQ(device_.bells() - bells, c.bells) << c.paste;
  }
  // A typed key has no paste to drop.
  device_.PushText("yz");
  EXPECT_EQ(console_.ReadKey(PasteUse::kTake), 'y');
  console_.DiscardPaste(true);
  EXPECT_EQ(console_.ReadKey(PasteUse::kTake), 'z');
}

TEST_F(ConsoleTest, PasteThatWakesTheScreenIsDroppedSilently) {
  // The paste that arrives while the screen is blank is dropped without a bell; the typed 'x' is
  // returned and the screen is shown again.
  console_.BlankScreen();
  device_.PushPaste("abc");
  device_.PushText("x");
  EXPECT_EQ(console_.ReadKey(PasteUse::kTake), 'x');
  EXPECT_TRUE(console_.screen_visible());
  EXPECT_EQ(device_.bells(), 0);
}

TEST_F(ConsoleTest, PeekFromThePreReadHookSeesKeysAsTheReadDoes) {
  KeyCode seen = 0;
  console_.SetPreReadHook([&](int why) -> KeyCode {
    // The peek runs inside the read's hook and sees the pasted 'a' that the taking read returns.
    if (why == kPreReadForRead && seen == 0) seen = console_.KeyWaiting();
    return 0;
  });
  device_.PushPaste("a");
  device_.PushText("z");
  EXPECT_EQ(console_.ReadKey(PasteUse::kTake), 'a');
  EXPECT_EQ(seen, 'a');
  EXPECT_TRUE(console_.last_key_pasted());
  console_.SetPreReadHook(nullptr);
}

TEST_F(ConsoleTest, CursorShapesHaveTheirScanLines) {
  const struct {
    CursorShape shape;
    uint16_t colour, mono;
  } cases[] = {{CursorShape::kNormal, 0x0607, 0x0B0D},
               {CursorShape::kBlock, 0x0107, 0x020B},
               {CursorShape::kHalfBlock, 0x0407, 0x050D},
               {CursorShape::kHidden, 0x2F00, 0x2F00}};
  for (const auto& c : cases) {
    // The adapter is set before each SetCursorShape, since the word is taken when the shape is
    // set.
    console_.SetMonochromeAdapter(false);
    console_.SetCursorShape(c.shape);
    EXPECT_EQ(console_.cursor_shape_word(), c.colour);
    EXPECT_EQ(console_.cursor_shape(), c.shape);
    console_.SetMonochromeAdapter(true);
    console_.SetCursorShape(c.shape);
    EXPECT_EQ(console_.cursor_shape_word(), c.mono);
    EXPECT_EQ(console_.cursor_shape(), c.shape);
  }
}

TEST_F(ConsoleTest, RestoreAreaPutsTheCursorBack) {
  console_.SetCursor(12, 40);
  console_.SetCursorShape(CursorShape::kHalfBlock);
  // The saved bytes hold the cursor zero-based, column first: column 40 is stored as 39 and row 12
  // as 11.
  const std::vector<uint8_t> saved = console_.SaveArea(10, 10, 5, 5);
  EXPECT_EQ(saved[kSavedCursorOffset], 39);
  EXPECT_EQ(saved[kSavedCursorOffset + 1], 11);
  console_.SetCursor(1, 1);
  console_.SetCursorShape(CursorShape::kHidden);
  // Restoring brings back both the cursor position and its shape.
  console_.RestoreArea(saved);
  EXPECT_EQ(console_.cursor_row(), 12);
  EXPECT_EQ(console_.cursor_column(), 40);
  EXPECT_EQ(console_.cursor_shape(), CursorShape::kHalfBlock);
}

TEST_F(ConsoleTest, BorderIsIgnoredUnderMonoMapping) {
  console_.SetBorder(0x12);
  EXPECT_EQ(console_.border(), 0x02);
  console_.SetBorder(0xFF);
  EXPECT_EQ(console_.border(), 0x02);
  // Once mono mapping is on, SetBorder leaves the border at 0x02, and MonoAttribute maps 0x1F to
  // 0x0F.
  console_.SetMonoMapping(true);
  console_.SetBorder(0x05);
  EXPECT_EQ(console_.border(), 0x02);
  EXPECT_EQ(console_.MonoAttribute(0x1F), 0x0F);
}

TEST_F(ConsoleTest, KeyReadsShowTheScreenFirst) {
  console_.WriteRun(kRunSetAttribute, 0x1E, 0, 1, 1, Bytes("Hi"));
  device_.PushText("z");
  // The read presents the changed screen before waiting, so cell 0 shows 'H' with attribute 0x1E.
  console_.ReadKey();
  EXPECT_EQ(device_.shown_cells()[0], (Cell{'H', 0x1E}));
  const int presents = device_.presents();
  device_.PushText("z");
  console_.ReadKey();
  EXPECT_EQ(device_.presents(), presents);  // nothing changed, nothing shown
}

// Without an exhausted handler, reading from an empty script ends the program with this message.
TEST(VirtualDeviceDeathTest, ExhaustedScriptStopsTheProgram) {
  EXPECT_DEATH(
      {
        VirtualDevice device;
        Console console(&device);
        console.ReadKey();
      },
      "key script is exhausted");
}

TEST(ConsoleGlobalTest, TheConsoleIsTheInstalledOne) {
  VirtualDevice device;
  Console console(&device);
  // Before any console is installed, TheConsole returns a fallback, and SetConsole(nullptr) brings
  // that same fallback back.
  Console& fallback = TheConsole();
  SetConsole(&console);
  EXPECT_EQ(&TheConsole(), &console);
  SetConsole(nullptr);
  EXPECT_EQ(&TheConsole(), &fallback);
}

}  // namespace
}  // namespace taldo::console
