#include "app/printer_notice.h"

#include <cstdint>

#include "app/accept_turn.h"
#include "app/globals.h"
#include "runtime/console/console.h"
#include "runtime/console/console_ops.h"
#include "runtime/console/key_codes.h"
#include "runtime/core/bottom_line.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/display.h"
#include "runtime/screen/open_screen.h"

namespace taldo::app {
namespace {

constexpr char kPrompt[] = "Press ENTER to continue...";

// The row-25 notice of the reports; lives to the end of the program (it is
// never destroyed, so nothing touches the console after it is gone).
core::BottomLineNotice& PrintLine() {
  static core::BottomLineNotice* line = new core::BottomLineNotice;
  return *line;
}

// Whether the end notice waits for the next key.
bool g_until_key = false;

// The console's pre-read hook while an end notice is up: when a key is there
// to be read, the row is given back and the key goes on to the reader.
console::KeyCode TakeDownAtKey(int why) {
  if (!g_until_key || why != console::kPreReadForRead) return 0;
  if (console::TheConsole().KeyWaiting() == 0) return 0;
  g_until_key = false;
  PrintLine().Restore();
  return 0;
}

}  // namespace

std::string PrintEndText(PrintOutcome outcome, int pages) {
  const std::string count =
      std::to_string(pages) + (pages == 1 ? " page" : " pages");
  switch (outcome) {
    case PrintOutcome::kPrinted:
      return "Report printed: " + count;
    case PrintOutcome::kStopped:
      return "Report stopped: " + count + " printed";
    case PrintOutcome::kPrinterFailed:
      return "Report not finished: the printer failed";
  }
  return "";
}

void ShowPrintingNotice() {
  // An end notice that no key took down was not read through this console's
  // hook (another console, another hook): its saved row is stale.
  if (g_until_key) PrintLine().Forget();
  g_until_key = false;
  PrintLine().Show(kPrintingText);
}

void ShowPrintEndNotice(PrintOutcome outcome, int pages) {
  PrintLine().Show(PrintEndText(outcome, pages));
  g_until_key = true;
  console::TheConsole().SetPreReadHook(&TakeDownAtKey);
}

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
