// Pasting into the real taldo on a pseudo-terminal: the terminal is asked
// for bracketed paste, and a paste is text for the field under the cursor,
// never keys that complete fields, pick table rows or reach the next screen.
// Refused keys ring the bell without holding the station up.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/e2e/case_station.h"
#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

constexpr std::string_view kCasesCsv =
    "record,case_no,caption,judge,action_code,status,date,atty,acct,remarks\r\n"
    ",K-1001,Adams v Baker,Harris,MT,OPN,2026-01-05,ABC,F-1,first\r\n"
    ",K-1002,Cole v Dunn,Wu,TR,SET,2026-02-06,XYZ,F-2,second\r\n";

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

std::string Pasted(std::string_view text) {
  return std::string(kPasteStart) + std::string(text) + std::string(kPasteEnd);
}

// The form's two remarks lines (20 characters each) below and after the
// label "REMARKS:"; empty when the form is not shown.
std::string RemarksLine(const PtyScreen& pty, int line) {
  for (int r = 1; r <= 24; ++r) {
    const std::string row = pty.Row(r);
    const size_t at = row.find("REMARKS:");
    if (at == std::string::npos) continue;
    const std::string text = pty.Row(r + line);
    const size_t column = at + 8;
    return text.size() >= column + 20 ? text.substr(column, 20) : "";
  }
  return "";
}

size_t Bells(std::string_view output) {
  return static_cast<size_t>(std::count(output.begin(), output.end(), '\a'));
}

class PasteE2eTest : public FolderTest {
 protected:
  PasteE2eTest() : FolderTest("taldo_paste") {}
  void SetUp() override {
    FolderTest::SetUp();
    ASSERT_EQ(RunTaldofile(dir_, {"import"}, std::string(kCasesCsv)), 0);
  }

  // The exported line of the case `case_no`.
  std::string ExportedCase(std::string_view case_no) {
    std::string csv;
    EXPECT_EQ(RunTaldofile(dir_, {"export"}, "", &csv), 0);
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
      if (line.find(case_no) != std::string::npos) return line;
    }
    return "";
  }
};

TEST_F(PasteE2eTest, PasteStaysInTheFieldUnderTheCursor) {
  PtyScreen pty;
  StartAtCaseTable(pty, dir_);
  EXPECT_NE(pty.output().find("\x1b[?2004h"), std::string::npos);

  // On the table a paste is not keys: the bar stays, nothing is located,
  // and Enter typed afterwards opens the form on the first case.
  const size_t before_table_paste = pty.output().size();
  ASSERT_TRUE(pty.Send(Pasted("K-1002\r\n")));
  OpenFormOnBarCase(pty, "K-1001");
  EXPECT_LE(Bells(std::string_view(pty.output()).substr(before_table_paste)),
            1u);

  // Down to the remarks (fields 2 to 9 complete with Enter), then a paste
  // of two lines with a line break from a Windows clipboard.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.Send(Pasted("Call client\r\nre hearing moved")));
  ASSERT_TRUE(pty.WaitFor([&] {
    return RemarksLine(pty, 0) == "Call client         " &&
           RemarksLine(pty, 1) == "re hearing moved    ";
  })) << pty.Screen();
  EXPECT_TRUE(FormOpen(pty));

  // The case is written when the user says so, with both lines.
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  WaitForFormClosed(pty);
  EXPECT_EQ(pty.Screen().find("hearing"), std::string::npos) << pty.Screen();
  Quit(pty);

  const std::string& out = pty.output();
  const size_t last_on = out.rfind("\x1b[?2004h");
  ASSERT_NE(last_on, std::string::npos);
  EXPECT_NE(out.find("\x1b[?2004l", last_on), std::string::npos);
  const std::string exported = ExportedCase("K-1001");
  EXPECT_NE(exported.find("Call client         re hearing moved"),
            std::string::npos)
      << exported;
}

TEST_F(PasteE2eTest, RefusedKeysBeepWithoutHoldingTheStationUp) {
  PtyScreen pty;
  StartAtCaseTable(pty, dir_);
  OpenFormOnBarCase(pty, "K-1001");
  ASSERT_TRUE(pty.Send(kEnter));  // to the caption

  // A long text from a terminal that does not bracket pastes: typed keys,
  // nearly all of them refused at the end of the caption.
  const size_t before = pty.output().size();
  ASSERT_TRUE(pty.Send(std::string(300, 'x')));
  // The station answers at once: the write completes within the usual
  // bound (a bell that waited its tone's length would take half a minute).
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  WaitForFormClosed(pty);
  EXPECT_GE(Bells(std::string_view(pty.output()).substr(before)), 1u);
  EXPECT_LE(Bells(std::string_view(pty.output()).substr(before)), 3u);
  Quit(pty);
  const std::string exported = ExportedCase("K-1001");
  EXPECT_NE(exported.find(",xxxxxxxxxxxxxxx,"), std::string::npos) << exported;
}

}  // namespace
}  // namespace taldo::e2e
