#include "app/create_file.h"

#include "runtime/files/create_file_set.h"

namespace taldo::app {

// The start creates the set only because SHARE found none; another station
// starting at the same moment may have made it since, and that set (which
// it may already be writing) is shared as it is, never made again.
int CreateFile(files::RecordFile& file) { return files::CreateIfMissing(file); }

}  // namespace taldo::app
