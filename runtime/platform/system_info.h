// What the program can learn about the machine it runs on, for the system
// description of the dump file.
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

#include <cstdint>
#include <string>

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

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_SYSTEM_INFO_H_
