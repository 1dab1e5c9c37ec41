// The screen engine's side of screen-field values: assignment to a screen
// field or screen variable writes its cells on the open screen, reading it
// reads them back.  OpenScreen installs it (core::SetScreenFieldAccess).
//
// The number a screen-field descriptor carries is a field number of the open
// screen (absolute or relative), or kScreenRecordBase plus the record index
// of a screen string (see ScreenVariable in display.h).
#ifndef TALDO_RUNTIME_SCREEN_FIELD_ACCESS_H_
#define TALDO_RUNTIME_SCREEN_FIELD_ACCESS_H_

namespace taldo::screen {

inline constexpr int kScreenRecordBase = 0x10000;

void InstallScreenFieldAccess();

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_FIELD_ACCESS_H_
