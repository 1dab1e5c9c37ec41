// The device text of a report: which file it names and how it is opened.
//
// The device value is taken as text with trailing blanks removed, then:
//   "+NAME"  the "+" becomes a blank, the text is trimmed at both ends, and
//            the file is appended to (created when missing);
//   "*NAME"  likewise with "*", the file is created (an existing one is
//            emptied) and closing the report prints no final footer;
//   "NAME"   the file is created (an existing one is emptied).
// Names are full paths or relative to the current folder; "\" is taken as
// "/", and "." and ".." are resolved, so that one file always has one full
// path in the table of open files.
#ifndef TALDO_RUNTIME_REPORT_DEVICE_NAME_H_
#define TALDO_RUNTIME_REPORT_DEVICE_NAME_H_

#include <string>
#include <string_view>

namespace taldo::report {

// Fixed prefix characters of device texts.
inline constexpr char kAppendPrefix = '+';
inline constexpr char kNoFooterPrefix = '*';

struct DeviceName {
  std::string name;              // the file name, possibly empty
  bool append = false;           // "+": write at the end of the file
  bool no_final_footer = false;  // "*": close prints no footer
};

DeviceName ParseDeviceText(std::string_view device_text);

// True when the device text asks for no final footer.
bool SkipsFinalFooter(std::string_view device_text);

// `name` as a full path: relative names get `current_directory` in front;
// "\" becomes "/"; empty, "." and ".." components are resolved ("/.." stays
// at the root).
std::string FullReportPath(std::string_view name,
                           std::string_view current_directory);

}  // namespace taldo::report

#endif  // TALDO_RUNTIME_REPORT_DEVICE_NAME_H_
