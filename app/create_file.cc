#include "app/create_file.h"

#include <string>
#include <string_view>

#include "runtime/core/error.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/statements.h"

namespace taldo::app {
namespace {

// Statement text of CREATE's stops (fixed).
constexpr std::string_view kTextCreate = "ERROR IN CREATE";

}  // namespace

int CreateFile(files::RecordFile& file) {
  core::SetErrorCode(0);
  std::string path;
  if (int code = files::BuildFileName(file.declaration().name, &path);
      code != 0) {
    core::SetErrorCode(code);
    return code;
  }
  if (file.is_open()) files::Close(file);
  const files::CreateResult created =
      files::CreateFileSet(&file.fcb, path, files::CreateKeyFile);
  if (created.stop) {
    core::FatalError(created.code,
                     created.name.empty() ? kTextCreate : created.name);
  }
  if (created.code != 0) {
    core::SetErrorCode(created.code);
    return created.code;
  }
  return files::Open(file);
}

}  // namespace taldo::app
