/*
 * Builds and runs the report date-range window. BuildDateSetScreen declares the window once, the
 * fields in the order of the kDateSetField numbers, with the two date fields bound to START_DATE
 * and END_DATE in Globals(). DATE_SET hands that screen and three of those numbers to
 * RunPrinterNotice, which runs it.
 */
#include "app/date_set.h"

#include "app/globals.h"
#include "app/menus.h"
#include "app/printer_notice.h"
#include "app/procedure_table.h"

namespace taldo::app {
namespace {

constexpr int kDateSetHeight = 15;
constexpr int kDateSetWidth = 50;
// Date format 2 (mm/dd/yyyy) with "/" between the parts (fixed).
constexpr int kMonthDayYearFormat = 2;

// The five fields are declared in the order 1 to 5 listed in date_set.h, so moving an Entry, Pause
// or Bind shifts the numbers that DATE_SET passes to RunPrinterNotice.
screen::ScreenDef BuildDateSetScreen() {
  using screen::ScreenBuilder;
  ScreenBuilder b =
      ScreenBuilder::Window(kDateSetHeight, kDateSetWidth, kWindowColour);
  b.Box(kFrameColour);
  b.Text(3, 19, "Action Schedule");
  b.Text(4, 15, "Covering a Given Range");
  b.Text(6, 7, "You are about to print a report. Before");
  b.Text(7, 5, "continuing, be sure your printer is on, and");
  b.Text(8, 15, "there is paper loaded.");
  b.Text(10, 14, "Starting Date:");
  b.Text(11, 15, "Ending Date:");
  b.Entry(11, 27);
  b.Entry(10, 29, kDateFieldColour)
      .Picture(&ApplicationDatePicture())
      .Options(screen::kEntryOverwrite)
      .Highlight(kDateFieldHighlight)
      .Bind(Globals().START_DATE);
  b.Entry(11, 28, kDateFieldColour)
      .Picture(&ApplicationDatePicture())
      .Options(screen::kEntryOverwrite)
      .Highlight(kDateFieldHighlight)
      .Bind(Globals().END_DATE);
  b.Pause(13, 13, kPauseColour).Prompt(ContinuePrompt());
  b.Entry(13, 39);
  return b.Build();
}

}  // namespace

// Built on the first call and never freed, so the reference stays valid until the program ends.
const core::Picture& ApplicationDatePicture() {
  static const core::Picture* picture =
      new core::Picture(core::DatePicture(kMonthDayYearFormat));
  return *picture;
}

const screen::ScreenDef& DateSetScreen() {
  static const screen::ScreenDef* def =
      new screen::ScreenDef(BuildDateSetScreen());
  return *def;
}

// Only the back, pause and done numbers are passed; the two date fields are left to the screen's
// own editing.
void DATE_SET() {
  RunPrinterNotice(DateSetScreen(),
                   {kDateSetFieldBack, kDateSetFieldPause, kDateSetFieldDone});
}

}  // namespace taldo::app
