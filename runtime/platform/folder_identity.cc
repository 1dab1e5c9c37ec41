/*
 * Resolves a path to the device and inode of the folder it names, turning a missing path or a
 * non-folder into error 3.
 */
#include "runtime/platform/folder_identity.h"

#include <errno.h>
#include <sys/stat.h>

namespace taldo::platform {

DosError IdentifyFolder(const std::string& path, FolderIdentity* out) {
  struct stat info {};
  // An empty path stands for the current folder, ".".
  if (stat(path.empty() ? "." : path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return DosError::Of(kDosPathNotFound);
    }
    return DosErrorFromErrno(errno);
  }
  if (!S_ISDIR(info.st_mode)) return DosError::Of(kDosPathNotFound);
  out->device = static_cast<uint64_t>(info.st_dev);
  out->inode = static_cast<uint64_t>(info.st_ino);
  return DosError::Ok();
}

}  // namespace taldo::platform
