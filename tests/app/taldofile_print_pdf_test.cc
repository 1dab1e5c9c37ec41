// taldofile print-pdf: a saved printer file drawn as a PDF document.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/pdf_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs taldofile with `args` (words without quotes) in `dir`, its error
// output into `err`; its exit status.
int RunTool(const fs::path& dir, const std::string& args, const fs::path& err) {
  const std::string command = "cd '" + dir.string() + "' && '" +
                              TALDOFILE_BINARY + "' " + args +
                              " >/dev/null 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TaldofilePrintPdfTest, DrawsThePrinterFileOrSaysWhyNot) {
  ASSERT_NE(std::string(TALDOFILE_BINARY), "") << "taldofile is not built";
  taldo::test_support::TempFolder folder("taldofile_print_pdf_test");
  ASSERT_TRUE(folder.ok());
  const fs::path dir = folder.path();
  // Two report pages, the second boxed, and the carriage return after the
  // last form feed.
  std::ofstream(dir / "PRINTER.TXT", std::ios::binary)
      << "\rSCHEDULE\r\n\r\f\r\xda\xc4\xbf Page 2\r\n\r\f\r";
  std::ofstream(dir / "blank.txt", std::ios::binary) << "\r\n\r\n\f\r";
  // Nothing but NULs, nothing but form feeds: both print no character.
  std::ofstream(dir / "nul.txt", std::ios::binary) << std::string(1000, '\0');
  std::ofstream(dir / "ff.txt", std::ios::binary) << std::string(1000, '\f');
  const struct {
    std::string args;
    int status;
    std::string message;  // in the error output
  } kCases[] = {
      {"print-pdf PRINTER.TXT out.pdf", 0, ""},
      {"print-pdf missing.txt out.pdf", 2, "cannot read missing.txt"},
      {"print-pdf blank.txt out.pdf", 1, "holds nothing to print"},
      {"print-pdf nul.txt out.pdf", 1, "holds nothing to print"},
      {"print-pdf ff.txt out.pdf", 1, "holds nothing to print"},
      {"print-pdf PRINTER.TXT no-such-folder/out.pdf", 2,
       "cannot make no-such-folder/out.pdf"},
      {"print-pdf PRINTER.TXT", 64, "Usage: taldofile print-pdf IN OUT"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir / "out.pdf");
    const fs::path err = dir / "err.txt";
    EXPECT_EQ(RunTool(dir, c.args, err), c.status);
    const std::string errors = ReadFile(err);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(fs::exists(dir / "out.pdf"), c.status == 0);
    if (c.status == 0 && taldo::test_support::HavePdfToText()) {
      const std::vector<std::vector<std::string>> pages = {{"SCHEDULE"},
                                                           {"┌─┐ Page 2"}};
      EXPECT_EQ(taldo::test_support::PdfPageLines((dir / "out.pdf").string()),
                pages);
    }
  }
}

}  // namespace
