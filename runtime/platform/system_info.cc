/*
 * Fills SystemFigures from uname and sysinfo. The two sources are independent, so a failed call
 * leaves only its own fields at zero.
 */
#include "runtime/platform/system_info.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdio>

namespace taldo::platform {
namespace {

unsigned ProcessorClass(std::string_view machine) {
  // x86_64 maps to 686 like i686. Any other machine name, such as aarch64, gives 0 and so no
  // coprocessor.
  if (machine == "x86_64" || machine == "i686") return 686;
  if (machine == "i586") return 586;
  if (machine == "i486") return 486;
  if (machine == "i386") return 386;
  return 0;
}

uint64_t Kilobytes(unsigned long amount, unsigned int unit) {
  // sysinfo gives amounts in units of mem_unit bytes, and a zero unit is taken as 1: 2,000,000
  // units of 4096 bytes give 8,000,000 kilobytes.
  return static_cast<uint64_t>(amount) * (unit ? unit : 1) / 1024;
}

}  // namespace

SystemFigures CurrentSystemFigures() {
  SystemFigures figures;
  utsname names{};
  if (uname(&names) == 0) {
    figures.machine = names.machine;
    figures.processor = ProcessorClass(figures.machine);
    figures.coprocessor = figures.processor != 0;
    unsigned major = 0, minor = 0;
    // A release such as "6.1.0-13" yields 6 and 1. When two numbers cannot be read, the version
    // stays 0.0.
    if (std::sscanf(names.release, "%u.%u", &major, &minor) == 2) {
      figures.os_major = major;
      figures.os_minor = minor;
    }
  }
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    figures.memory_free_kb = Kilobytes(info.freeram, info.mem_unit);
    figures.memory_total_kb = Kilobytes(info.totalram, info.mem_unit);
    figures.swap_free_kb = Kilobytes(info.freeswap, info.mem_unit);
    figures.swap_total_kb = Kilobytes(info.totalswap, info.mem_unit);
  }
  return figures;
}

}  // namespace taldo::platform
