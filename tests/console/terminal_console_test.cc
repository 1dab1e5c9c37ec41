/*
 * Tests TerminalConsoleDevice on a pseudo-terminal. The program side opens the slave end, while
 * the fixture plays the terminal on the master end, typing with Type and collecting the program's
 * output with Drain. The tests cover how the key profile is chosen: forced by TALDO_KEYS, or
 * probed with a fallback to xterm. They also cover how escape sequences, Ctrl-C and the erase
 * character become keys, and how bracketed pastes are marked, dropped and timed out. The rest
 * check how bells are limited and when the tmux reminder is printed on leaving. Each test opens a
 * device on the descriptors before building and starting a Console on it.
 */
#include "runtime/console/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "runtime/console/key_translation.h"
#include "runtime/console/keyboard_break.h"
#include "runtime/platform/clock.h"

namespace taldo::console {
namespace {

class TerminalConsoleTest : public ::testing::Test {
 protected:
  // The 25 by 80 window size gives the program a standard screen. The slave's modes are saved so a
  // test can check they come back. NO_COLOR and TMUX are cleared so the caller's environment
  // cannot change the outcome.
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    winsize ws{25, 80, 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    tcgetattr(slave_, &original_);
    unsetenv("NO_COLOR");
    unsetenv("TMUX");
  }
  // Several tests set TALDO_KEYS, and it must not reach the next test.
  void TearDown() override {
    unsetenv("TALDO_KEYS");
    close(master_);
    close(slave_);
  }
  // What the program side wrote so far.
  std::string Drain(int wait_ms = 100) {
    // Reads until the master stays silent for wait_ms, so every call takes at least wait_ms.
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, wait_ms) <= 0) break;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // Bytes written to the master reach the program as typed input. A short write fails the test.
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

TEST_F(TerminalConsoleTest, ForcedProfileKeysBreakAndRestore) {
  // TALDO_KEYS forces the xterm profile, so Start writes that profile's enter modes at once
  // instead of probing.
  setenv("TALDO_KEYS", "xterm", 1);
  TerminalConsoleDevice device;
  ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
  Console console(&device);
  console.Start();
  EXPECT_EQ(device.profile(), KeyProfile::kXterm);
  const std::string started = Drain();
  EXPECT_NE(started.find(EnterModes(KeyProfile::kXterm)), std::string::npos);
  EXPECT_EQ(started.find("\x1b[?u"), std::string::npos);  // no probe

  ClearKeyboardBreak();
  // 0x03 becomes a keyboard break rather than a key. The two reads therefore return CSI 27;5;13~
  // as Ctrl-Enter and CSI 1;5D as Ctrl-Left, and the break is then pending.
  Type("\x03\x1b[27;5;13~\x1b[1;5D");
  EXPECT_EQ(console.ReadKey(), kKeyCtrlEnter);
  EXPECT_EQ(console.ReadKey(), kKeyCtrlLeft);
  EXPECT_TRUE(TakeKeyboardBreak());

  Type("\x1b");  // a lone Esc, nothing follows
  EXPECT_EQ(console.ReadKey(), kKeyEsc);

  // Stop writes the leave modes and puts the slave's local modes back as they were before Start.
  console.Stop();
  EXPECT_NE(Drain().find(LeaveModes(KeyProfile::kXterm)), std::string::npos);
  termios back{};
  tcgetattr(slave_, &back);
  EXPECT_EQ(back.c_lflag, original_.c_lflag);
  device.Close();
}

TEST_F(TerminalConsoleTest, ProbeChoosesKittyWhenTheTerminalAnswers) {
  // The terminal thread waits until the probe has sent the device attributes request \x1b[c, then
  // answers both the keyboard protocol query and that request. It gives up after 2 s of silence so
  // the test cannot hang.
  std::thread terminal([this] {
    std::string seen;
    char buf[512];
    while (seen.find("\x1b[c") == std::string::npos) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 2000) <= 0) return;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      seen.append(buf, static_cast<size_t>(n));
    }
    Type("\x1b[?0u\x1b[?62;22c");
  });
  TerminalConsoleDevice device;
  ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
  device.SetProbeTicks(200);  // the answer comes at once; this is the bound
  Console console(&device);
  console.Start();
  // The thread is joined before the profile is read, so the answer has been written by then.
  terminal.join();
  EXPECT_EQ(device.profile(), KeyProfile::kKitty);
  // With kitty chosen, the device pushes its keyboard flags, and Ctrl-Esc then arrives as CSI
  // 27;5u.
  EXPECT_NE(Drain().find("\x1b[>25u"), std::string::npos);
  Type("\x1b[27;5u");
  EXPECT_EQ(console.ReadKey(), kKeyCtrlEsc);
  device.Close();
}

TEST_F(TerminalConsoleTest, SilentTerminalGetsModifyOtherKeys) {
  TerminalConsoleDevice device;
  ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
  Console console(&device);
  console.Start();
  // With nobody answering the probe, the device settles on the xterm profile.
  EXPECT_EQ(device.profile(), KeyProfile::kXterm);
  device.Close();
}

TEST_F(TerminalConsoleTest, BackspaceIsTheTerminalsEraseCharacter) {
  setenv("TALDO_KEYS", "xterm", 1);
  // Whichever of 0x08 and 0x7F the slave's VERASE holds is read as Backspace, and the other as
  // Ctrl-Backspace. Both settings are tried, each on a fresh device.
  for (const cc_t erase : {cc_t{0x08}, cc_t{0x7F}}) {
    termios modes = original_;
    modes.c_cc[VERASE] = erase;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &modes), 0);
    TerminalConsoleDevice device;
    ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
    Console console(&device);
    console.Start();
    Drain();
    Type(std::string(1, static_cast<char>(erase)));
    EXPECT_EQ(console.ReadKey(), kKeyBackspace) << "erase " << int{erase};
    Type(erase == 0x08 ? "\x7F" : "\x08");
    EXPECT_EQ(console.ReadKey(), kKeyCtrlBackspace) << "erase " << int{erase};
    device.Close();
  }
}

TEST_F(TerminalConsoleTest, PastedTextIsMarkedAndARefusedPasteBeepsOnce) {
  setenv("TALDO_KEYS", "xterm", 1);
  TerminalConsoleDevice device;
  ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
  Console console(&device);
  console.Start();
  Drain();
  // A paste taken as text; its rest, still on its way, is dropped.
  Type("\x1b[200~ab");
  EXPECT_EQ(console.ReadKey(PasteUse::kTake), 'a');
  EXPECT_TRUE(console.last_key_pasted());
  // DiscardPaste drops the rest of this paste, including bytes still to arrive up to the end
  // marker. So the 'x' after \x1b[201~ is the next key, and it is not pasted.
  console.DiscardPaste(false);
  Type("cd\r\nef\x1b[201~x");
  EXPECT_EQ(console.ReadKey(PasteUse::kTake), 'x');
  EXPECT_FALSE(console.last_key_pasted());
  // So is the rest of a paste under way when the keys are flushed.
  Type("\x1b[200~a");
  EXPECT_EQ(console.ReadKey(PasteUse::kTake), 'a');
  // FlushKeys discards the paste under way in the same way.
  console.FlushKeys();
  Type("bcd\x1b[201~y");
  EXPECT_EQ(console.ReadKey(PasteUse::kTake), 'y');
  // A reader that acts on keys drops a paste whole: no pasted line break is
  // Enter.
  Type("\x1b[200~1\r2\n3\x1b[201~\x1b[A");
  // A plain ReadKey drops the whole paste, its CR and LF included, and returns the Up arrow that
  // follows it.
  EXPECT_EQ(console.ReadKey(), kKeyUp);
  const std::string out = Drain();
  // The count is exact over the whole test, so extra bells from any one paste would fail it.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2) << out;
  device.Close();
}

TEST_F(TerminalConsoleTest, APasteWhoseEndNeverComesEndsAfterASilence) {
  setenv("TALDO_KEYS", "xterm", 1);
  platform::FakeClock clock;
  platform::SetClock(&clock);
  const struct {
    uint64_t silence;  // clock ticks without input after the paste began
    bool pasted;       // whether a key typed then still counts as pasted
  } cases[] = {
      {kPasteStallTicks - 1, true},
      {kPasteStallTicks, false},
  };
  for (const auto& c : cases) {
    TerminalConsoleDevice device;
    ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
    Console console(&device);
    console.SetBlankDelayTicks(0);
    console.Start();
    Drain();
    Type("\x1b[200~a");
    EXPECT_EQ(console.ReadKey(PasteUse::kTake), 'a');
    int turns = 0;
    // The hook runs while ReadKey waits. The first turn lets the case's silence pass on the fake
    // clock, and the third types 'x', so the key arrives after that silence.
    console.SetIdleHook([&] {
      ++turns;
      if (turns == 1) clock.AdvanceTicks(c.silence);
      if (turns == 3) Type("x");
    });
    EXPECT_EQ(console.ReadKey(PasteUse::kTake), 'x');
    EXPECT_EQ(console.last_key_pasted(), c.pasted) << c.silence;
    console.SetIdleHook(nullptr);
    device.Close();
  }
  // The fake clock is process-wide and must not outlive this test.
  platform::SetClock(nullptr);
}

TEST_F(TerminalConsoleTest, KeysOfOneReadRingTheBellOnce) {
  setenv("TALDO_KEYS", "xterm", 1);
  TerminalConsoleDevice device;
  ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
  Console console(&device);
  console.Start();
  Drain();
  Type(std::string(300, 'x'));  // pasted by a terminal without brackets
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(console.ReadKey(), 'x');
    console.Beep();  // every one refused
  }
  const std::string out = Drain();
  // The 300 bytes may take one read or two, and bells are limited to one per read, so one or two
  // are allowed.
  EXPECT_LE(std::count(out.begin(), out.end(), '\a'), 2) << out;
  EXPECT_GE(std::count(out.begin(), out.end(), '\a'), 1) << out;
  device.Close();
}

TEST_F(TerminalConsoleTest, BracketedPasteIsOnWhileTheProgramHasTheTerminal) {
  for (const KeyProfile p : {KeyProfile::kKitty, KeyProfile::kXterm,
                             KeyProfile::kLegacy, KeyProfile::kLinux}) {
    // Every profile turns bracketed paste (private mode 2004) on in its enter modes and off in its
    // leave modes.
    EXPECT_NE(EnterModes(p).find("\x1b[?2004h"), std::string::npos);
    EXPECT_NE(LeaveModes(p).find("\x1b[?2004l"), std::string::npos);
  }
}

TEST_F(TerminalConsoleTest, TmuxReminderOnlyWhenTmuxSaysItsExtendedKeysAreOff) {
  // With TMUX set, the device treats the terminal as running under tmux.
  setenv("TMUX", "socket,1,0", 1);
  using Kind = platform::TmuxAnswer::Kind;
  const struct {
    const char* typed;  // before the program ends
    KeyCode key;
    platform::TmuxAnswer answer;
    bool asked;
    bool reminder;
  } cases[] = {
      {"\r", kKeyEnter, {Kind::kAnswered, "extended-keys off\n"}, true, true},
      {"\r", kKeyEnter, {Kind::kAnswered, "extended-keys on\n"}, true, false},
      {"\r", kKeyEnter, {Kind::kRefused, ""}, true, false},
      {"\r", kKeyEnter, {Kind::kNotAsked, ""}, true, true},
      // An extended key came through: tmux passes them, and is not asked.
      {"\x1b[27;5;13~",
       kKeyCtrlEnter,
       {Kind::kAnswered, "extended-keys off"},
       false,
       false},
  };
  for (const auto& c : cases) {
    TerminalConsoleDevice device;
    ASSERT_TRUE(device.OpenDescriptors(slave_, slave_));
    device.SetProbeTicks(2);  // a silent terminal: no keyboard protocol
    bool asked = false;
    // The tmux query is injected, so asked records whether the device consulted tmux at all.
    device.SetTmuxQuery([&] {
      asked = true;
      return c.answer;
    });
    Console console(&device);
    console.Start();
    Type(c.typed);
    EXPECT_EQ(console.ReadKey(), c.key);
    // Output up to here is drained, so the later Drain holds only what Stop and Close wrote, which
    // is where the reminder appears.
    Drain();
    console.Stop();
    device.Close();
    const std::string out = Drain();
    EXPECT_EQ(asked, c.asked) << c.answer.text;
    // (The terminal's own output processing may add to the line ends.)
    const std::string first_line(
        kTmuxReminder.substr(0, kTmuxReminder.find('\r')));
    EXPECT_EQ(out.find(first_line) != std::string::npos, c.reminder)
        << c.typed << " " << c.answer.text;
  }
  unsetenv("TMUX");
}

TEST(TmuxReminderTest, OnlyAnOffAnswerShowsIt) {
  using Kind = platform::TmuxAnswer::Kind;
  const struct {
    platform::TmuxAnswer answer;
    bool no_extended_key_seen;
    bool wanted;
  } cases[] = {
      {{Kind::kAnswered, "extended-keys off\n"}, true, true},
      {{Kind::kAnswered, "extended-keys  off \r\n"}, true, true},
      {{Kind::kAnswered, "extended-keys on\n"}, true, false},
      {{Kind::kAnswered, "extended-keys always\n"}, true, false},
      {{Kind::kAnswered, "extended-keys-format csi-u\n"}, true, false},
      {{Kind::kAnswered, "extended-keysoff\n"}, true, false},
      {{Kind::kAnswered, "extended-keys\n"}, true, false},
      {{Kind::kAnswered, ""}, true, false},
      {{Kind::kAnswered, "escape-time 10\nextended-keys off\n"}, true, false},
      {{Kind::kRefused, ""}, true, false},
      {{Kind::kNotAsked, ""}, true, true},
      {{Kind::kNotAsked, ""}, false, false},
  };
  for (const auto& c : cases) {
    // Only a single line naming extended-keys with the value off is accepted, with extra spaces
    // and CR tolerated. Any other value, a similar option name, a run-together word, an empty
    // answer or another line before it gives false. A refusal gives false, while kNotAsked falls
    // back to whether no extended key was seen.
    EXPECT_EQ(TmuxReminderWanted(c.answer, c.no_extended_key_seen), c.wanted)
        << "\"" << c.answer.text << "\" kind "
        << static_cast<int>(c.answer.kind) << " seen "
        << c.no_extended_key_seen;
  }
}

TEST(TmuxReminderTest, EveryLineFitsEightyColumns) {
  // Every line must end with CR LF, the last one included, and be at most 80 characters. The text
  // must also carry the tmux command that turns extended keys on.
  std::string_view text = kTmuxReminder;
  int lines = 0;
  while (!text.empty()) {
    const size_t end = text.find("\r\n");
    ASSERT_NE(end, std::string_view::npos) << "the last line ends the text";
    EXPECT_LE(end, 80u) << text.substr(0, end);
    text.remove_prefix(end + 2);
    ++lines;
  }
  EXPECT_GE(lines, 1);
  EXPECT_NE(kTmuxReminder.find("set -s extended-keys on"),
            std::string_view::npos);
}

TEST(KeyProfileTest, NamesAreParsed) {
  // Names match regardless of case, and an unknown name gives nullopt rather than a default
  // profile.
  EXPECT_EQ(ParseKeyProfile("kitty"), KeyProfile::kKitty);
  EXPECT_EQ(ParseKeyProfile("XTERM"), KeyProfile::kXterm);
  EXPECT_EQ(ParseKeyProfile("legacy"), KeyProfile::kLegacy);
  EXPECT_EQ(ParseKeyProfile("linux"), KeyProfile::kLinux);
  EXPECT_EQ(ParseKeyProfile("vt52"), std::nullopt);
}

}  // namespace
}  // namespace taldo::console
