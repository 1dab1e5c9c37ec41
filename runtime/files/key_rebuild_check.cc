/*
 * Decides from a failed SHARE or OPEN code whether rebuilding the keys would repair it, by trying
 * the BUILD open steps and then restoring the file and the error state.
 */
#include "runtime/files/key_rebuild_check.h"

#include <string>

#include "runtime/core/error.h"
#include "runtime/files/data_file_header.h"
#include "runtime/files/key_format.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"

namespace taldo::files {

bool KeyFilesMustBeRebuilt(RecordFile& file, int code) {
  if (code == kMustRebuild) return true;
  if (code != kDataFileMismatch && code != kKeyErrorInvalid) return false;
  if (file.fcb.is_open()) return false;
  bool stop = false;
  std::string name;
  const int opened = OpenSteps(&file, kOpBuild, &stop, &name);
  if (file.fcb.is_open()) Close(file);
  // Restores the caller's error code, which the trial open may have replaced.
  core::SetErrorCode(code);
  return opened == 0;
}

}  // namespace taldo::files
