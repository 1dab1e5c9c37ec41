// What the two printer notices share: WARNING (before an all-cases report)
// and DATE_SET (before a range report, with the two dates above it).  Both
// end in a blinking "Press ENTER to continue..." pause field followed by an
// entry field that is reached only through Enter, and both start with an
// entry field that is the way out backwards.
//
// Also the bottom-row notices of a report being printed: "Printing ...
// Ctrl-Esc stops" while it prints, then how it ended ("Report printed: N
// pages") until the next key is read.  That key is not taken by the notice:
// it reaches whatever reads it, as it would without the notice.  Row 25 is
// given back as it was before the report.
#ifndef TALDO_APP_PRINTER_NOTICE_H_
#define TALDO_APP_PRINTER_NOTICE_H_

#include <string>
#include <string_view>

#include "runtime/core/descriptor.h"
#include "runtime/screen/screen_def.h"

namespace taldo::app {

// The pause field's prompt, "Press ENTER to continue...", as a constant.
core::Descriptor ContinuePrompt();

struct PrinterNoticeFields {
  int back;   // Esc completing it leaves
  int pause;  // only Enter, Ctrl-Enter or a finish-all pass goes on
  int done;   // reached after the pause: UPDATE_REQUEST = 0, leave
};

// Opens `def`, hides the cursor, shows the fields and runs the accept loop
// until the notice is left: through `done` (UPDATE_REQUEST set to 0), Esc
// back past `back`, or Ctrl-Esc (UPDATE_REQUEST unchanged).  Any other key
// on the pause field beeps and keeps it.
void RunPrinterNotice(const screen::ScreenDef& def,
                      const PrinterNoticeFields& fields);

// How a report ended.
enum class PrintOutcome {
  kPrinted,        // to its end, all of it taken by the printer
  kStopped,        // Ctrl-Esc, while printing or while the printer waited
  kPrinterFailed,  // the printer did not take all of it, whatever the
                   // answers at the printer prompt were
};

inline constexpr char kPrintingText[] = "Printing ... Ctrl-Esc stops";
// "Report printed: N pages", "Report stopped: N pages printed" ("1 page"
// for one; N the pages that reached the printer), "Report not finished:
// the printer failed".
std::string PrintEndText(PrintOutcome outcome, int pages);

// Shows kPrintingText on row 25 (saving the row first).
void ShowPrintingNotice();
// Shows PrintEndText on row 25 until the next key is read, then gives the
// row back.
void ShowPrintEndNotice(PrintOutcome outcome, int pages);

}  // namespace taldo::app

#endif  // TALDO_APP_PRINTER_NOTICE_H_
