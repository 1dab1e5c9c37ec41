#include "runtime/platform/small_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace taldo::platform {

bool ReadFileHead(const std::string& path, size_t max_bytes, std::string* out) {
  out->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Only a regular file: a device or a pipe named like the file must not
  // block or feed the program.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  std::string bytes(max_bytes, '\0');
  size_t have = 0;
  bool ok = true;
  while (have < max_bytes) {
    const ssize_t n = read(fd, bytes.data() + have, max_bytes - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  if (!ok) return false;
  bytes.resize(have);
  *out = std::move(bytes);
  return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  // Never through a link at the end of the name, never blocking on open or
  // write, and only into a regular file: a FIFO or a device under the name
  // must not hold up the program's stop, a link must not redirect the text.
  const int fd =
      open(path.c_str(),
           O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
           0666);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == bytes.size();
}

}  // namespace taldo::platform
