// CREATE: the file name, the checks that come before anything is closed or
// written (a key too long for its key file among them), the close of an open
// file, the new file set (data_file.h CreateFileSet) and the OPEN that leaves
// it open exclusively.
#include <string>

#include "runtime/core/error.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_format.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"
#include "runtime/platform/dos_file.h"

namespace taldo::files {
namespace {

int Return(int code) {
  core::SetErrorCode(code);
  return code;
}

// The ordinal of the first key whose file CREATE makes but a key tree cannot
// hold (longer than kMaxTreeKeyLength), or 0.  It is found before anything
// is written, so that such a declaration leaves no stray data file behind.
int KeyTooLongForATree(const FileDeclaration& decl) {
  int ordinal = 0;
  for (const KeyDeclaration& key : decl.keys) {
    ++ordinal;
    if (!key.is_index() && key.length() > kMaxTreeKeyLength) return ordinal;
  }
  return 0;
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
  if (int ordinal = KeyTooLongForATree(file.declaration()); ordinal != 0) {
    core::FatalError(kErrorInCreate, KeyFileName(path, ordinal));
  }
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
