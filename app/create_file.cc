#include "app/create_file.h"

#include "runtime/files/statements.h"

namespace taldo::app {

int CreateFile(files::RecordFile& file) { return files::Create(file); }

}  // namespace taldo::app
