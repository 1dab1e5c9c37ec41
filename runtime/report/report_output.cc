#include "runtime/report/report_output.h"

#include <string>

#include "runtime/core/critical_error.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/open_file_table.h"
#include "runtime/platform/printer.h"
#include "runtime/report/device_name.h"

namespace taldo::report {
namespace {

// Report files: write-only, shared with every other opener.
constexpr uint8_t kReportFileMode =
    platform::kAccessWrite | platform::kShareDenyNone;

core::CriticalError PrinterDevice() {
  core::CriticalError device;
  device.device = core::CriticalDevice::kCharacter;
  device.device_name = core::kPrinterDeviceName;
  device.writing = true;
  return device;
}

// The printer hands over what is pending when the program ends.
void ClosePrinterAtEnd() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  core::AddEndStep(core::EndStepOrder::kPrinter, "printer",
                   [] { platform::CurrentPrinter().Close(); });
}

// Creates `path` empty (or empties it) and lets go of it again, so that it
// can be opened shared.
platform::DosError CreateEmpty(const std::string& path) {
  platform::DosFile created;
  platform::DosError error = platform::DosCreate(path, &created);
  if (!error.ok()) return error;
  return platform::DosClose(&created);
}

// Opens the named file; 0 with the state set to the file, or an error code
// with the state untouched.
int OpenFileOutput(const DeviceName& device, ReportState& state) {
  if (device.name.empty()) return platform::kDosPathNotFound;
  std::string current;
  platform::DosError error = platform::DosCurrentDirectory(&current);
  if (!error.ok()) return error.code;
  std::string path = FullReportPath(device.name, current);
  platform::OpenFileTable& table = platform::ProcessOpenFiles();
  // Checked before anything is created: a second report on the same path
  // must not empty the file the first one is writing.
  if (table.FindPath(path) != nullptr) return platform::kFileAlreadyOpen;

  platform::DosFile file;
  if (device.append) {
    error = platform::DosOpen(path, kReportFileMode, &file);
    if (error.code == platform::kDosFileNotFound) {
      error = CreateEmpty(path);
      if (error.ok()) error = platform::DosOpen(path, kReportFileMode, &file);
    }
  } else {
    error = CreateEmpty(path);
    if (error.ok()) error = platform::DosOpen(path, kReportFileMode, &file);
  }
  if (!error.ok()) return error.code;

  uint64_t size = 0;
  if (device.append) {
    error = platform::DosFileSize(file, &size);
    if (!error.ok()) {
      platform::DosClose(&file);
      return error.code;
    }
  }
  int added = table.Add(path, file.handle(), platform::OpenFileKind::kReport);
  if (added == platform::kOpenTableNoMemory) {
    platform::DosClose(&file);
    core::FatalError(core::error_code::kInsufficientMemory);
  }
  if (added != 0) {
    platform::DosClose(&file);
    return added;
  }
  state.file = file;
  state.offset = size;
  state.output = ReportOutput::kFile;
  return 0;
}

}  // namespace

int OpenReportOutput(Report& report) {
  ReportState& state = report.state();
  state.output = ReportOutput::kPrinter;
  const std::optional<core::Descriptor>& device = report.options().device;
  if (!device) return 0;
  return OpenFileOutput(ParseDeviceText(core::ToText(*device)), state);
}

int WriteReportOutput(Report& report, std::string_view bytes) {
  ReportState& state = report.state();
  if (state.output != ReportOutput::kFile) return WriteToPrinter(bytes);
  platform::DosError error =
      platform::DosWrite(state.file, state.offset, bytes.data(), bytes.size());
  if (!error.ok()) return error.code;
  state.offset += bytes.size();
  return 0;
}

int CloseReportOutput(Report& report) {
  ReportState& state = report.state();
  int code = 0;
  if (state.output == ReportOutput::kFile) {
    platform::ProcessOpenFiles().Remove(state.file.handle());
    code = platform::DosClose(&state.file).code;
    state.offset = 0;
  } else if (state.output == ReportOutput::kPrinter) {
    code = EndPrinterJob();
  }
  state.output = ReportOutput::kClosed;
  return code;
}

int WriteToPrinter(std::string_view bytes) {
  ClosePrinterAtEnd();
  platform::Printer& printer = platform::CurrentPrinter();
  return core::RunDeviceOperation(PrinterDevice(),
                                  [&] { return printer.Write(bytes); })
      .code;
}

int EndPrinterJob() {
  ClosePrinterAtEnd();
  platform::Printer& printer = platform::CurrentPrinter();
  bool last_failed = false;
  platform::DosError error = core::RunDeviceOperation(PrinterDevice(), [&] {
    platform::DosError result = printer.EndJob();
    last_failed = !result.ok();
    return result;
  });
  // Failed or ignored: the job is not handed over later with another one.
  if (last_failed) printer.DiscardJob();
  return error.code;
}

}  // namespace taldo::report
