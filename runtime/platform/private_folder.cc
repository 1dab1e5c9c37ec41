/*
 * Makes a uniquely named, owner-only folder with mkdtemp, and removes a folder tree with
 * std::filesystem, ignoring any error.
 */
#include "runtime/platform/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace taldo::platform {

DosError CreatePrivateFolder(const std::string& parent,
                             const std::string& prefix, std::string* path) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  // mkdtemp rewrites the trailing X's in place, so the pattern is copied into a writable,
  // NUL-terminated buffer. *path is set only on success.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp creates the folder with mode 0700 and fails on an existing name.
  if (mkdtemp(name.data()) == nullptr) return DosErrorFromErrno(errno);
  *path = name.data();
  return DosError::Ok();
}

void RemovePrivateFolder(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace taldo::platform
