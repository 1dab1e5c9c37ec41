// Whether a failed SHARE or OPEN is one that BUILD repairs: the data file
// and the memo file are sound, and the failure lies in a key file alone (a
// key file missing, cut short, with a zeroed or damaged header, or one that
// a killed program left half written).  The program's own opening rebuilds
// the keys then, instead of stopping.
#ifndef TALDO_RUNTIME_FILES_KEY_REBUILD_CHECK_H_
#define TALDO_RUNTIME_FILES_KEY_REBUILD_CHECK_H_

#include "runtime/files/file_control.h"

namespace taldo::files {

// `code` is what SHARE or OPEN of `file` just returned; `file` is closed
// (a failed SHARE or OPEN leaves it so).  True for 46 "KEY FILE MUST BE
// REBUILT"; for 27 "DATA FILE DOES NOT MATCH PROGRAM" and 38 "INVALID KEY
// FILE" true when the data file and its memo file open for BUILD (which
// opens no key file) without an error, so that the code came from a key
// file.  False for any other code, or when that open fails (a damaged data
// or memo file, or another station has the file open: BUILD could not run
// either).  `file` is closed again and the error code is `code` on return.
bool KeyFilesMustBeRebuilt(RecordFile& file, int code);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_REBUILD_CHECK_H_
