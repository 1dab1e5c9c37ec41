#include "app/accept_turn.h"

#include "runtime/console/key_codes.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/display.h"
#include "runtime/screen/screen_def.h"

namespace taldo::app {

AcceptTurn NextAcceptTurn(int own_ctrl_enter_field) {
  core::PollKeyboardBreak();
  screen::KeyTrap();
  screen::KeyTrap(console::kKeyCtrlEsc);
  screen::KeyTrap(console::kKeyCtrlEnter);
  screen::Accept();
  const console::KeyCode key = screen::LastKey();
  if (key == console::kKeyCtrlEsc) return AcceptTurn::kLeave;
  if (key == console::kKeyCtrlEnter &&
      (own_ctrl_enter_field == 0 ||
       screen::FieldNum() != own_ctrl_enter_field)) {
    // Completes the field under the cursor as Enter would: on a menu the item
    // under the bar is chosen by the next ACCEPT.
    screen::TakeFields();
    screen::GoField(screen::kFieldThis);
    screen::GoField();
    return AcceptTurn::kAgain;
  }
  return AcceptTurn::kFieldDone;
}

}  // namespace taldo::app
