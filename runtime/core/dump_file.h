// The dump file "KORVANE.DMP": every fatal error appends its report and the
// system description to it, in the current directory.  The file is plain
// text with "\r\n" line ends; it is only ever appended to, so the reports of
// every run (and of every station working in the directory) follow each
// other.  Failures while writing it are ignored.
//
// System description (fixed line formats, one line each):
//   "COMPUTER  :%s 80%u %s"      machine type, processor class, "8087" when a
//                                numeric coprocessor is present (else "")
//   "OPER. SYS.:%u.%u"           system major and minor version
//   "CONV MEM  :%7lu %7lu"       free and total main memory (KB)
//   "RAM VM    :%7lu %7lu"       the in-memory pool of a memory manager: this
//                                program has none, so 0 0
//   "DISK VM   :%7lu %7lu"       free and total swap space (KB)
//   "ALL       :%7lu %7lu"       the sums of the three lines above
//   "OPEN FILES:"                only when a file is open; then one line per
//                                open file, "%3d| %02X %4.4s %c%c%c %-.78s"
//                                (number from 1, handle, kind, three state
//                                letters, full path), trailing blanks removed
//   "-------------------"        closes every report
#ifndef TALDO_RUNTIME_CORE_DUMP_FILE_H_
#define TALDO_RUNTIME_CORE_DUMP_FILE_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/system_info.h"

namespace taldo::core {

// Fixed: the dump file's name, in the current directory.
inline constexpr std::string_view kDumpFileName = "KORVANE.DMP";
inline constexpr std::string_view kDumpSeparator = "-------------------\r\n";

// One entry of the table of open files, as the file manager describes it.
struct OpenFileLine {
  int handle = 0;
  std::string kind;           // "FILE", "KEY", "INDX", "MEMO", "DOS", ...
  std::string state = "   ";  // three letters, e.g. "SL ", "C  ", "   "
  std::string path;           // full path
};

// The file manager supplies the table of open files (none until it does).
using OpenFilesSupplier = std::function<std::vector<OpenFileLine>()>;
void SetOpenFilesSupplier(OpenFilesSupplier supplier);

// One line of the "OPEN FILES:" section for entry `number` (from 1), with its
// "\r\n".
std::string FormatOpenFileLine(int number, const OpenFileLine& file);

// The system description for the given figures and open files, ending with
// the dashed line.
std::string FormatSystemDescription(const platform::SystemFigures& figures,
                                    const std::vector<OpenFileLine>& files);

// The system description of this machine and the open files now.
std::string CurrentSystemDescription();

// Appends `text` to the dump file; false when it could not be written.
bool AppendToDumpFile(std::string_view text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_DUMP_FILE_H_
