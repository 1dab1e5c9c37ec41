/*
 * Writes standard error and reads standard input with direct system calls, not the C library's
 * buffers. Each loop retries after EINTR, and any other failure or a zero-byte write ends it.
 */
#include "runtime/platform/standard_streams.h"

#include <errno.h>
#include <unistd.h>

namespace taldo::platform {

void WriteStandardError(std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool ReadStandardInput(std::string* text) {
  text->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // A zero-byte read is end of input. Whatever was read before it stays in text.
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace taldo::platform
