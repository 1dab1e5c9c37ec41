#include "runtime/platform/file_rename.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace taldo::platform {
namespace {

DosError Failed(int errno_value) {
  const DosError error = DosErrorFromErrno(errno_value);
  SetLastDosError(error);
  return error;
}

}  // namespace

DosError DosRename(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return Failed(errno);
  return DosError::Ok();
}

DosError DosSyncFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  int rc = 0;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const int error = rc != 0 ? errno : 0;
  close(fd);
  // Some file systems cannot sync a folder at all (EINVAL): their folder
  // changes are as durable as they can be made already.
  if (rc != 0 && error != EINVAL) return Failed(error);
  return DosError::Ok();
}

}  // namespace taldo::platform
