// CREATE: the file name, the checks that come before anything is closed or
// written (a key too long for its key file among them), the close of an open
// file, the new file set (create_file_set.h) and the OPEN that leaves it open
// exclusively; and the start's form of it, which leaves a set another
// station has just made as it is.
#include <string>

#include "runtime/core/error.h"
#include "runtime/files/create_file_set.h"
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

// The steps both forms share, up to the new set in place (or, with kKeep,
// the set found made).  Returns the error code to give back; stops as
// CREATE stops.
int MakeSet(RecordFile& file, ExistingSet existing) {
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
  CreateOptions options;
  options.existing = existing;
  const CreateResult created =
      CreateFileSet(&file.fcb, path, CreateKeyFile, options);
  if (created.stop) {
    core::FatalError(created.code,
                     created.name.empty() ? kTextCreate : created.name);
  }
  return Return(created.code);
}

}  // namespace

int Create(RecordFile& file) {
  if (int code = MakeSet(file, ExistingSet::kReplace); code != 0) return code;
  return Open(file);
}

int CreateIfMissing(RecordFile& file) {
  return MakeSet(file, ExistingSet::kKeep);
}

}  // namespace taldo::files
