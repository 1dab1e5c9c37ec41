// The sequence position shared by SET, NEXT, PREVIOUS and SKIP: loading a
// key position into the station's traversal, keeping the position entry, and
// finding the position again after another station changed the file.
#ifndef TALDO_RUNTIME_FILES_SEQUENCE_H_
#define TALDO_RUNTIME_FILES_SEQUENCE_H_

#include <cstdint>
#include <string_view>

#include "runtime/files/file_control.h"

namespace taldo::files {

// Makes `at` the sequence position (traversal, key position, position entry).
// A failure of the tree stops with the key file's name.
void LoadPosition(RecordFile* file, KeyFile* key, const KeyPosition& at,
                  std::string_view text);
// The position entry from the traversal's entry (record number and value).
void PositionEntryFromTraversal(RecordFile* file);
// Searches the position entry again (NEXT step 6): with its record number,
// and when that finds nothing past the end while the position comes from SET,
// by value alone.  Returns the search result (kSearch...).
int FindPositionAgain(RecordFile* file, KeyFile* key, std::string_view text);
// Makes the sequence key the only tree that moves the traversal.
void AttachTraversal(RecordFile* file);

// In shared mode: RefreshHeader keeping the lock, and whether the change stamp
// differs from the one remembered (which is then remembered).  Errors stop.
bool RefreshAndNoteChange(RecordFile* file, std::string_view text);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_SEQUENCE_H_
