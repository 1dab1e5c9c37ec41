/*
 * Builds the plain-text system description that follows each fatal report in the dump file, and
 * appends text to that file. FormatSystemDescription assembles fixed-format lines from platform
 * figures and an open-file table, using MemoryLine and FormatOpenFileLine.
 * CurrentSystemDescription feeds it the live figures and whatever the supplier registered through
 * SetOpenFilesSupplier returns.
 */
#include "runtime/core/dump_file.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "runtime/platform/small_files.h"

namespace taldo::core {
namespace {

// Machine type shown when the machine cannot be named.
constexpr std::string_view kUnknownMachine = "IBM comp(?)";

// Function-local static, so it exists before anyone registers a supplier and starts out empty.
OpenFilesSupplier& Supplier() {
  static OpenFilesSupplier supplier;
  return supplier;
}

// The caller pads the label to ten characters; each figure is right-aligned in seven columns and
// just widens past seven digits, e.g. 640 gives "    640".
std::string MemoryLine(const char* label, uint64_t free_kb, uint64_t total_kb) {
  char line[96];
  std::snprintf(line, sizeof line, "%s:%7" PRIu64 " %7" PRIu64 "\r\n", label,
                free_kb, total_kb);
  return line;
}

// A state shorter than three letters is padded with blanks, so "C" prints as 'C', ' ', ' '.
char StateLetter(const std::string& state, size_t i) {
  return i < state.size() ? state[i] : ' ';
}

}  // namespace

void SetOpenFilesSupplier(OpenFilesSupplier supplier) {
  Supplier() = std::move(supplier);
}

std::string FormatOpenFileLine(int number, const OpenFileLine& file) {
  char line[160];
  // %4.4s cuts kind to four characters and right-aligns shorter ones; the path is cut to 78
  // characters.
  std::snprintf(line, sizeof line, "%3d| %02X %4.4s %c%c%c %-.78s", number,
                static_cast<unsigned>(file.handle), file.kind.c_str(),
                StateLetter(file.state, 0), StateLetter(file.state, 1),
                StateLetter(file.state, 2), file.path.c_str());
  std::string text = line;
  // Blank state letters or an empty path leave trailing blanks that are removed here.
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text + "\r\n";
}

std::string FormatSystemDescription(const platform::SystemFigures& figures,
                                    const std::vector<OpenFileLine>& files) {
  std::string text;
  char line[160];
  const std::string machine =
      figures.machine.empty() ? std::string(kUnknownMachine) : figures.machine;
  // Processor 286 prints as "80286"; without a coprocessor the line keeps a trailing blank, which
  // is not trimmed.
  std::snprintf(line, sizeof line, "COMPUTER  :%.40s 80%u %s\r\n",
                machine.c_str(), figures.processor,
                figures.coprocessor ? "8087" : "");
  text += line;
  std::snprintf(line, sizeof line, "OPER. SYS.:%u.%u\r\n", figures.os_major,
                figures.os_minor);
  text += line;
  text +=
      MemoryLine("CONV MEM  ", figures.memory_free_kb, figures.memory_total_kb);
  text += MemoryLine("RAM VM    ", 0, 0);
  text += MemoryLine("DISK VM   ", figures.swap_free_kb, figures.swap_total_kb);
  text +=
      MemoryLine("ALL       ", figures.memory_free_kb + figures.swap_free_kb,
                 figures.memory_total_kb + figures.swap_total_kb);
  if (!files.empty()) {
    text += "OPEN FILES:\r\n";
    for (size_t i = 0; i < files.size(); ++i) {
      text += FormatOpenFileLine(static_cast<int>(i + 1), files[i]);
    }
  }
  text += kDumpSeparator;
  return text;
}

// With no supplier registered, the file list stays empty and the "OPEN FILES:" section is left
// out.
std::string CurrentSystemDescription() {
  std::vector<OpenFileLine> files;
  if (Supplier()) files = Supplier()();
  return FormatSystemDescription(platform::CurrentSystemFigures(), files);
}

bool AppendToDumpFile(std::string_view text) {
  return platform::AppendToFile(std::string(kDumpFileName), text);
}

}  // namespace taldo::core
