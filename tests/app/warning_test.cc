// WARNING, the printer notice, on the virtual console.
#include "app/warning.h"

#include <gtest/gtest.h>

#include <string_view>

#include "app/globals.h"
#include "app/menus.h"
#include "runtime/console/key_codes.h"
#include "runtime/screen/open_screen.h"
#include "tests/app/procedure_script.h"

namespace taldo::app {
namespace {

using console::KeyCode;

// Every test starts with UPDATE_REQUEST set to kRequestChange, so a test can tell whether WARNING
// cleared it.
class WarningTest : public ProcedureScriptTest {
 protected:
  void SetUp() override {
    ProcedureScriptTest::SetUp();
    Globals().UPDATE_REQUEST.Set(kRequestChange);
  }
  // True when WARNING returned with the whole script used.
  bool Run() { return ProcedureScriptTest::Run(ProcedureIndex::WARNING); }
};

constexpr std::string_view kPrompt = "Press ENTER to continue...";

TEST_F(WarningTest, ShowsTheNoticeAndItsBlinkingPrompt) {
  // The probe sits ahead of Enter in the script, so its checks see the open window while WARNING
  // is still waiting for a key.
  Probe([this] {
    const screen::ScreenContext* s = screen::CurrentScreenContext();
    ASSERT_NE(s, nullptr);
    // The notice uses a window 14 rows high and 50 columns wide.
    EXPECT_EQ(s->height, 14);
    EXPECT_EQ(s->width, 50);
    EXPECT_EQ(WindowText(3, 19, 15), "Action Schedule");
    EXPECT_EQ(WindowText(6, 7, 39), "You are about to print a report. Before");
    EXPECT_EQ(WindowText(7, 5, 43),
              "continuing, be sure your printer is on, and");
    EXPECT_EQ(WindowText(8, 15, 22), "there is paper loaded.");
    EXPECT_EQ(WindowAttr(3, 19), kWindowColour);
    EXPECT_EQ(WindowAttr(1, 1), kFrameColour);
    EXPECT_EQ(WindowText(11, 13, static_cast<int>(kPrompt.size())), kPrompt);
    // Every prompt character carries 0x9E, not only the first.
    for (int i = 0; i < static_cast<int>(kPrompt.size()); ++i) {
      EXPECT_EQ(WindowAttr(11, 13 + i), 0x9E) << i;
    }
  });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  EXPECT_EQ(screen::OpenScreenCount(), 0);
}

TEST_F(WarningTest, OtherKeysBeepAndKeepThePrompt) {
  Keys({'x'});
  Probe([this] {
    // One bell so far, for the refused 'x', and the prompt is unchanged.
    EXPECT_EQ(device_.bells(), 1);
    EXPECT_EQ(WindowText(11, 13, static_cast<int>(kPrompt.size())), kPrompt);
    EXPECT_EQ(WindowAttr(11, 13), 0x9E);
  });
  Keys({console::kKeyF1, console::kKeyDown});
  // F1 and Down are refused too, one bell each, making three.
  Probe([this] { EXPECT_EQ(device_.bells(), 3); });
  Keys({console::kKeyEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(UpdateRequest(), kRequestNone);
}

TEST_F(WarningTest, LeavingWithoutEnterKeepsUpdateRequest) {
  // Esc and Ctrl+Esc both leave WARNING with the request still kRequestChange; each pass calls
  // SetUp and TearDown so it starts from a fresh script.
  for (KeyCode key : {console::kKeyEsc, console::kKeyCtrlEsc}) {
    SCOPED_TRACE(key);
    SetUp();
    Keys({key});
    EXPECT_TRUE(Run());
    EXPECT_EQ(UpdateRequest(), kRequestChange);
    EXPECT_EQ(screen::OpenScreenCount(), 0);
    TearDown();
  }
}

TEST_F(WarningTest, CtrlEnterActsAsEnter) {
  Keys({console::kKeyCtrlEnter});
  EXPECT_TRUE(Run());
  EXPECT_EQ(UpdateRequest(), kRequestNone);
  // Ctrl+Enter is accepted like Enter, so it rings no bell.
  EXPECT_EQ(device_.bells(), 0);
}

}  // namespace
}  // namespace taldo::app
