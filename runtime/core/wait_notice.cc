/*
 * Waits are tracked by WaitNotice objects, each remembering its reason, file name and start tick.
 * Once Turn finds that the delay has passed, the notice links itself to the top of a chain headed
 * by g_shown and asks the installed handler to show its text. Its destructor unlinks it and then
 * either shows the next notice in the chain again or calls End when the chain is empty. Without a
 * handler the chain is still kept, but nothing is shown.
 */
#include "runtime/core/wait_notice.h"

#include "runtime/console/console.h"
#include "runtime/console/screen_buffer.h"
#include "runtime/core/bottom_line.h"
#include "runtime/platform/clock.h"

namespace taldo::core {
namespace {

constexpr std::string_view kWaiting = "Waiting: ";
constexpr std::string_view kStops = ". Ctrl-C stops the program";

WaitNoticeHandler* g_handler = nullptr;
// The innermost notice shown, the top of a chain through outer_.
WaitNotice* g_shown = nullptr;

std::string_view ReasonText(WaitReason reason) {
  switch (reason) {
    case WaitReason::kHeldRecord:
      return " record held by another station";
    case WaitReason::kHeaderLock:
      return " in use by another station";
    case WaitReason::kBusyFile:
      return " marked busy";
  }
  // Reached only for a value outside the listed reasons, which then gets no reason text.
  return "";
}

class BottomLineHandler final : public WaitNoticeHandler {
 public:
  void Show(std::string_view text) override { line_.Show(text); }
  void End() override {
    // End does nothing unless the line is showing, so it restores the row and drops keys at most
    // once per showing.
    if (!line_.showing()) return;
    line_.Restore();
    console::TheConsole().FlushKeys();
  }

 private:
  BottomLineNotice line_;
};

}  // namespace

std::string WaitNoticeText(WaitReason reason, std::string_view file_name) {
  const std::string_view what = ReasonText(reason);
  const size_t fixed = kWaiting.size() + what.size() + kStops.size();
  // With the 80 columns of the screen and the held-record reason, the fixed parts take 9 + 31 + 26
  // = 66 characters, so the file name is cut to 14.
  const size_t room = console::kScreenColumns - fixed;
  if (file_name.size() > room) file_name = file_name.substr(0, room);
  std::string text(kWaiting);
  text += file_name;
  text += what;
  text += kStops;
  return text;
}

void SetWaitNoticeHandler(WaitNoticeHandler* handler) { g_handler = handler; }

WaitNoticeHandler* CurrentWaitNoticeHandler() { return g_handler; }

WaitNoticeHandler& BottomLineWaitNotice() {
  // A function-local static is built on the first call and is shared by every later call.
  static BottomLineHandler handler;
  return handler;
}

// The file name is copied into the notice, so the caller's view need not outlive it.
WaitNotice::WaitNotice(WaitReason reason, std::string_view file_name)
    : reason_(reason),
      file_name_(file_name),
      start_(platform::CurrentClock().Ticks()) {}

WaitNotice::~WaitNotice() {
  // A notice that was never shown was never linked and has nothing to undo.
  if (!shown_) return;
  // Notices end in the reverse order of their showing; one that does not is
  // simply unlinked.
  WaitNotice** link = &g_shown;
  while (*link != nullptr && *link != this) link = &(*link)->outer_;
  if (*link == this) *link = outer_;
  WaitNoticeHandler* handler = g_handler;
  if (handler == nullptr) return;
  // The now-innermost notice is shown again; End runs only when no notice is left in the chain.
  if (g_shown != nullptr) {
    handler->Show(WaitNoticeText(g_shown->reason_, g_shown->file_name_));
  } else {
    handler->End();
  }
}

void WaitNotice::Turn() {
  if (shown_) return;
  const uint64_t now = platform::CurrentClock().Ticks();
  // A clock reading earlier than the start leaves the notice hidden and keeps the subtraction from
  // wrapping.
  if (now < start_ || now - start_ < kWaitNoticeDelayTicks) return;
  shown_ = true;
  // The notice becomes the new innermost one, and the previously shown notice is kept as its outer
  // link.
  outer_ = g_shown;
  g_shown = this;
  if (g_handler != nullptr) {
    g_handler->Show(WaitNoticeText(reason_, file_name_));
  }
}

}  // namespace taldo::core
