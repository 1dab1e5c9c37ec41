/*
 * Turns the entries of an open-file table into the dump file's lines, and installs once per
 * process a supplier that builds those lines from the program's table whenever the dump asks.
 */
#include "runtime/files/data_file_dump.h"

namespace taldo::files {

std::vector<core::OpenFileLine> OpenFileLinesForDump(
    const platform::OpenFileTable& table) {
  std::vector<core::OpenFileLine> lines;
  for (const platform::OpenFileEntry& entry : table.entries()) {
    core::OpenFileLine line;
    line.handle = entry.handle;
    line.kind = platform::OpenFileKindName(entry.kind);
    // Only a data-file entry carries its three state letters; every other kind shows three blanks.
    line.state = entry.kind == platform::OpenFileKind::kFile
                     ? std::string(entry.state, 3)
                     : std::string(3, ' ');
    line.path = entry.path;
    lines.push_back(std::move(line));
  }
  return lines;
}

void ConnectOpenFilesToDumpFile() {
  static bool connected = false;
  if (connected) return;
  connected = true;
  core::SetOpenFilesSupplier(
      [] { return OpenFileLinesForDump(platform::ProcessOpenFiles()); });
}

}  // namespace taldo::files
