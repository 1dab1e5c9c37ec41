// The texts that G_OPENFILES2 shows while it opens a file: the bottom-line
// notices and the stop messages.
//
// The file's name is held in a STRING 64 (FILE_NAME).  The bottom-line
// notices use it without trailing blanks and are centred over the 80
// columns of row 25; the stop messages use it padded to 64 characters, as
// the stop screen receives them.  Because the stop screen shows only the
// first 46 characters of its message, each stop also has a reason line: the
// same words with the name clipped, which G_OPENFILES2 writes on the bottom
// line so that the cause of the stop stays readable.
#ifndef TALDO_APP_OPEN_MESSAGES_H_
#define TALDO_APP_OPEN_MESSAGES_H_

#include <string>
#include <string_view>

namespace taldo::app {

// Length of FILE_NAME (STRING 64).
inline constexpr int kFileNameLength = 64;
// The bottom line and its width.
inline constexpr int kBottomRow = 25;
inline constexpr int kScreenWidth = 80;

// FILE_NAME: `name` cut or blank-filled to 64 characters.
std::string FileNameVariable(std::string_view name);

// "SHARING FILE: " + the clipped name, centred in 80 columns.
std::string SharingLine(std::string_view file_name);
// "REBUILDING KEY FILES FOR " + the clipped name, centred in 80 columns.
std::string RebuildingLine(std::string_view file_name);

// Why the opening stops.
enum class OpenFailure {
  kMemoMissing,  // "Cannot Open Memo File for " + name + message
  kShare,        // "Cannot Share " + name + " - Error: " + message
  kBuild,        // "Cannot Build " ...
  kCreate,       // "Cannot Create " ...
};

struct OpenStop {
  std::string message;  // the stop screen's message (name padded to 64)
  std::string reason;   // the bottom-line reason (name clipped)
};

// The stop for `failure` with the file name `file_name` (FILE_NAME) and the
// run-time's error message `error_text`.
OpenStop MakeOpenStop(OpenFailure failure, std::string_view file_name,
                      std::string_view error_text);

}  // namespace taldo::app

#endif  // TALDO_APP_OPEN_MESSAGES_H_
