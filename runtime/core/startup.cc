/*
 * Drives the run from process entry to the main procedure's return, keeping the settings and the
 * registered start steps in one process-wide state. Other layers add steps with AddStartStep
 * before RunProgram. RunProgram fills the settings, runs the steps in phase order, calls the main
 * procedure and runs the end sequence on each path by which it returns.
 */
#include "runtime/core/startup.h"

#include <algorithm>
#include <new>
#include <utility>

#include "runtime/core/call.h"
#include "runtime/core/command_line.h"
#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"
#include "runtime/core/temp_file.h"
#include "runtime/core/text_table.h"
#include "runtime/core/value_stack.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/process.h"

namespace taldo::core {
namespace {

struct StepEntry {
  StartPhase phase;
  std::string name;
  StartStep step;
};

struct StartupState {
  StartupSettings settings;
  std::vector<StepEntry> steps;
};

StartupState& State() {
  static StartupState state;
  return state;
}

// Allocation failure: a fatal error instead of an exception nobody catches.
// A failure while that error is being handled ends the process at once.
void OnOutOfMemory() {
  static bool handling = false;
  if (handling) platform::ExitProcess(kStartFailureExitStatus);
  handling = true;
  FatalError(kErrorInsufficientMemory);
}

void RestoreFileTable() {
  if (!platform::RestoreOpenFileLimit()) {
    platform::WriteStandardOutput(kFileTableRestoreMessage);
  }
}

bool RunStartSteps() {
  auto& steps = State().steps;
  // The sort is stable, so steps of one phase run in the order they were added.
  std::stable_sort(
      steps.begin(), steps.end(),
      [](const StepEntry& a, const StepEntry& b) { return a.phase < b.phase; });
  for (const StepEntry& entry : steps) {
    // The first failing step stops the rest; that step has already written its own message.
    if (!entry.step(State().settings)) return false;
  }
  return true;
}

}  // namespace

const StartupSettings& CurrentSettings() { return State().settings; }

void AddStartStep(StartPhase phase, std::string_view name, StartStep step) {
  if (!step) return;
  State().steps.push_back({phase, std::string(name), std::move(step)});
}

bool ReadCommandLine(int argc, const char* const* argv,
                     StartupSettings& settings) {
  std::vector<std::string> args = SplitCommandLine(JoinArgv(argc, argv));
  // Checked before anything is stored, so a refused command line leaves the settings as they were.
  if (static_cast<int>(args.size()) > kMaxArguments) return false;
  settings.arguments = std::move(args);
  settings.environment = ReadEnvironmentSettings();
  // The environment is read first because it can override what the switches say.
  settings.switches = ParseSwitches(settings.arguments, settings.environment);
  return true;
}

void LoadOptionsFile(StartupSettings& settings) {
  settings.options_file =
      platform::FindFileOnPath(std::string(kOptionsFileName));
  // This short-circuits: with no file found, the text table is not touched and options_loaded
  // stays false.
  settings.options_loaded =
      settings.options_file && LoadTextTableFile(*settings.options_file);
}

int RunProgram(int argc, const char* const* argv, const ProcedureTable& table) {
  StartupSettings& settings = State().settings;
  // Installed first, so an allocation failure in any later step, the options file included,
  // becomes a fatal error.
  std::set_new_handler(&OnOutOfMemory);
  LoadOptionsFile(settings);
  RunEndSequenceAtExit();
  AddEndStep(EndStepOrder::kTemporaryFiles, "temporary files",
             &RemoveTemporaryFiles);

  if (!ReadCommandLine(argc, argv, settings)) {
    platform::WriteStandardOutput(kTooManyArgumentsMessage);
    RunEndSequence();
    return kStartFailureExitStatus;
  }
  if (!platform::RaiseOpenFileLimit(kOpenFileLimit)) {
    platform::WriteStandardOutput(kFileTableMessage);
    RunEndSequence();
    return kStartFailureExitStatus;
  }
  // Registered only after the limit was raised, so a failed raise never tries to put the old limit
  // back.
  AddEndStep(EndStepOrder::kFileTable, "file table", &RestoreFileTable);

  if (!RunStartSteps()) {
    RunEndSequence();
    return kStartFailureExitStatus;
  }

  SetErrorCode(0);
  ResetValueStacks();
  const ProcedureEntry* main_procedure = MainProcedure(table);
  if (main_procedure == nullptr) FatalError(kErrorProcedureNotFound);
  Call(*main_procedure);

  RunEndSequence();
  return kNormalExitStatus;
}

void ResetStartupForTest() {
  State().settings = StartupSettings{};
  State().steps.clear();
}

}  // namespace taldo::core
