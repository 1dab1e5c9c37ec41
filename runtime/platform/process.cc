/*
 * Thin wrappers over POSIX calls: unbuffered output, the open-file limit, exit, random numbers and
 * exclusive file creation. The only shared state is the limit that the first RaiseOpenFileLimit
 * reads. RestoreOpenFileLimit does nothing until that has happened.
 */
#include "runtime/platform/process.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// Keeps the header's fixed constant in step with this build's errno value.
static_assert(EEXIST == taldo::platform::kErrorExists);

namespace taldo::platform {
namespace {

bool g_limit_saved = false;
rlimit g_saved_limit{};

}  // namespace

void WriteStandardOutput(std::string_view text) {
  // Flushes stdio first, so text already buffered comes out before this unbuffered write.
  std::fflush(stdout);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any other error ends the write silently, and the rest of the text is dropped.
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

bool RaiseOpenFileLimit(int minimum) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (!g_limit_saved) {
    g_saved_limit = limit;
    g_limit_saved = true;
  }
  const rlim_t wanted = static_cast<rlim_t>(minimum);
  // For example, with soft 1024, hard 4096 and minimum 2048, only the soft limit moves, to 2048.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return true;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  // The hard limit is below the minimum, so both limits are set to it; this works only for a
  // privileged process.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
    // Only a privileged process may raise the hard limit; try once.
    rlimit raised{wanted, wanted};
    return ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
  }
  limit.rlim_cur = wanted;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool RestoreOpenFileLimit() {
  if (!g_limit_saved) return true;
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0) return false;
  if (now.rlim_cur == g_saved_limit.rlim_cur &&
      now.rlim_max == g_saved_limit.rlim_max) {
    return true;
  }
  // The hard limit is never lowered: a later raise would be impossible.
  rlimit back{g_saved_limit.rlim_cur, now.rlim_max};
  // The old soft limit is clamped to the current hard limit, which is kept.
  if (back.rlim_cur > back.rlim_max) back.rlim_cur = back.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &back) == 0;
}

bool RunAtExit(void (*fn)()) { return std::atexit(fn) == 0; }

void ExitProcess(int status) { std::exit(status); }

void ExitImmediately(int status) { _exit(status); }

uint32_t RandomNumber() {
  uint32_t value = 0;
  // GRND_NONBLOCK makes the call fail instead of waiting when the generator is not ready yet; the
  // weaker clock-and-pid mix is then used.
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) ==
      static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<uint32_t>(ts.tv_nsec) ^
         (static_cast<uint32_t>(::getpid()) << 16) ^
         static_cast<uint32_t>(ts.tv_sec);
}

NewFile CreateNewFile(const std::string& path) {
  NewFile result;
  for (;;) {
    // O_EXCL fails on any existing name, and O_NOFOLLOW refuses a link. The loop retries only on
    // EINTR.
    result.fd = ::open(
        path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (result.fd >= 0 || errno != EINTR) break;
  }
  result.error = result.fd >= 0 ? 0 : errno;
  return result;
}

void CloseDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace taldo::platform
