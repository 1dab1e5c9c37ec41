// What the program can learn about the machine it runs on, for the system
// description of the dump file, and the two plain file operations of the
// run-time's own small files (reading the head of the options file, appending
// to the dump file) and the report of a fatal error on standard error.
//
// Linux equivalents of the figures a PC reported:
//   machine type       the kernel's machine name (uname: "x86_64", "aarch64")
//   processor number   the x86 family class shown behind "80": 386, 486, 586,
//                      and 686 for i686 and x86_64; 0 on other machines
//   coprocessor        present on every x86 machine this program runs on
//   system version     the kernel's major and minor release numbers
//   memory figures     kilobytes: available and total physical memory, and
//                      free and total swap space
#ifndef TALDO_RUNTIME_PLATFORM_SYSTEM_INFO_H_
#define TALDO_RUNTIME_PLATFORM_SYSTEM_INFO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace taldo::platform {

struct SystemFigures {
  std::string machine;  // machine type
  unsigned processor = 0;
  bool coprocessor = false;
  unsigned os_major = 0;
  unsigned os_minor = 0;
  uint64_t memory_free_kb = 0;
  uint64_t memory_total_kb = 0;
  uint64_t swap_free_kb = 0;
  uint64_t swap_total_kb = 0;
};

// Figures of this machine now.  Figures that cannot be had are zero.
SystemFigures CurrentSystemFigures();

// Reads at most `max_bytes` from the start of the file at `path` into `out`.
// False when the file cannot be opened or read (`out` is then empty).
bool ReadFileHead(const std::string& path, size_t max_bytes, std::string* out);

// Appends `bytes` to the file at `path`, created (mode 0666 less the umask)
// when missing, opened write-only without denying others.  False when the
// file cannot be opened or not all bytes were written.
bool AppendToFile(const std::string& path, std::string_view bytes);

// Writes `text` to standard error at once, retrying short writes; failures
// are ignored (the fatal-error report's way out before a screen exists).
void WriteStandardError(std::string_view text);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_SYSTEM_INFO_H_
