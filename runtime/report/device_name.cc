/*
 * Splits a report's device text into a file name and open flags. It also turns a name into one
 * absolute path by splitting on both slash kinds and resolving dot components on a stack.
 */
#include "runtime/report/device_name.h"

#include <vector>

namespace taldo::report {
namespace {

std::string_view TrimRight(std::string_view text) {
  // Only blanks are trimmed, and an all-blank text gives an empty view.
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view()
                                       : text.substr(0, end + 1);
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view()
                                         : text.substr(start);
}

}  // namespace

DeviceName ParseDeviceText(std::string_view device_text) {
  std::string_view text = TrimRight(device_text);
  DeviceName device;
  if (!text.empty() &&
      (text.front() == kAppendPrefix || text.front() == kNoFooterPrefix)) {
    device.append = text.front() == kAppendPrefix;
    device.no_final_footer = text.front() == kNoFooterPrefix;
    text = Trim(text.substr(1));
  }
  device.name = std::string(text);
  return device;
}

bool SkipsFinalFooter(std::string_view device_text) {
  return !device_text.empty() && device_text.front() == kNoFooterPrefix;
}

std::string FullReportPath(std::string_view name,
                           std::string_view current_directory) {
  std::string joined;
  // For example, "a\..\b/./c" in "/home/u" becomes "/home/u/b/c". An empty name yields the current
  // directory itself.
  if (name.empty() || (name.front() != '/' && name.front() != '\\')) {
    joined = std::string(current_directory) + "/";
  }
  joined += name;
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= makes the text after the last separator a component too. A trailing separator adds only
  // an empty part, which is skipped.
  while (start <= joined.size()) {
    size_t end = joined.find_first_of("/\\", start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

}  // namespace taldo::report
