/*
 * Runs HandlePauseField on a full screen whose pause field shows a constant prompt in blinking
 * yellow over text already on the screen. The handler shows the prompt, waits for one key, puts
 * back the cells it covered, and returns 2 to go on or 0 to go back. A blank prompt, finish_all
 * and pasted text each change how the wait behaves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/screen_def.h"
#include "tests/screen/screen_test_support.h"

namespace taldo::screen {
namespace {

using console::KeyCode;

constexpr uint8_t kPromptColour = 0x9E;  // blinking yellow on blue
constexpr int kRow = 20;
constexpr int kColumn = 25;

class PauseFieldTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    console_.SetBlankDelayTicks(0);
    device_.SetIdleLimitMs(1000);
  }

  void Open(std::string prompt) {
    // The prompt descriptor points into prompt_'s buffer, so the string must stay unchanged while
    // the screen is open.
    prompt_ = std::move(prompt);
    ScreenBuilder b = ScreenBuilder::FullScreen(0x17);
    b.Text(kRow, kColumn, "underneath the prompt");
    b.Pause(kRow, kColumn, kPromptColour)
        .Prompt(
            core::Descriptor::String(reinterpret_cast<uint8_t*>(prompt_.data()),
                                     static_cast<int>(prompt_.size()))
                .AsConstant());
    def_ = b.Build();
    OpenScreen(def_);
    screen_ = CurrentScreenContext();
    ASSERT_NE(screen_, nullptr);
    field_ = screen_->field(1);
  }

  int Run() { return HandlePauseField(*screen_, *field_); }

  std::string prompt_;
  ScreenDef def_;
  ScreenContext* screen_ = nullptr;
  Field* field_ = nullptr;
};

TEST_F(PauseFieldTest, PromptIsShownOverASavedAreaUntilAKey) {
  Open("Press ENTER to continue...");
  std::vector<console::Cell> before = Snapshot();
  std::string shown;
  uint8_t attr = 0;
  // The look taken while the key is awaited shows the prompt in its colour. After the key the
  // cells match the snapshot from before the run, and the key is kept as the last key.
  device_.SetExhaustedHandler([&] {
    shown = Text(kRow, kColumn, 26);
    attr = Attr(kRow, kColumn);
    device_.PushCode('x');
  });
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(shown, "Press ENTER to continue...");
  EXPECT_EQ(attr, kPromptColour);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(LastKey(), 'x');
  EXPECT_TRUE(Changed());
}

TEST_F(PauseFieldTest, EscAndUpLeaveBackwards) {
  for (KeyCode key : {console::kKeyEsc, console::kKeyUp}) {
    // Each key gets a fresh engine, so the second Open starts from nothing. Changed is set first
    // to show that leaving backwards clears it.
    ResetScreenEngineForTest();
    Open("Press ENTER to continue...");
    SetChanged(true);
    Keys({key});
    EXPECT_EQ(Run(), 0) << key;
    EXPECT_FALSE(Changed()) << key;
  }
}

TEST_F(PauseFieldTest, BlankPromptIsAPlainWait) {
  // A prompt of one space draws nothing: the screen during the wait equals the screen before it.
  Open(" ");
  std::vector<console::Cell> before = Snapshot();
  std::vector<console::Cell> during;
  device_.SetExhaustedHandler([&] {
    during = Snapshot();
    device_.PushCode(console::kKeyEnter);
  });
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(during, before);
}

TEST_F(PauseFieldTest, FinishAllShowsNothingAndContinues) {
  Open("Press ENTER to continue...");
  screen_->finish_all = true;
  std::vector<console::Cell> before = Snapshot();
  // With finish_all the handler returns 2 without waiting and leaves the screen untouched.
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(PauseFieldTest, PasteDoesNotAnswerThePrompt) {
  Open("Press ENTER to continue...");
  // The pasted line break is dropped without a bell, and only the typed 'x' ends the wait.
  device_.PushPaste("\r\n");
  Keys({'x'});
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(LastKey(), 'x');
  EXPECT_EQ(device_.bells(), 0);  // nothing but a line break was lost
}

}  // namespace
}  // namespace taldo::screen
