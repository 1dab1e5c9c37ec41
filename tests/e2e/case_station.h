// A TALDO station on a pseudo-terminal at the case table and its form, as
// the tests of several stations drive it: started in a folder with xterm
// keys and no colour, the case table opened on the first case, a case's
// form opened, written and closed, the program left.
#ifndef TALDO_TESTS_E2E_CASE_STATION_H_
#define TALDO_TESTS_E2E_CASE_STATION_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/e2e/pty_screen.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {

// The case table's first row and its case number column.
inline constexpr int kTableFirstRow = 9;
inline constexpr int kTableCaseNoColumn = 11;

// Starts a station in `dir` and opens the case table, whose first case
// must be `first_case`.
inline void StartAtCaseTable(PtyScreen& pty, const std::filesystem::path& dir,
                             std::string_view first_case = "K-1001",
                             int wait_ms = kDefaultWaitMs) {
  PtyProgram program;
  program.path = TALDO_BINARY;
  program.cwd = dir.string();
  program.env = {{"TALDO_KEYS", "xterm"}, {"NO_COLOR", ""}};
  ASSERT_TRUE(pty.Start(program));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number", wait_ms))
      << pty.Screen();
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.WaitForTextAt(kTableFirstRow, kTableCaseNoColumn, first_case,
                                wait_ms))
      << pty.Screen();
}

// The form's value after `label` ("JUDGE  :"), `length` characters; empty
// when no row of the screen holds the label.
inline std::string FormValue(const PtyScreen& pty, std::string_view label,
                             size_t length) {
  for (int r = 1; r <= 25; ++r) {
    const std::string row = pty.Row(r);
    const size_t at = row.find(label);
    if (at != std::string::npos) return row.substr(at + label.size(), length);
  }
  return "";
}

inline bool FormOpen(const PtyScreen& pty) {
  return pty.Screen().find("CASE NO:") != std::string::npos;
}

// Enter on the bar's case, which must be `case_no`, opens the form on it.
inline void OpenFormOnBarCase(PtyScreen& pty, std::string_view case_no,
                              int wait_ms = kDefaultWaitMs) {
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.WaitFor(
      [&] {
        return FormValue(pty, "CASE NO:", case_no.size()) == case_no &&
               pty.Screen().find("Record will be Changed") != std::string::npos;
      },
      wait_ms))
      << pty.Screen();
}

inline void WaitForFormClosed(PtyScreen& pty, int wait_ms = kDefaultWaitMs) {
  ASSERT_TRUE(pty.WaitFor([&] { return !FormOpen(pty); }, wait_ms))
      << pty.Screen();
}

// Leaves the case table and the program, which must end well.
inline void Quit(PtyScreen& pty, int wait_ms = kDefaultWaitMs) {
  ASSERT_TRUE(pty.Send(kCtrlEsc));
  ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number", wait_ms))
      << pty.Screen();
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(wait_ms), 0);
}

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_CASE_STATION_H_
