#include "app/printer_notice.h"

#include <cstdint>

#include "app/accept_turn.h"
#include "app/globals.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/display.h"
#include "runtime/screen/open_screen.h"

namespace taldo::app {
namespace {

constexpr char kPrompt[] = "Press ENTER to continue...";

}  // namespace

core::Descriptor ContinuePrompt() {
  // Read-only: the constant is never written through it.
  auto* bytes = reinterpret_cast<uint8_t*>(const_cast<char*>(kPrompt));
  return core::Descriptor::String(bytes, sizeof kPrompt - 1).AsConstant();
}

void RunPrinterNotice(const screen::ScreenDef& def,
                      const PrinterNoticeFields& fields) {
  screen::OpenScreen(def);
  screen::CursorAt();
  screen::ShowFields();
  for (;;) {
    const AcceptTurn turn = NextAcceptTurn();
    if (turn == AcceptTurn::kLeave) return;
    if (turn == AcceptTurn::kAgain) continue;
    const console::KeyCode key = screen::LastKey();
    const int field = screen::FieldNum();
    if (field == fields.back) {
      if (key == console::kKeyEsc) return;
    } else if (field == fields.pause) {
      // Only Enter (or a completion without a key) goes on.
      if (key != console::kKeyEnter && key != console::kKeyCtrlEnter &&
          key != 0) {
        console::beep();
        screen::GoField(fields.pause);
      }
    } else if (field == fields.done) {
      Globals().UPDATE_REQUEST.Set(kRequestNone);
      return;
    }
  }
}

}  // namespace taldo::app
