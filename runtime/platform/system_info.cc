#include "runtime/platform/system_info.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace taldo::platform {
namespace {

unsigned ProcessorClass(std::string_view machine) {
  if (machine == "x86_64" || machine == "i686") return 686;
  if (machine == "i586") return 586;
  if (machine == "i486") return 486;
  if (machine == "i386") return 386;
  return 0;
}

uint64_t Kilobytes(unsigned long amount, unsigned int unit) {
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
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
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

}  // namespace taldo::platform
