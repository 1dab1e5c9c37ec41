// A notice on the bottom row of the screen (row 25) that gives the row back
// as it was: the run-time's waits and the printing of reports tell the user
// there what is going on.
//
// The first Show saves row 25; later Shows replace the text; Restore puts
// the saved row back (cells and attributes) and shows it.  The text stands
// centred over the 80 columns in kBottomLineAttribute, cut at 80 characters.
// Every Show and Restore is shown at once (the console is flushed), since the
// work that follows may not read a key for a while.
#ifndef TALDO_RUNTIME_CORE_BOTTOM_LINE_H_
#define TALDO_RUNTIME_CORE_BOTTOM_LINE_H_

#include <cstdint>
#include <string_view>
#include <vector>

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
  bool showing() const { return showing_; }

 private:
  std::vector<uint8_t> saved_;
  bool showing_ = false;
};

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_BOTTOM_LINE_H_
