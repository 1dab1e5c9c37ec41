// Which folder a path names, as the system tells folders apart (device and
// inode), so that two spellings of one folder -- a link to it, "..", another
// mount of the same path -- are known to be the same folder.
#ifndef TALDO_RUNTIME_PLATFORM_FOLDER_IDENTITY_H_
#define TALDO_RUNTIME_PLATFORM_FOLDER_IDENTITY_H_

#include <cstdint>
#include <string>

#include "runtime/platform/dos_error.h"

namespace taldo::platform {

struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder `path` names (links along it are followed).
// 3 (path not found) when nothing is there or it is not a folder; other
// DosErrorFromErrno numbers otherwise.
DosError IdentifyFolder(const std::string& path, FolderIdentity* out);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_FOLDER_IDENTITY_H_
