// The table of open files: every data, key, memo and other file the program
// holds open, with its full path, DOS handle, kind and state letters.  OPEN
// refuses a second entry for the same path with 51 "FILE ALREADY OPEN"; stops
// name a failing file by the path found here; the dump file lists the table.
//
// The program has one table (ProcessOpenFiles).  A test that plays two
// stations inside one process gives each station a table of its own.
#ifndef TALDO_RUNTIME_PLATFORM_OPEN_FILE_TABLE_H_
#define TALDO_RUNTIME_PLATFORM_OPEN_FILE_TABLE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace taldo::platform {

// Result codes of Add (fixed run-time error numbers).
inline constexpr int kFileAlreadyOpen = 51;
inline constexpr int kOpenTableNoMemory = 8;

enum class OpenFileKind { kFile, kKey, kIndex, kMemo, kDos, kReport, kOther };

// The four-letter kind shown in the dump ("FILE", "KEY", "INDX", ...).
const char* OpenFileKindName(OpenFileKind kind);

struct OpenFileEntry {
  std::string path;  // full path
  int handle = -1;
  OpenFileKind kind = OpenFileKind::kOther;
  // State letters of a data file: 'C' closed, 'O' exclusive, 'S' shared;
  // 'L' while its busy mark is set; 'R' when read-only; blanks otherwise.
  char state[3] = {' ', ' ', ' '};
};

class OpenFileTable {
 public:
  OpenFileTable() = default;
  OpenFileTable(const OpenFileTable&) = delete;
  OpenFileTable& operator=(const OpenFileTable&) = delete;

  // Enters a file: 0, or 51 when an entry with the same path exists (paths
  // compare exactly; they are full paths built the same way).
  int Add(const std::string& path, int handle, OpenFileKind kind);
  // Removes the entry of `handle`; false when there is none.
  bool Remove(int handle);
  // The entry of `handle` or of `path`, nullptr when absent.
  const OpenFileEntry* FindHandle(int handle) const;
  const OpenFileEntry* FindPath(const std::string& path) const;
  // Sets the state letters of the entry of `handle` (no effect when absent).
  void SetState(int handle, char open_state, char busy, char read_only);

  const std::vector<OpenFileEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<OpenFileEntry> entries_;
};

// The table of this program.
OpenFileTable& ProcessOpenFiles();

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_OPEN_FILE_TABLE_H_
