// CREATE for the application's start: makes a new, empty file set (data
// file, key files, memo file) from a record file's declaration when none
// exists, and leaves a set that another station made meanwhile as it is.
// The set appears whole or not at all (runtime/files/create_file_set.h).
//
// Contract (files::CreateIfMissing, runtime/files/create_file_set.h):
//   returns 0, 45 / 66 (bad name), 54 (the declaration is not creatable) or
//   the DOS error of the create, as the current error code; the failures in
//   the middle of the creation stop the program (fatal error naming the
//   file concerned, or "ERROR IN CREATE").  The file is left closed, for the
//   SHARE that follows.
#ifndef TALDO_APP_CREATE_FILE_H_
#define TALDO_APP_CREATE_FILE_H_

#include "runtime/files/file_control.h"

namespace taldo::app {

int CreateFile(files::RecordFile& file);

}  // namespace taldo::app

#endif  // TALDO_APP_CREATE_FILE_H_
