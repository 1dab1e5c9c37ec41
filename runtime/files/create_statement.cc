// CREATE: the file name, the checks that come before anything is closed or
// written, the close of an open file, the new file set (data_file.h
// CreateFileSet) and the OPEN that leaves it open exclusively.
#include <string>

#include "runtime/core/error.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"
#include "runtime/platform/dos_file.h"

namespace taldo::files {
namespace {

int Return(int code) {
  core::SetErrorCode(code);
  return code;
}

}  // namespace

int Create(RecordFile& file) {
  core::SetErrorCode(0);
  std::string path;
  if (int code = BuildFileName(file.declaration().name, &path); code != 0) {
    return Return(code);
  }
  // The checks that need nothing closed come first, so that a refused CREATE
  // leaves an open file as it was.
  if (!file.declaration().creatable()) return Return(kNoCreateAttribute);
  const std::string log = LogFileName(path);
  if (platform::DosFileExists(log)) core::FatalError(kLogoutAlreadyActive, log);
  if (file.is_open()) Close(file);
  file.fcb.operation = kOpCreate;
  const CreateResult created = CreateFileSet(&file.fcb, path, CreateKeyFile);
  if (created.stop) {
    core::FatalError(created.code,
                     created.name.empty() ? kTextCreate : created.name);
  }
  if (created.code != 0) return Return(created.code);
  return Open(file);
}

}  // namespace taldo::files
