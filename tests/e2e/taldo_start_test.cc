// The real taldo on a pseudo-terminal in a fresh folder: the first run, the
// rebuild of a missing key file, the stop for a missing memo file, and the
// way through the menus with Esc, Enter, Ctrl-Enter, Ctrl-Esc and hot keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/pty_screen.h"
#include "tests/e2e/taldo_e2e_util.h"
#include "tests/e2e/xterm_keys.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kFileSet[] = {"CASES.DAT", "CASES.K01", "CASES.K02",
                                "CASES.K03", "CASES.K04", "CASES.K05",
                                "CASES.MEM"};

class TaldoStartTest : public FolderTest {
 protected:
  TaldoStartTest() : FolderTest("taldo_start") {}

  bool Start(PtyScreen& pty) {
    PtyProgram program;
    program.path = TALDO_BINARY;
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"}, {"NO_COLOR", ""}};
    return pty.Start(program);
  }
  // Starts taldo and waits for the main menu.
  void StartToMainMenu(PtyScreen& pty) {
    ASSERT_TRUE(Start(pty));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"))
        << pty.Screen();
  }
  void QuitFromMainMenu(PtyScreen& pty) {
    ASSERT_TRUE(pty.Send(kEsc));
    EXPECT_EQ(pty.WaitForExit(), 0);
    ExpectTerminalRestored(pty);
  }
  // A first run that makes the file set.
  void MakeFileSet() {
    PtyScreen pty;
    StartToMainMenu(pty);
    QuitFromMainMenu(pty);
  }

  static void ExpectTerminalRestored(PtyScreen& pty) {
    termios now{};
    ASSERT_TRUE(pty.CurrentModes(&now));
    EXPECT_EQ(now.c_lflag, pty.initial_modes().c_lflag);
    EXPECT_EQ(now.c_iflag, pty.initial_modes().c_iflag);
    EXPECT_FALSE(pty.alternate_screen());
    EXPECT_TRUE(pty.cursor_visible());
  }

  // The attribute of a cell on the screen as it stands now.
  static int AttributeNow(const PtyScreen& pty, int row, int column) {
    return ReplayedScreen(pty.output()).Attribute(row, column);
  }
  // Waits until the cell has `attribute`.
  static bool WaitForAttribute(PtyScreen& pty, int row, int column,
                               int attribute) {
    return pty.WaitFor(
        [&] { return AttributeNow(pty, row, column) == attribute; });
  }

  // Runs taldofile with `args` in the test's folder; its exit status.
  int RunTaldofile(std::vector<std::string> args, const std::string& input) {
    return e2e::RunTaldofile(dir_, std::move(args), input);
  }
  static bool HaveTaldofile() { return std::string(TALDOFILE_BINARY) != ""; }
};

TEST_F(TaldoStartTest, FirstRunCreatesTheFileSetAndShowsTheMainMenu) {
  PtyScreen pty;
  StartToMainMenu(pty);
  for (const char* name : kFileSet) {
    EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
  // The window at rows 3..23, columns 26..55, in a double-line frame.
  EXPECT_EQ(pty.Text(3, 26, 1), "\u2554");
  EXPECT_EQ(pty.Text(3, 55, 1), "\u2557");
  EXPECT_EQ(pty.Text(23, 26, 1), "\u255A");
  EXPECT_EQ(pty.Text(23, 55, 1), "\u255D");
  EXPECT_EQ(pty.Text(12, 26, 1), "\u2551");
  const struct {
    int row, column;
    std::string text;
    int colour;
  } kExpected[] = {
      {4, 39, "TALDO", 0x1B},
      {5, 29, "Case Management", 0x1B},
      {5, 45, "Software", 0x1B},
      {6, 35, "Version 1.1", 0x1B},
      {10, 32, "View by Case Number", 0x0F},
      {11, 34, "View by Caption", 0x1F},
      {12, 31, "View by Schedule Date", 0x1F},
      {13, 33, "View by Attorney", 0x1F},
      {14, 29, "View by Firm File Number", 0x1F},
      {16, 36, "Report Menu", 0x1F},
      {18, 39, "Exit", 0x1F},
  };
  const ReplayedScreen colours(pty.output());
  for (const auto& e : kExpected) {
    EXPECT_EQ(pty.Text(e.row, e.column, static_cast<int>(e.text.size())),
              e.text);
    EXPECT_EQ(colours.Attribute(e.row, e.column), e.colour) << e.text;
  }
  EXPECT_EQ(colours.Attribute(3, 26), 0x1F);  // frame
  EXPECT_EQ(colours.Attribute(23, 55), 0x1F);
  EXPECT_EQ(colours.Attribute(8, 40), 0x1B);  // inside the window
  EXPECT_EQ(colours.Attribute(1, 1), 0x07);   // the blanked screen
  EXPECT_EQ(pty.Row(25), std::string(80, ' '));
  EXPECT_FALSE(pty.cursor_visible());
  QuitFromMainMenu(pty);
}

TEST_F(TaldoStartTest, MissingKeyFileIsRebuiltWithANoticeAndTheMenuFollows) {
  if (HaveTaldofile()) {
    ASSERT_EQ(RunTaldofile({"import"},
                           "case_no,caption,status,date,atty,acct,remarks\r\n"
                           "C-1,Smith v Jones,OPN,2026-03-02,ABC,F-1,first\r\n"
                           "C-2,Doe v Roe,OPN,2026-01-15,XYZ,F-2,second\r\n"
                           "C-3,Poe v Moe,OPN,2026-02-01,,,\r\n"),
              0);
  } else {
    MakeFileSet();
  }
  ASSERT_TRUE(fs::remove(dir_ / "CASES.K02"));
  PtyScreen pty;
  StartToMainMenu(pty);
  const std::string notice = "REBUILDING KEY FILES FOR CASES.DAT";
  const size_t at = pty.output().find(notice);
  ASSERT_NE(at, std::string::npos) << "the notice was never shown";
  // The screen as it stood when the notice was written: centred on the
  // bottom line, black on white.
  const ReplayedScreen then(
      std::string_view(pty.output()).substr(0, at + notice.size()));
  EXPECT_EQ(then.Text(25, 24, static_cast<int>(notice.size())), notice);
  EXPECT_EQ(then.Attribute(25, 24), 0x70);
  EXPECT_EQ(pty.Row(25), std::string(80, ' '));  // blanked afterwards
  EXPECT_TRUE(fs::exists(dir_ / "CASES.K02"));
  QuitFromMainMenu(pty);
  if (HaveTaldofile()) {
    EXPECT_EQ(RunTaldofile({"check"}, ""), 0);
  }
}

TEST_F(TaldoStartTest, MissingMemoFileStopsUntilTheUserQuits) {
  MakeFileSet();
  ASSERT_TRUE(fs::remove(dir_ / "CASES.MEM"));
  PtyScreen pty;
  ASSERT_TRUE(Start(pty));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Row(13).find("Cannot Open Memo File for CASES.DAT") !=
           std::string::npos;
  })) << pty.Screen();
  // The stop window cuts its message short; the bottom line keeps the
  // whole reason.
  const std::string reason =
      "Cannot Open Memo File for CASES.DAT MEMO FILE NOT FOUND";
  EXPECT_NE(pty.Row(25).find(reason), std::string::npos) << pty.Row(25);
  EXPECT_NE(pty.Row(11).find("Program Stop"), std::string::npos);

  auto stops_shown = [&] {
    int n = 0;
    for (size_t at = pty.output().find("Program Stop"); at != std::string::npos;
         at = pty.output().find("Program Stop", at + 1)) {
      ++n;
    }
    return n;
  };
  const int before = stops_shown();
  ASSERT_TRUE(pty.Send(kEnter));
  ASSERT_TRUE(pty.WaitFor([&] { return stops_shown() > before; }))
      << pty.Screen();
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Row(13).find("Cannot Open Memo File for CASES.DAT") !=
           std::string::npos;
  })) << pty.Screen();
  EXPECT_TRUE(pty.Running());
  ASSERT_TRUE(pty.Send(kEsc));
  EXPECT_EQ(pty.WaitForExit(), 0);
  ExpectTerminalRestored(pty);
  EXPECT_FALSE(fs::exists(dir_ / "CASES.MEM"));
}

TEST_F(TaldoStartTest, MonochromeMenuBarShowsInReverseVideo) {
  // In colour the bar (0x0F) and the items (0x1F) differ by background
  // only, which monochrome cannot show.
  const std::vector<std::pair<std::string, std::string>> kSettings[] = {
      {{"NO_COLOR", "1"}},
      {{"NO_COLOR", ""}, {"TERM", "vt100"}},
      {{"NO_COLOR", ""}, {"TERM", "dumb"}},
  };
  for (const auto& setting : kSettings) {
    const std::string what = setting.back().first + "=" + setting.back().second;
    PtyScreen pty;
    PtyProgram program;
    program.path = TALDO_BINARY;
    program.cwd = dir_.string();
    program.env = {{"TALDO_KEYS", "xterm"}};
    program.env.insert(program.env.end(), setting.begin(), setting.end());
    ASSERT_TRUE(pty.Start(program));
    ASSERT_TRUE(pty.WaitForTextAt(10, 32, "View by Case Number"))
        << what << "\n"
        << pty.Screen();
    // "View by Case Number" at (10, 32), "View by Caption" at (11, 34).
    auto bar_on_first = [&](bool first) {
      return pty.WaitFor([&] {
        const ReplayedScreen now(pty.output());
        return now.Reverse(10, 32) == first && now.Reverse(11, 34) == !first;
      });
    };
    EXPECT_TRUE(bar_on_first(true)) << what << ": bar on the first item";
    ASSERT_TRUE(pty.Send(kDown));
    EXPECT_TRUE(bar_on_first(false)) << what << ": bar on the second item";
    EXPECT_FALSE(ReplayedScreen(pty.output()).Reverse(5, 29))
        << what << ": window text stays normal";
    QuitFromMainMenu(pty);
  }
}

TEST_F(TaldoStartTest, SubMenusOpenNextToTheChosenItemAndEscReturnsOneLevel) {
  PtyScreen pty;
  StartToMainMenu(pty);
  ASSERT_TRUE(pty.Send("R"));
  ASSERT_TRUE(WaitForAttribute(pty, 16, 36, 0x0F)) << "bar on Report Menu";
  ASSERT_TRUE(pty.Send(kEnter));
  // The report menu ends just above "Report Menu", right of it.
  ASSERT_TRUE(pty.WaitForTextAt(6, 52, "Case Management Reports"))
      << pty.Screen();
  EXPECT_EQ(pty.Text(5, 47, 1), "\u2554");
  ASSERT_TRUE(pty.Send(kEnter));  // "List Cases by Date"
  ASSERT_TRUE(pty.WaitForTextAt(10, 33, "Cases by Date")) << pty.Screen();
  EXPECT_EQ(pty.Text(9, 22, 1), "\u2554");
  EXPECT_EQ(pty.Text(12, 27, 24), "All Cases Sorted by Date");
  ASSERT_TRUE(pty.Send(kEsc));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Text(10, 33, 13) != "Cases by Date";
  })) << pty.Screen();
  EXPECT_EQ(pty.Text(6, 52, 23), "Case Management Reports");
  ASSERT_TRUE(pty.Send(kEsc));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Text(6, 52, 23) != "Case Management Reports";
  })) << pty.Screen();
  EXPECT_EQ(pty.Text(16, 36, 11), "Report Menu");
  EXPECT_TRUE(pty.Running());
  QuitFromMainMenu(pty);
}

TEST_F(TaldoStartTest, HotKeysMoveTheBarAndCtrlEnterPicksTheItemUnderIt) {
  PtyScreen pty;
  StartToMainMenu(pty);
  ASSERT_TRUE(pty.Send("v"));
  ASSERT_TRUE(WaitForAttribute(pty, 11, 34, 0x0F)) << "View by Caption";
  EXPECT_EQ(AttributeNow(pty, 10, 32), 0x1F);
  ASSERT_TRUE(pty.Send("r"));
  ASSERT_TRUE(WaitForAttribute(pty, 16, 36, 0x0F)) << "Report Menu";
  ASSERT_TRUE(pty.Send(kCtrlEnter));
  ASSERT_TRUE(pty.WaitForTextAt(6, 52, "Case Management Reports"))
      << pty.Screen();
  // Ctrl-Esc leaves the report menu at once.
  ASSERT_TRUE(pty.Send(kCtrlEsc));
  ASSERT_TRUE(pty.WaitFor([&] {
    return pty.Text(6, 52, 23) != "Case Management Reports";
  })) << pty.Screen();
  ASSERT_TRUE(pty.Send("E"));
  ASSERT_TRUE(WaitForAttribute(pty, 18, 39, 0x0F)) << "Exit";
  ASSERT_TRUE(pty.Send(kEnter));
  EXPECT_EQ(pty.WaitForExit(), 0);
  ExpectTerminalRestored(pty);
}

}  // namespace
}  // namespace taldo::e2e
