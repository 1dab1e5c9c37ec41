// A file set whose making was cut short by a creator that wrote the files in
// place (before sets were made whole, create_file_set.h): a data file that
// can hold no record, left without the rest of its set.  Such a set can
// never open (36 or 60 forever); it is recognised, and made again, only
// where nothing can be lost by that.
//
// A set is unfinished when its data file can be opened with no other
// station having it open (no creator is still writing it), no journal entry
// is beside it (the journal is missing or holds nothing past its fixed
// part), the data file has no room for a record (it is shorter than the
// header, the declaration block and one record), and either
//   1. its header and declaration block are not whole: cut short, not yet
//      written, or without the signature; or
//   2. its header counts no record, and the memo file the declaration asks
//      for is there but shorter than its header.
// A missing memo file alone is not taken for one (the set stops with 73, as
// one whose memo file was deleted does), nor are missing or damaged key
// files (46: the keys are rebuilt).
#ifndef TALDO_RUNTIME_FILES_UNFINISHED_SET_H_
#define TALDO_RUNTIME_FILES_UNFINISHED_SET_H_

#include <string>

#include "runtime/files/file_declaration.h"

namespace taldo::files {

bool IsUnfinishedSet(const FileDeclaration& decl, const std::string& data_path);

// For OPEN and SHARE, after they closed what they opened: the code 36
// (INVALID DATA FILE) or 60 (INVALID MEMO FILE) of an unfinished set is
// given as 2 (FILE NOT FOUND), so that a program that creates a missing set
// makes it again (create_file_set.h replaces an unfinished set as it would
// fill an empty folder).  Every other code is returned as it is.
int UnfinishedSetIsMissing(const FileDeclaration& decl,
                           const std::string& data_path, int code);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_UNFINISHED_SET_H_
