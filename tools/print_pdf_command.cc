// taldofile print-pdf IN OUT: a saved printer file (PRINTER.TXT, or any
// file a report was printed to) drawn as a PDF document, one page per form
// feed, through the same PDF printer that TALDO_PRINTER=NAME.pdf uses.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/paper_size.h"
#include "runtime/platform/printer.h"
#include "runtime/platform/printer_devices.h"
#include "runtime/platform/printer_pages.h"
#include "runtime/platform/process.h"
#include "runtime/platform/small_files.h"
#include "runtime/platform/standard_streams.h"
#include "tools/commands.h"

namespace taldo::tools {
namespace {

constexpr std::string_view kPrintPdfHelp =
    "Usage: taldofile print-pdf IN OUT\n"
    "\n"
    "Draws the printer file IN (PRINTER.TXT, or any file TALDO printed\n"
    "reports to) as the PDF document OUT: one page per form feed, in a\n"
    "monospaced font that has the box-drawing and accented characters.\n"
    "The font is as large as the widest line and the longest page allow,\n"
    "but never smaller than 132 columns across the page: a longer line is\n"
    "wrapped onto the lines below it (no character is lost), and a page\n"
    "longer than fits continues on the next one.\n"
    "The paper is TALDO_PAPER (a4 or letter), else the locale's (letter\n"
    "for the United States, Canada, Mexico and a few more, else A4).  OUT\n"
    "is written under a temporary name in its folder and renamed when it\n"
    "is complete, replacing an earlier OUT.  The file set is not used.\n"
    "Exit status: 0 written, 1 IN holds nothing to print (only blanks and\n"
    "control bytes: line ends, form feeds, NULs), 2 IN cannot be read or\n"
    "OUT cannot be written (an earlier OUT is left as it was), 64 bad\n"
    "arguments.\n";

// The largest printer file taken (fixed): thousands of report pages.
constexpr size_t kMaxPrinterFileBytes = 64u << 20;

// Why a printer job failed, from its critical type.
std::string JobProblem(const platform::DosError& error) {
  switch (error.extended) {
    case platform::kPrinterNotReady:
      return "cannot create a file in its folder";
    case platform::kPrinterOutOfPaper:
      return "the disk is full";
    default:
      return "cannot write it (" + CodeText(error.code) + ")";
  }
}

}  // namespace

int PrintPdfCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    platform::WriteStandardOutput(kPrintPdfHelp);
    return kExitOk;
  }
  if (args.size() != 2 || args[0].empty() || args[1].empty() ||
      args[0][0] == '-' || args[1][0] == '-') {
    Complain("print-pdf needs the printer file and the PDF file to write");
    platform::WriteStandardError(kPrintPdfHelp);
    return kExitUsage;
  }
  const std::string& in = args[0];
  const std::string& out = args[1];
  std::string bytes;
  if (!platform::ReadFileHead(in, kMaxPrinterFileBytes + 1, &bytes)) {
    Complain("cannot read " + in);
    return kExitCannotOpen;
  }
  if (bytes.size() > kMaxPrinterFileBytes) {
    Complain(in + " is larger than 64 MiB");
    return kExitProblems;
  }
  // Blanks, line ends, form feeds and other control bytes alone (a file of
  // NULs, of form feeds) would make nothing but empty pages.
  if (!platform::PrintsInk(bytes)) {
    Complain(in + " holds nothing to print");
    return kExitProblems;
  }
  std::unique_ptr<platform::Printer> printer =
      platform::MakePdfPrinter(out, platform::CurrentPaper());
  platform::DosError error = printer->Write(bytes);
  if (error.ok()) error = printer->EndJob();
  if (!error.ok()) {
    printer->DiscardJob();
    Complain("cannot make " + out + ": " + JobProblem(error));
    return kExitCannotOpen;
  }
  return kExitOk;
}

}  // namespace taldo::tools
