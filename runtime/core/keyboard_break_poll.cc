/*
 * Answers a pending keyboard break wherever the program polls for one. Install hooks
 * PollKeyboardBreak in as the break poll and as the console's idle hook, and Remove unhooks it. A
 * file-scope depth counter lets BreakPollPause objects switch polling off while any of them lives.
 */
#include "runtime/core/keyboard_break_poll.h"

#include "runtime/console/console.h"
#include "runtime/console/keyboard_break.h"
#include "runtime/core/condition.h"
#include "runtime/core/error.h"
#include "runtime/core/runtime_screens.h"
#include "runtime/core/stop_screen.h"
#include "runtime/core/text_table.h"
#include "runtime/core/wait_notice.h"

namespace taldo::core {
namespace {

// Number of live BreakPollPause objects; polling is off while this is above 0, which is what lets
// pauses nest.
int g_pause_depth = 0;

}  // namespace

void PollKeyboardBreak() {
  if (g_pause_depth > 0) return;
  if (!console::KeyboardBreakPending()) return;
  // The flag is cleared before the stop screen appears, so a poll made while that screen shows
  // sees only a break pressed after this one.
  console::ClearKeyboardBreak();
  if (StopScreenShowing()) {
    SetErrorCode(error_code::kUserAbortedByBreak);
    EndProgramFromScreen(kBreakAbortExitStatus);
  }
  StopScreen(Text(TextId::kCtrlBreak));
}

void InstallKeyboardBreakPoll(console::Console& console) {
  SetBreakPollHook(&PollKeyboardBreak);
  console.SetIdleHook(&PollKeyboardBreak);
  SetWaitNoticeHandler(&BottomLineWaitNotice());
}

void RemoveKeyboardBreakPoll(console::Console& console) {
  SetBreakPollHook(nullptr);
  console.SetIdleHook(nullptr);
  SetWaitNoticeHandler(nullptr);
}

BreakPollPause::BreakPollPause() { ++g_pause_depth; }
BreakPollPause::~BreakPollPause() { --g_pause_depth; }

bool BreakPollPaused() { return g_pause_depth > 0; }

}  // namespace taldo::core
