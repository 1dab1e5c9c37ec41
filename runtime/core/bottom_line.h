// A notice on the bottom row of the screen (row 25) that gives the row back
// as it was: the run-time's waits and the printing of reports tell the user
// there what is going on.
//
// The first Show saves row 25; later Shows replace the text; Restore puts
// the saved row back (cells and attributes) and shows it.  The text stands
// centred over the 80 columns in kBottomLineAttribute, cut at 80 characters.
// Every Show and Restore is shown at once (the console is flushed), since the
// work that follows may not read a key for a while.  A notice belongs to the
// console it was shown on: when another console has been installed since,
// the old one is forgotten (Show saves afresh, Restore draws nothing).
#ifndef TALDO_RUNTIME_CORE_BOTTOM_LINE_H_
#define TALDO_RUNTIME_CORE_BOTTOM_LINE_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace taldo::console {
class Console;
}

namespace taldo::core {

// Fixed: the row and the colour of a notice (black on white).
inline constexpr int kBottomLineRow = 25;
inline constexpr uint8_t kBottomLineAttribute = 0x70;

class BottomLineNotice {
 public:
  BottomLineNotice() = default;
  // A notice still shown when it goes away is taken down.
  ~BottomLineNotice() { Restore(); }
  BottomLineNotice(const BottomLineNotice&) = delete;
  BottomLineNotice& operator=(const BottomLineNotice&) = delete;

  void Show(std::string_view text);
  // Nothing when no notice is shown.
  void Restore();
  // Drops the notice without drawing: the saved row is forgotten (for a
  // notice whose row has been drawn over since).
  void Forget() {
    showing_ = false;
    saved_.clear();
  }
  bool showing() const { return showing_; }

 private:
  // Forgets a notice shown on a console that is no longer the current one.
  void ForgetOtherConsole();

  std::vector<uint8_t> saved_;
  bool showing_ = false;
  const console::Console* console_ = nullptr;  // where it is shown
};

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_BOTTOM_LINE_H_
