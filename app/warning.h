// WARNING: the printer-ready notice that the all-cases reports show before
// they print.  It only informs: Enter leaves it with UPDATE_REQUEST set to
// 0, Esc (or Ctrl-Esc) leaves it with UPDATE_REQUEST unchanged, and the
// report prints either way.
//
// Window 14 x 50, colour 0x1B, double-line frame 0x1F, placed next to the
// current position.  Fields:
//   1  entry field without picture at (8, 37): the way out backwards;
//   2  pause field at (11, 13) in 0x9E: "Press ENTER to continue...";
//   3  entry field without picture at (11, 39): reached after Enter.
#ifndef TALDO_APP_WARNING_H_
#define TALDO_APP_WARNING_H_

#include "runtime/screen/screen_def.h"

namespace taldo::app {

inline constexpr int kWarningFieldBack = 1;
inline constexpr int kWarningFieldPause = 2;
inline constexpr int kWarningFieldDone = 3;

// The notice's screen structure (built once).
const screen::ScreenDef& WarningScreen();

}  // namespace taldo::app

#endif  // TALDO_APP_WARNING_H_
