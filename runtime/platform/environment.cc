/*
 * Supplies environment lookups limited to the documented variable list, PATH splitting, directory
 * change, the temporary folder choice and a readable-file search along PATH. FindFileOnPath builds
 * on SplitPathList and IsReadableFile, trying the bare name first and then each PATH entry in
 * order; GetEnvironment is the only reader of variables.
 */
#include "runtime/platform/environment.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "runtime/platform/environment_variables.h"

namespace taldo::platform {

std::optional<std::string> GetEnvironment(const char* name) {
  // Only a debug build stops here; a release build reads any name through getenv.
  assert(FindEnvironmentVariable(name) != nullptr &&
         "a variable the programs read is missing from the documented list");
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> SplitPathList(const std::string& value) {
  std::vector<std::string> dirs;
  size_t start = 0;
  // Example "a::b:": "a" is kept, the empty piece between the colons is skipped, "b" is kept, the
  // empty tail at start 5 is skipped, and start 6 ends the loop.
  while (start <= value.size()) {
    size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    if (end > start) dirs.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

bool ChangeDirectory(const std::string& path, std::string* error) {
  if (chdir(path.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

std::string TemporaryFolder() {
  const std::optional<std::string> tmp = GetEnvironment("TMPDIR");
  return tmp && !tmp->empty() ? *tmp : "/tmp";
}

bool IsReadableFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from holding up the open; checking with fstat on the opened descriptor
  // tests the very file that was opened.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

std::optional<std::string> FindFileOnPath(const std::string& name) {
  if (IsReadableFile(name)) return name;
  std::optional<std::string> path = GetEnvironment("PATH");
  if (!path) return std::nullopt;
  for (const std::string& dir : SplitPathList(*path)) {
    std::string candidate = dir;
    // SplitPathList never yields an empty entry, so back() always has a character to look at.
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (IsReadableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace taldo::platform
