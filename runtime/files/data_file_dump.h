// Connects the table of open files to the dump file, so that a fatal error
// lists every file the program holds open ("OPEN FILES:").
#ifndef TALDO_RUNTIME_FILES_DATA_FILE_DUMP_H_
#define TALDO_RUNTIME_FILES_DATA_FILE_DUMP_H_

#include <vector>

#include "runtime/core/dump_file.h"
#include "runtime/platform/open_file_table.h"

namespace taldo::files {

// The entries of `table` in the dump file's terms; only a data file shows
// its state letters.
std::vector<core::OpenFileLine> OpenFileLinesForDump(
    const platform::OpenFileTable& table);

// Installs the program's table (platform::ProcessOpenFiles) as the dump
// file's supplier of open files.  The first OPEN calls it; idempotent.
void ConnectOpenFilesToDumpFile();

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_DATA_FILE_DUMP_H_
