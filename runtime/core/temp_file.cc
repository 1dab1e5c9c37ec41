/*
 * Creates numbered temporary files and removes, at the end, each one it created. CreateTempFile
 * picks a random starting number and tries the given directory, then the current one. Every
 * created path is recorded so that RemoveTemporaryFiles can delete it.
 */
#include "runtime/core/temp_file.h"

#include <vector>

#include "runtime/platform/process.h"

namespace taldo::core {
namespace {

std::vector<std::string>& CreatedFiles() {
  // Never deleted, so it can still be used by code that runs during process exit.
  static auto* files = new std::vector<std::string>;  // used at exit
  return *files;
}

// Tries every number once, from `first` on and round.  Stops at the first
// error other than "name in use".
std::optional<TempFile> CreateIn(std::string_view directory, int first) {
  int n = first;
  for (int tries = 0; tries < kMaxTempFileNumber; ++tries) {
    std::string path = TempFilePath(directory, n);
    platform::NewFile file = platform::CreateNewFile(path);
    if (file.fd >= 0) {
      CreatedFiles().push_back(path);
      return TempFile{file.fd, path};
    }
    if (file.error != platform::kErrorExists) return std::nullopt;
    // Wraps from kMaxTempFileNumber back to 1, so each number is tried once.
    n = n % kMaxTempFileNumber + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string TempFilePath(std::string_view directory, int n) {
  std::string path(directory);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // "TMP\WORK" and 42 give "TMP/WORK/$T42.TMP"; an empty directory gives "$T42.TMP".
  if (!path.empty() && path.back() != '/') path += '/';
  path += "$T" + std::to_string(n) + ".TMP";
  return path;
}

std::optional<TempFile> CreateTempFile(
    const std::optional<std::string>& directory,
    const std::function<uint32_t()>& random) {
  const uint32_t r = random ? random() : platform::RandomNumber();
  const int first = static_cast<int>(r % kMaxTempFileNumber) + 1;
  if (directory && !directory->empty()) {
    if (auto file = CreateIn(*directory, first)) return file;
  }
  // Also reached when the directory failed; the same first number is used again.
  return CreateIn("", first);
}

void RemoveTemporaryFiles() {
  for (const std::string& path : CreatedFiles()) platform::RemoveFile(path);
  // Cleared so that a second call removes nothing.
  CreatedFiles().clear();
}

}  // namespace taldo::core
