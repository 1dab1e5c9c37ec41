/*
 * Draws a notice on the bottom row of the current console and takes it down again. The row is
 * saved on the first Show and put back on Restore, and both first drop a notice that belongs to a
 * console no longer current.
 */
#include "runtime/core/bottom_line.h"

#include "runtime/console/console.h"
#include "runtime/console/screen_buffer.h"
#include "runtime/core/runtime_screens_window.h"

namespace taldo::core {

void BottomLineNotice::ForgetOtherConsole() {
  if (showing_ && console_ != &console::TheConsole()) Forget();
}

void BottomLineNotice::Show(std::string_view text) {
  ForgetOtherConsole();
  console::Console& con = console::TheConsole();
  if (!showing_) {
    // The row is saved only once per notice, so a later Show does not save the previous notice's
    // text as the row to put back.
    saved_ = con.SaveArea(kBottomLineRow, 1, 1, console::kScreenColumns);
    showing_ = true;
    console_ = &con;
  }
  if (text.size() > static_cast<size_t>(console::kScreenColumns)) {
    text = text.substr(0, console::kScreenColumns);
  }
  // Blanking the whole row first clears any text left by a longer previous notice.
  BlankRun(kBottomLineRow, 1, console::kScreenColumns, kBottomLineAttribute);
  WriteCentred(kBottomLineRow, 1, console::kScreenColumns, text,
               kBottomLineAttribute);
  con.Flush();
}

void BottomLineNotice::Restore() {
  ForgetOtherConsole();
  if (!showing_) return;
  showing_ = false;
  console::Console& con = console::TheConsole();
  con.RestoreArea(saved_);
  saved_.clear();
  con.Flush();
}

}  // namespace taldo::core
