/*
 * Wraps the POSIX calls the tool needs: changing the current folder, reading all of standard
 * input, writing to standard output and error, checking whether standard error is a terminal,
 * choosing a temporary folder and exiting. Reads and writes retry when a signal interrupts them
 * (EINTR).
 */
#include "tools/tool_platform.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace taldo::tools {

namespace {

// write may take fewer bytes than asked, so it loops on the rest; on any error but EINTR the
// unwritten rest is dropped without a report.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

bool ChangeDirectory(const std::string& path, std::string* error) {
  if (chdir(path.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

bool ReadStandardInput(std::string* text) {
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // A read of 0 bytes is end of input.
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
}

void WriteOut(std::string_view text) { WriteAll(STDOUT_FILENO, text); }
void WriteErr(std::string_view text) { WriteAll(STDERR_FILENO, text); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return tmp && *tmp ? tmp : "/tmp";
}

// _exit runs no atexit handlers and flushes no stdio buffers.
void ExitNow(int status) { _exit(status); }

}  // namespace taldo::tools
