/*
 * Builds the printer-ready notice's screen once and runs it through RunPrinterNotice with the
 * notice's three field numbers.
 */
#include "app/warning.h"

#include "app/menus.h"
#include "app/printer_notice.h"
#include "app/procedure_table.h"

namespace taldo::app {
namespace {

constexpr int kWarningHeight = 14;
constexpr int kWarningWidth = 50;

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
  b.Pause(11, 13, kPauseColour).Prompt(ContinuePrompt());
  b.Entry(11, 39);
  return b.Build();
}

}  // namespace

const screen::ScreenDef& WarningScreen() {
  // Built on first call and never freed, so the returned reference stays valid for the rest of the
  // program.
  static const screen::ScreenDef* def =
      new screen::ScreenDef(BuildWarningScreen());
  return *def;
}

void WARNING() {
  // The field numbers follow the order BuildWarningScreen adds them (entry, pause, entry), so
  // reordering those calls changes which field each constant names.
  RunPrinterNotice(WarningScreen(),
                   {kWarningFieldBack, kWarningFieldPause, kWarningFieldDone});
}

}  // namespace taldo::app
