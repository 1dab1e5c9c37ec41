// DATE_SET: asks for the date range of a schedule report and shows the same
// printer notice as WARNING.  It sets START_DATE and END_DATE, which keep
// their values for the whole run, so the last range is offered again.
// Neither date is required and the range is not checked: a start after the
// end simply selects no case.  Leaving it through its last field (Enter on
// the prompt) sets UPDATE_REQUEST to 0; Esc back past the first field or
// Ctrl-Esc leaves it as it is.  The report prints whichever way it was left.
//
// Window 15 x 50, colour 0x1B, double-line frame 0x1F, placed next to the
// current position.  Fields:
//   1  entry field without picture at (11, 27): the way out backwards;
//   2  START_DATE at (10, 29): date picture, overwrite, 0x1F, highlight 0x1E;
//   3  END_DATE at (11, 28): the same;
//   4  pause field at (13, 13) in 0x9E: "Press ENTER to continue...";
//   5  entry field without picture at (13, 39): reached after Enter.
#ifndef TALDO_APP_DATE_SET_H_
#define TALDO_APP_DATE_SET_H_

#include <cstdint>

#include "runtime/core/picture.h"
#include "runtime/screen/screen_def.h"

namespace taldo::app {

inline constexpr int kDateSetFieldBack = 1;
inline constexpr int kDateSetFieldStart = 2;
inline constexpr int kDateSetFieldEnd = 3;
inline constexpr int kDateSetFieldPause = 4;
inline constexpr int kDateSetFieldDone = 5;

// Colours of the two date fields (PC text attributes, fixed).
inline constexpr uint8_t kDateFieldColour = 0x1F;     // bright white on blue
inline constexpr uint8_t kDateFieldHighlight = 0x1E;  // yellow on blue

// The application's date picture: month/day/year in 10 characters, the
// month's tens position blank below October (" 3/02/2026").
const core::Picture& ApplicationDatePicture();

// The range screen's structure (built once).
const screen::ScreenDef& DateSetScreen();

}  // namespace taldo::app

#endif  // TALDO_APP_DATE_SET_H_
