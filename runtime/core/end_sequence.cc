#include "runtime/core/end_sequence.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/process.h"

namespace taldo::core {
namespace {

struct Entry {
  int order;
  std::string name;
  EndStep step;
};

struct State {
  std::vector<Entry> steps;
  bool started = false;
  size_t next = 0;  // the next step to run, so a re-entry continues
  bool at_exit_registered = false;
};

State& GetState() {
  static State* state = new State;  // never destroyed: used from atexit
  return *state;
}

void RunAtExitHook() { RunEndSequence(); }

}  // namespace

void AddEndStep(EndStepOrder order, std::string_view name, EndStep step) {
  State& s = GetState();
  if (s.started || !step) return;
  Entry entry{static_cast<int>(order), std::string(name), std::move(step)};
  auto pos = std::upper_bound(
      s.steps.begin(), s.steps.end(), entry.order,
      [](int value, const Entry& e) { return value < e.order; });
  s.steps.insert(pos, std::move(entry));
}

void RunEndSequence() {
  State& s = GetState();
  s.started = true;
  // Each step is taken off before it runs: a step that exits the process
  // (and so re-enters here from the atexit hook) is not run twice.
  while (s.next < s.steps.size()) {
    EndStep step = std::move(s.steps[s.next].step);
    ++s.next;
    if (step) step();
  }
}

bool EndSequenceStarted() { return GetState().started; }

void EndProgram(int exit_status) {
  RunEndSequence();
  platform::ExitProcess(exit_status);
}

void RunEndSequenceAtExit() {
  State& s = GetState();
  if (s.at_exit_registered) return;
  s.at_exit_registered = platform::RunAtExit(&RunAtExitHook);
}

void ResetEndSequenceForTest() {
  State& s = GetState();
  s.steps.clear();
  s.started = false;
  s.next = 0;
}

}  // namespace taldo::core
