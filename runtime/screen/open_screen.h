// Opening and closing screens, and the screen stack.
//
// OpenScreen pushes a ScreenContext for a screen structure: it saves what a
// window covers, clears it in the screen colour, paints, works out the
// effective colours, draws the constant texts and lists the fields.  The
// screen belongs to the module of the running procedure; when a procedure of
// that module returns, the run-time core calls the close step (installed by
// OpenScreen through SetScreenCloseHook), which closes the module's screens
// at the top of the stack and puts the covered areas back exactly.
//
// A full screen (height 0) discards every open context (their saved areas
// are dropped, not put back).
#ifndef TALDO_RUNTIME_SCREEN_OPEN_SCREEN_H_
#define TALDO_RUNTIME_SCREEN_OPEN_SCREEN_H_

#include "runtime/core/procedure.h"
#include "runtime/screen/screen_context.h"
#include "runtime/screen/screen_def.h"

namespace taldo::screen {

// Fixed error numbers of the screen engine.
inline constexpr int kErrorNoOpenScreen = 58;
inline constexpr int kErrorAskInIdle = 62;
inline constexpr int kErrorDamagedFieldList = 68;

// OPENSCREEN.  `def` must outlive the screen (a constant of its module).
void OpenScreen(const ScreenDef& def);

// Window placement: the top left cell of a window of `height` x `width`
// next to the anchor item at (row, column) that is `anchor_width` wide.
Area PlaceWindow(int anchor_row, int anchor_column, int anchor_width,
                 int height, int width);

// The current screen (top of the stack), or null when none is open.
ScreenContext* CurrentScreenContext();
int OpenScreenCount();

// The close step: closes the screens at the top of the stack opened by
// `module`, topmost first.
void CloseScreensOf(const core::ModuleEntry& module);
// Closes the top screen (tests, and the close step).
void CloseTopScreen();

// Tests: forgets every open screen without putting anything back and puts
// the engine's global state (position, override, trapped keys, flags) to
// its starting values.
void ResetScreenEngineForTest();

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_OPEN_SCREEN_H_
