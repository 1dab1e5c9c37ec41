// Replacing a file in one step, and making the change of a folder durable.
// A file written in full under a temporary name and then renamed over the
// old name is seen by every reader, and after a crash, either whole or not
// at all: the old file stays until the rename, which the operating system
// does atomically.
#ifndef TALDO_RUNTIME_PLATFORM_FILE_RENAME_H_
#define TALDO_RUNTIME_PLATFORM_FILE_RENAME_H_

#include <string>

#include "runtime/platform/dos_error.h"

namespace taldo::platform {

// Gives the file named `from` the name `to`, replacing what had that name,
// in one atomic step.  Links are not followed at either name: a link named
// `from` is itself renamed, and a link named `to` is itself replaced (its
// target is left alone).  Both names must be in one file system (17
// otherwise); a folder under `to` is not replaced (5).  Failures are DOS
// numbers by DosErrorFromErrno and become the last DOS error.
DosError DosRename(const std::string& from, const std::string& to);

// Forces the folder that holds `path` (the folder part of the name; the
// current folder when it has none) to disk, so that a file created, renamed
// or deleted in it survives a crash.  Failures as for DosRename.
DosError DosSyncFolder(const std::string& path);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_FILE_RENAME_H_
