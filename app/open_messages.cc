/*
 * Builds the texts shown while a file is opened: the 64-character FILE_NAME value, centred
 * bottom-line notices that use the clipped name, and the stop message together with its reason
 * line. MakeOpenStop picks a prefix and separator for each OpenFailure and builds both texts from
 * the same words.
 */
#include "app/open_messages.h"

#include "runtime/core/string_functions.h"

namespace taldo::app {
namespace {

// The name is clipped before joining, so trailing blanks of a padded name do not shift the
// centring.
std::string CentredLine(std::string_view prefix, std::string_view file_name) {
  std::string text(prefix);
  text += core::Clip(file_name);
  return core::Centre(text, kScreenWidth);
}

}  // namespace

// "CASES" becomes 5 letters and 59 blanks; a name longer than 64 characters is cut at 64.
std::string FileNameVariable(std::string_view name) {
  std::string value(name.substr(0, kFileNameLength));
  value.resize(kFileNameLength, ' ');
  return value;
}

std::string SharingLine(std::string_view file_name) {
  return CentredLine("SHARING FILE: ", file_name);
}

std::string RebuildingLine(std::string_view file_name) {
  return CentredLine("REBUILDING KEY FILES FOR ", file_name);
}

OpenStop MakeOpenStop(OpenFailure failure, std::string_view file_name,
                      std::string_view error_text) {
  std::string_view prefix;
  // Between the name and the message; the memo stop has no separator of its
  // own (the padding of the name separates them).
  std::string_view separator = " - Error: ";
  // Each of the four OpenFailure values sets its own prefix; only kMemoMissing also drops the
  // separator.
  switch (failure) {
    case OpenFailure::kMemoMissing:
      prefix = "Cannot Open Memo File for ";
      separator = "";
      break;
    case OpenFailure::kShare:
      prefix = "Cannot Share ";
      break;
    case OpenFailure::kBuild:
      prefix = "Cannot Build ";
      break;
    case OpenFailure::kCreate:
      prefix = "Cannot Create ";
      break;
  }
  const std::string name = FileNameVariable(file_name);
  OpenStop stop;
  stop.message = std::string(prefix) + name + std::string(separator) +
                 std::string(error_text);
  // With an empty separator the reason uses one blank, so a clipped name never runs into the error
  // text: "Cannot Open Memo File for CASES X".
  stop.reason = std::string(prefix) + core::Clip(name) +
                std::string(separator.empty() ? " " : separator) +
                std::string(error_text);
  return stop;
}

}  // namespace taldo::app
