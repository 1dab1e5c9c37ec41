#include "runtime/report/report_output.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "runtime/core/critical_error.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/core/value.h"
#include "runtime/platform/clock.h"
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

PrinterStopWatch* g_stop_watch = nullptr;

// The printer hands over what is pending when the program ends, and a wait
// for the printer answers a keyboard break and looks for the stop key.
void ClosePrinterAtEnd() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  core::AddEndStep(core::EndStepOrder::kPrinter, "printer",
                   [] { platform::CurrentPrinter().Close(); });
  platform::SetPrinterWaitHook([] {
    core::PollKeyboardBreak();
    return g_stop_watch != nullptr && g_stop_watch->EndWait();
  });
}

// The error code a failed printer operation gives the statement (never 0).
int FailureCode(const platform::DosError& error) {
  return error.code != 0 ? error.code : platform::kDosUnknownError;
}

// How a printer operation ended: the statement's error code, and whether
// the operation itself succeeded (not so after an Ignore answer).
struct PrinterResult {
  int code = 0;
  bool done = false;
};

// A printer operation whose output did not reach the printer; the
// statement gets `code`.
PrinterResult Lost(ReportState* state, int code) {
  if (state != nullptr) state->printer_lost = true;
  return {code, false};
}

// Runs a printer operation under the critical-error rules.  With `state` (a
// report's printing): a failure after an earlier Ignore is not asked about
// again, and the answers are noted there: Ignore, output lost, stopped.
PrinterResult RunPrinterOperation(
    const std::function<platform::DosError()>& operation, ReportState* state) {
  ClosePrinterAtEnd();
  for (;;) {
    const platform::DosError result = operation();
    if (result.ok()) return {0, true};
    const int code = FailureCode(result);
    // The user stopped the report: in this wait, or in an earlier one and
    // the printer has failed since.
    if (result.extended == platform::kPrinterStopped ||
        (g_stop_watch != nullptr && g_stop_watch->stop_typed())) {
      if (state != nullptr) state->printer_stopped = true;
      return {code, false};
    }
    // From here on the operation's output does not reach the printer,
    // unless a retry gets it there.
    const std::optional<int> type = core::CriticalTypeOf(result);
    if (!type || (state != nullptr && state->printer_ignored)) {
      return Lost(state, code);
    }
    core::CriticalError error = PrinterDevice();
    error.type = *type;
    switch (core::CurrentCriticalErrorHandler().Decide(error)) {
      case core::CriticalAction::kRetry:
        continue;
      case core::CriticalAction::kIgnore:
        if (state != nullptr) state->printer_ignored = true;
        return Lost(state, 0);
      case core::CriticalAction::kFail:
        return Lost(state, code);
      case core::CriticalAction::kAbort:
        core::CriticalErrorAbort();
    }
    return Lost(state, code);  // an answer outside the four counts as Fail
  }
}

int CountFormFeeds(std::string_view bytes) {
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), kFormFeed));
}

PrinterResult WriteBytes(std::string_view bytes, ReportState* state) {
  platform::Printer& printer = platform::CurrentPrinter();
  const PrinterResult result =
      RunPrinterOperation([&] { return printer.Write(bytes); }, state);
  if (result.done && state != nullptr) {
    (printer.HoldsJobUntilEnd() ? state->pages_held : state->pages_delivered) +=
        CountFormFeeds(bytes);
  }
  return result;
}

PrinterResult EndJob(ReportState* state) {
  platform::Printer& printer = platform::CurrentPrinter();
  bool last_failed = false;
  const PrinterResult result = RunPrinterOperation(
      [&] {
        platform::DosError outcome = printer.EndJob();
        last_failed = !outcome.ok();
        return outcome;
      },
      state);
  // Failed, ignored or stopped: the job is not handed over later with
  // another one.
  if (last_failed) printer.DiscardJob();
  return result;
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
  state.printer_lost = false;
  state.printer_stopped = false;
  state.pages_delivered = 0;
  state.pages_held = 0;
  const std::optional<core::Descriptor>& device = report.options().device;
  if (!device) return 0;
  return OpenFileOutput(ParseDeviceText(core::ToText(*device)), state);
}

int WriteReportOutput(Report& report, std::string_view bytes) {
  ReportState& state = report.state();
  if (state.output != ReportOutput::kFile) {
    if (state.printer_error != 0) return state.printer_error;
    state.printer_error = WriteBytes(bytes, &state).code;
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
      const PrinterResult ended = EndJob(&state);
      if (ended.done) state.pages_delivered += state.pages_held;
      code = ended.code;
      state.printer_error = code;  // the job was not handed over
    }
    state.pages_held = 0;
  }
  state.output = ReportOutput::kClosed;
  return code;
}

int WriteToPrinter(std::string_view bytes) {
  return WriteBytes(bytes, nullptr).code;
}

int EndPrinterJob() { return EndJob(nullptr).code; }

PrinterStopWatch::PrinterStopWatch(std::function<bool()> typed)
    : typed_(std::move(typed)) {
  g_stop_watch = this;
}

PrinterStopWatch::~PrinterStopWatch() {
  if (g_stop_watch == this) g_stop_watch = nullptr;
}

bool PrinterStopWatch::EndWait() {
  const uint64_t now = platform::CurrentClock().Ticks();
  if (!stop_typed()) {
    if (!typed_ || !typed_()) return false;
    typed_at_ = now;
  }
  return now >= typed_at_ && now - typed_at_ >= kPrinterStopGraceTicks;
}

}  // namespace taldo::report
