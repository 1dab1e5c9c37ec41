// The notice of a long wait.  The record file manager's waits (a record held
// by another station, the header lock, a file marked busy) poll until they
// end, which may take minutes.  Once a wait has lasted about a second the
// user is told on the bottom row what the program waits for and that Ctrl-C
// stops it; when the wait ends the row is given back and the keys typed
// meanwhile are dropped, so that nothing typed at a frozen screen is acted
// on afterwards.
//
// The file manager only marks its waits (WaitNotice); what the user sees
// comes from the installed WaitNoticeHandler.  Without one (tools, tests,
// before the screen is up) nothing is shown.  The start-up installs the
// bottom-row handler with the keyboard-break poll (keyboard_break_poll.h).
//
// Waits nest (the held-record wait reads the header, which may wait for the
// lock): an inner notice replaces the outer one while it lasts, the outer
// one comes back after it, and the keys are dropped when the last one ends.
#ifndef TALDO_RUNTIME_CORE_WAIT_NOTICE_H_
#define TALDO_RUNTIME_CORE_WAIT_NOTICE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace taldo::core {

enum class WaitReason : uint8_t {
  kHeldRecord,  // a record held by another station
  kHeaderLock,  // another station's update of the file
  kBusyFile,    // the file marked busy by another program
};

// Fixed: a wait gets its notice once it has lasted this many clock ticks
// (about a second).
inline constexpr uint64_t kWaitNoticeDelayTicks = 18;

// The notice's text: the reason, the file's name (cut so that the text fits
// 80 columns) and "Ctrl-C stops the program".
std::string WaitNoticeText(WaitReason reason, std::string_view file_name);

class WaitNoticeHandler {
 public:
  virtual ~WaitNoticeHandler() = default;
  // Shows `text` (replacing a notice shown before).
  virtual void Show(std::string_view text) = 0;
  // The last wait ended: takes the notice down and drops the keys typed
  // during the wait.
  virtual void End() = 0;
};

// Installs `handler` (not owned); null: none.
void SetWaitNoticeHandler(WaitNoticeHandler* handler);
WaitNoticeHandler* CurrentWaitNoticeHandler();

// The handler that writes the notice on row 25 (bottom_line.h) and drops
// keys through the current console.
WaitNoticeHandler& BottomLineWaitNotice();

// One wait, from its first attempt to its end.  Turn() is called on every
// attempt; once kWaitNoticeDelayTicks have passed since construction the
// notice is shown.  Destruction ends it.  Times come from the platform clock.
class WaitNotice {
 public:
  WaitNotice(WaitReason reason, std::string_view file_name);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

  void Turn();
  bool shown() const { return shown_; }

 private:
  WaitReason reason_;
  std::string file_name_;
  uint64_t start_;
  bool shown_ = false;
  WaitNotice* outer_ = nullptr;  // the notice shown before this one
};

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_WAIT_NOTICE_H_
