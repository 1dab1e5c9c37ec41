// Temporary files: "$T<n>.TMP" with n from 1 to 9999, in the directory named
// by KORTMP or else in the current directory.
//
// A name already in use is skipped (the next number is tried, all 9999 at
// most); creation is exclusive, so an existing file or link of that name is
// never opened or followed.  If the file cannot be created in the KORTMP
// directory it is created in the current directory.  Every file created here
// is removed by the end sequence (RemoveTemporaryFiles).
#ifndef TALDO_RUNTIME_CORE_TEMP_FILE_H_
#define TALDO_RUNTIME_CORE_TEMP_FILE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace taldo::core {

// The numbers of temporary file names (fixed).
inline constexpr int kMaxTempFileNumber = 9999;

// The path of temporary file `n` in `directory` ("" the current directory).
// A "\" in the directory is taken as "/"; a "/" is added when missing.
std::string TempFilePath(std::string_view directory, int n);

struct TempFile {
  int fd = -1;       // open for reading and writing; the caller closes it
  std::string path;  // removed by RemoveTemporaryFiles
};

// Creates a new temporary file.  `directory` is KORTMP's value (nullopt when
// not set).  `random` gives the first number to try; the platform's random
// numbers by default.  nullopt when no file could be created anywhere.
std::optional<TempFile> CreateTempFile(
    const std::optional<std::string>& directory,
    const std::function<uint32_t()>& random = {});

// Removes every temporary file created so far (an end step).
void RemoveTemporaryFiles();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_TEMP_FILE_H_
