// The run-time's own small files, read or written whole with plain calls: the
// head of the options file and the dump file that a fatal error appends to.
#ifndef TALDO_RUNTIME_PLATFORM_SMALL_FILES_H_
#define TALDO_RUNTIME_PLATFORM_SMALL_FILES_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace taldo::platform {

// Reads at most `max_bytes` from the start of the file at `path` into `out`.
// False when the file cannot be opened or read (`out` is then empty).
bool ReadFileHead(const std::string& path, size_t max_bytes, std::string* out);

// Appends `bytes` to the file at `path`, created (mode 0666 less the umask)
// when missing, opened write-only without denying others.  Only a regular
// file is written: a symbolic link at the end of the name is not followed
// and a FIFO or device under the name is left alone, without blocking.
// False when the file cannot be opened or not all bytes were written.
bool AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_SMALL_FILES_H_
