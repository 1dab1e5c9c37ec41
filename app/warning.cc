#include "app/warning.h"

#include "app/accept_turn.h"
#include "app/globals.h"
#include "app/menus.h"
#include "app/procedure_table.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/display.h"
#include "runtime/screen/open_screen.h"

namespace taldo::app {
namespace {

constexpr int kWarningHeight = 14;
constexpr int kWarningWidth = 50;

// The pause field's prompt, a constant of the module.
constexpr char kPrompt[] = "Press ENTER to continue...";

// Read-only: the constant is never written through it.
core::Descriptor PromptConstant() {
  auto* bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(kPrompt));
  return core::Descriptor::String(bytes, sizeof kPrompt - 1).AsConstant();
}

screen::ScreenDef BuildWarningScreen() {
  using screen::ScreenBuilder;
  ScreenBuilder b =
      ScreenBuilder::Window(kWarningHeight, kWarningWidth, kWindowColour);
  b.Box(kFrameColour);
  b.Text(3, 19, "Action Schedule");
  b.Text(6, 7, "You are about to print a report. Before");
  b.Text(7, 5, "continuing, be sure your printer is on, and");
  b.Text(8, 15, "there is paper loaded.");
  b.Entry(8, 37);
  b.Pause(11, 13, kPauseColour).Prompt(PromptConstant());
  b.Entry(11, 39);
  return b.Build();
}

}  // namespace

const screen::ScreenDef& WarningScreen() {
  static const screen::ScreenDef* def =
      new screen::ScreenDef(BuildWarningScreen());
  return *def;
}

void WARNING() {
  screen::OpenScreen(WarningScreen());
  screen::CursorAt();
  screen::ShowFields();
  for (;;) {
    const AcceptTurn turn = NextAcceptTurn();
    if (turn == AcceptTurn::kLeave) return;
    if (turn == AcceptTurn::kAgain) continue;
    const console::KeyCode key = screen::LastKey();
    switch (screen::FieldNum()) {
      case kWarningFieldBack:
        if (key == console::kKeyEsc) return;
        break;
      case kWarningFieldPause:
        // Only Enter (or a completion without a key) goes on.
        if (key != console::kKeyEnter && key != console::kKeyCtrlEnter &&
            key != 0) {
          console::beep();
          screen::GoField(kWarningFieldPause);
        }
        break;
      case kWarningFieldDone:
        Globals().UPDATE_REQUEST.Set(kRequestNone);
        return;
      default:
        break;
    }
  }
}

}  // namespace taldo::app
