// CREATE for the application: makes a new, empty file set (data file, key
// files, memo file) from a record file's declaration and leaves the file
// open for exclusive use.
//
// The statement itself is files::Create (runtime/files/statements.h); this is
// the application's name for it, with the same contract:
//   returns 0, 45 / 66 (bad name), 54 (the declaration is not creatable) or
//   the DOS error of the create, as the current error code; the failures in
//   the middle of the creation stop the program (fatal error naming the
//   file concerned, or "ERROR IN CREATE").
#ifndef TALDO_APP_CREATE_FILE_H_
#define TALDO_APP_CREATE_FILE_H_

#include "runtime/files/file_control.h"

namespace taldo::app {

int CreateFile(files::RecordFile& file);

}  // namespace taldo::app

#endif  // TALDO_APP_CREATE_FILE_H_
