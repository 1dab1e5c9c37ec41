// Work folders that only this user can enter.  A tool that spills work files
// into a shared temporary folder makes one of these first: no other user can
// create, replace or link a name inside it, so the files it then creates
// there cannot be taken over.
#ifndef TALDO_RUNTIME_PLATFORM_PRIVATE_FOLDER_H_
#define TALDO_RUNTIME_PLATFORM_PRIVATE_FOLDER_H_

#include <string>

#include "runtime/platform/dos_error.h"

namespace taldo::platform {

// Creates a new folder named `prefix` + six unique characters inside
// `parent`, with access for its owner only (0700).  The name is chosen and
// the folder created in one step, so an existing name is never reused.
// `*path` receives the folder's path; failures give the DOS error.
DosError CreatePrivateFolder(const std::string& parent,
                             const std::string& prefix, std::string* path);

// Removes the folder and every file inside it (best effort: a file another
// process keeps open is still unlinked).  Symbolic links inside are removed,
// never followed.
void RemovePrivateFolder(const std::string& path);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_PRIVATE_FOLDER_H_
