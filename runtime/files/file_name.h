// File names of a declared file set.  The data file's name is checked as a
// DOS path and expanded to a full path; the other files of the set take that
// path with the extension replaced:
//   memo file                       ".MEM"
//   key file of key ordinal n       ".K" + two base-36 digits of n
//   index file of key ordinal n     ".I" + two base-36 digits of n
// The key ordinal counts the keys and indexes of the file from 1 in
// declaration order; the digits are n div 36 and n mod 36, each 0-9 then A-Z.
#ifndef TALDO_RUNTIME_FILES_FILE_NAME_H_
#define TALDO_RUNTIME_FILES_FILE_NAME_H_

#include <string>
#include <string_view>

namespace taldo::files {

// Error codes of BuildFileName (fixed run-time error numbers).
inline constexpr int kInvalidFilename = 45;
inline constexpr int kInvalidFileExtension = 66;

// Forms the data file's full path from the declared name:
//  1. trailing blanks are cut; ".DAT" is added when the last component has no
//     extension;
//  2. the name must be a DOS path: components separated by "/" or "\", each
//     an 8.3 name of characters DOS accepts, "." and ".." allowed; drive
//     letters do not exist here; otherwise 45 "INVALID FILENAME";
//  3. a relative name gets the current directory in front; "." and ".." are
//     resolved; "\" becomes "/";
//  4. the extension is upper-cased; ".MEM", ".M00", ".LOG", ".T00" and ".K"
//     or ".I" followed by a digit 0-9 and a digit 1-9 give 66 "INVALID FILE
//     EXTENSION".
// Returns 0 with `*path` set, 45, 66, or a DOS error when the current
// directory cannot be read.  The letters of the name keep their case.
int BuildFileName(std::string_view declared_name, std::string* path);

// Same, relative to `current_directory` instead of the process's (tests and
// tools).
int BuildFileNameIn(std::string_view declared_name,
                    const std::string& current_directory, std::string* path);

// `path` with its extension replaced by `extension` (which includes the dot).
std::string ReplaceExtension(const std::string& path,
                             std::string_view extension);

std::string MemoFileName(const std::string& data_path);
std::string KeyFileName(const std::string& data_path, int key_ordinal);
std::string IndexFileName(const std::string& data_path, int key_ordinal);
// The path with the ".LOG" extension (a transaction log left behind).
std::string LogFileName(const std::string& data_path);
// The path with the ".JNL" extension: the set's journal (journal.h).
std::string JournalFileName(const std::string& data_path);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_FILE_NAME_H_
