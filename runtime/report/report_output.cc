#include "runtime/report/report_output.h"

#include <functional>
#include <optional>
#include <string>

#include "runtime/core/critical_error.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/core/keyboard_break_poll.h"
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

// The printer hands over what is pending when the program ends, and a wait
// for the printer answers a keyboard break.
void ClosePrinterAtEnd() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  core::AddEndStep(core::EndStepOrder::kPrinter, "printer",
                   [] { platform::CurrentPrinter().Close(); });
  platform::SetPrinterWaitHook([] {
    core::PollKeyboardBreak();
    return false;
  });
}

// The error code a failed printer operation gives the statement (never 0).
int FailureCode(const platform::DosError& error) {
  return error.code != 0 ? error.code : platform::kDosUnknownError;
}

// Runs a printer operation under the critical-error rules.  With `ignored`
// (a report's printing): a failure after an earlier Ignore is not asked
// about again, and an Ignore answer is noted there.
int RunPrinterOperation(const std::function<platform::DosError()>& operation,
                        bool* ignored) {
  ClosePrinterAtEnd();
  for (;;) {
    const platform::DosError result = operation();
    if (result.ok()) return 0;
    const std::optional<int> type = core::CriticalTypeOf(result);
    if (!type || (ignored != nullptr && *ignored)) return FailureCode(result);
    core::CriticalError error = PrinterDevice();
    error.type = *type;
    switch (core::CurrentCriticalErrorHandler().Decide(error)) {
      case core::CriticalAction::kRetry:
        continue;
      case core::CriticalAction::kIgnore:
        if (ignored != nullptr) *ignored = true;
        return 0;
      case core::CriticalAction::kFail:
        return FailureCode(result);
      case core::CriticalAction::kAbort:
        core::CriticalErrorAbort();
    }
    return FailureCode(result);  // an answer outside the four counts as Fail
  }
}

int WriteBytes(std::string_view bytes, bool* ignored) {
  platform::Printer& printer = platform::CurrentPrinter();
  return RunPrinterOperation([&] { return printer.Write(bytes); }, ignored);
}

int EndJob(bool* ignored) {
  platform::Printer& printer = platform::CurrentPrinter();
  bool last_failed = false;
  const int code = RunPrinterOperation(
      [&] {
        platform::DosError result = printer.EndJob();
        last_failed = !result.ok();
        return result;
      },
      ignored);
  // Failed or ignored: the job is not handed over later with another one.
  if (last_failed) printer.DiscardJob();
  return code;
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
  state.printer_error = 0;
  state.printer_ignored = false;
  const std::optional<core::Descriptor>& device = report.options().device;
  if (!device) return 0;
  return OpenFileOutput(ParseDeviceText(core::ToText(*device)), state);
}

int WriteReportOutput(Report& report, std::string_view bytes) {
  ReportState& state = report.state();
  if (state.output != ReportOutput::kFile) {
    if (state.printer_error != 0) return state.printer_error;
    state.printer_error = WriteBytes(bytes, &state.printer_ignored);
    return state.printer_error;
  }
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
    if (state.printer_error != 0) {
      // Its remaining lines were dropped: so is what the job holds.
      ClosePrinterAtEnd();
      platform::CurrentPrinter().DiscardJob();
      code = state.printer_error;
    } else {
      code = EndJob(&state.printer_ignored);
      state.printer_error = code;  // the job was not handed over
    }
  }
  state.output = ReportOutput::kClosed;
  return code;
}

int WriteToPrinter(std::string_view bytes) {
  return WriteBytes(bytes, nullptr);
}

int EndPrinterJob() { return EndJob(nullptr); }

}  // namespace taldo::report
