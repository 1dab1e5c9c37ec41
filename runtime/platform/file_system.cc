#include "runtime/platform/file_system.h"

#include <exception>
#include <utility>

#include "runtime/platform/posix_file_system.h"

namespace taldo::platform {
namespace {

FileSystem* installed = nullptr;

}  // namespace

std::vector<DosError> FileSystem::SyncAll(const std::vector<DosFile>& files) {
  // Each helper writes only its own slot; the slots are read after the joins.
  std::vector<DosError> results(files.size());
  std::vector<std::thread> helpers;
  std::vector<bool> started(files.size(), false);
  try {
    helpers.reserve(files.size());
  } catch (const std::exception&) {
    // Without room to keep helpers every file is synced here.
  }
  for (size_t i = 1; i < files.size() && helpers.capacity() >= files.size();
       ++i) {
    const DosFile file = files[i];
    DosError* slot = &results[i];
    std::thread helper;
    try {
      started[i] =
          StartThread([this, file, slot] { *slot = Sync(file); }, &helper);
    } catch (const std::exception&) {
      started[i] = false;
    }
    if (started[i]) helpers.push_back(std::move(helper));
  }
  if (!files.empty()) results[0] = Sync(files[0]);
  for (size_t i = 1; i < files.size(); ++i) {
    if (!started[i]) results[i] = Sync(files[i]);
  }
  for (std::thread& helper : helpers) helper.join();
  return results;
}

bool FileSystem::StartThread(std::function<void()> work, std::thread* thread) {
  // std::thread reports a thread that cannot be started (no memory, the
  // process's thread limit) by throwing; the caller does the work itself.
  try {
    *thread = std::thread(std::move(work));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

FileSystem& CurrentFileSystem() {
  if (installed != nullptr) return *installed;
  static PosixFileSystem posix;
  return posix;
}

ScopedFileSystem::ScopedFileSystem(FileSystem* file_system)
    : previous_(installed) {
  installed = file_system;
}

ScopedFileSystem::~ScopedFileSystem() { installed = previous_; }

}  // namespace taldo::platform
