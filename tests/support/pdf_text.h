// The text of a PDF document as a reader extracts it, through poppler's
// pdftotext (-layout), for tests of printed documents.  Tests skip when the
// tool is not installed (package poppler-utils).
#ifndef TALDO_TESTS_SUPPORT_PDF_TEXT_H_
#define TALDO_TESTS_SUPPORT_PDF_TEXT_H_

#include <stdio.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace taldo::test_support {

inline bool HavePdfToText() {
  return std::system("command -v pdftotext >/dev/null 2>&1") == 0;
}

// Text split into pages at form feeds, each page as its non-blank lines
// with runs of blanks made one blank and no blanks at either end; carriage
// returns are dropped.  A last page without a form feed counts when it has
// a line.
inline std::vector<std::vector<std::string>> PageLines(
    const std::string& text) {
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> page;
  std::string line;
  auto end_line = [&] {
    std::istringstream words(line);
    std::string word;
    std::string joined;
    while (words >> word) joined += (joined.empty() ? "" : " ") + word;
    if (!joined.empty()) page.push_back(joined);
    line.clear();
  };
  for (char c : text) {
    if (c == '\f') {
      end_line();
      pages.push_back(std::move(page));
      page.clear();
    } else if (c == '\n') {
      end_line();
    } else if (c != '\r') {
      line += c;
    }
  }
  end_line();
  if (!page.empty()) pages.push_back(std::move(page));
  return pages;
}

// A document's pages, each as its non-blank lines with runs of blanks made
// one blank and no blanks at either end; nothing when pdftotext fails (not
// a valid document).  pdftotext ends every page with a form feed.
inline std::optional<std::vector<std::vector<std::string>>> PdfPageLines(
    const std::string& path) {
  const std::string command = "pdftotext -layout -enc UTF-8 '" + path + "' -";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    text.append(buffer, n);
  }
  if (::pclose(pipe) != 0) return std::nullopt;
  return PageLines(text);
}

}  // namespace taldo::test_support

#endif  // TALDO_TESTS_SUPPORT_PDF_TEXT_H_
