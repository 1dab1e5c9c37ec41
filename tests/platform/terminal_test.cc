/*
 * Tests Terminal against a pseudo-terminal opened for each test, with the slave side standing in
 * for the program's terminal and the master side for the screen. The tests cover raw mode and its
 * restore, byte reads with timeouts, the window size, the emergency restore, and restoring the
 * terminal from fatal signals in forked children. Other tests check the interrupt and resize
 * flags. The tmux tests query server options through a script placed first on PATH.
 */
#include "runtime/platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/platform/signals.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // The slave's starting mode is saved so every test can check that it is put back.
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  // Everything the program side wrote, read from the master side.
  std::string Drain() {
    std::string out;
    char buf[512];
    for (;;) {
      pollfd pfd{master_, POLLIN, 0};
      // Draining stops after 200 ms with nothing to read, so it returns once the written output
      // has gone quiet.
      if (poll(&pfd, 1, 200) <= 0) break;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

// Only the four flag words are compared; control characters and speeds are not.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

TEST_F(PtyTest, RawModeHasNoSignalKeysAndIsRestored) {
  Terminal terminal;
  ASSERT_TRUE(terminal.OpenDescriptors(slave_, slave_));
  ASSERT_TRUE(terminal.EnterRawMode());
  termios raw{};
  tcgetattr(slave_, &raw);
  // With ISIG off, Ctrl-C is no longer turned into SIGINT; with ICANON off, bytes arrive without
  // waiting for a line.
  EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO), 0u);
  // IXON off lets Ctrl-S and Ctrl-Q through as bytes, and ICRNL off keeps carriage returns from
  // becoming newlines.
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  terminal.RestoreMode();
  termios back{};
  tcgetattr(slave_, &back);
  EXPECT_TRUE(SameMode(back, original_));
}

TEST_F(PtyTest, CtrlCArrivesAsAByteAndReadsTimeOut) {
  Terminal terminal;
  ASSERT_TRUE(terminal.OpenDescriptors(slave_, slave_));
  ASSERT_TRUE(terminal.EnterRawMode());
  uint8_t buf[16];
  // Nothing has been written yet, so a read with a 10 ms timeout must return 0 bytes.
  EXPECT_EQ(terminal.Read(buf, sizeof buf, 10), 0);
  ASSERT_EQ(write(master_, "\x03z", 2), 2);
  long n = 0;
  // The two bytes may arrive in separate reads, so up to 50 reads of 100 ms each are collected
  // until both are in.
  for (int i = 0; i < 50 && n < 2; ++i) {
    const long got = terminal.Read(buf + n, sizeof buf - n, 100);
    if (got > 0) n += got;
  }
  ASSERT_EQ(n, 2);
  EXPECT_EQ(buf[0], 0x03);
  EXPECT_EQ(buf[1], 'z');
  int rows = 0, columns = 0;
  // The size is 30 rows by 100 columns, set on the master and expected to be read back through the
  // slave.
  winsize ws{30, 100, 0, 0};
  ioctl(master_, TIOCSWINSZ, &ws);
  ASSERT_TRUE(terminal.Size(&rows, &columns));
  EXPECT_EQ(rows, 30);
  EXPECT_EQ(columns, 100);
  uint8_t state = 0;
  EXPECT_FALSE(terminal.LinuxShiftState(&state));  // a pty is no console
}

TEST_F(PtyTest, EmergencyRestoreWritesTheBytesAndTheMode) {
  Terminal terminal;
  ASSERT_TRUE(terminal.OpenDescriptors(slave_, slave_));
  ASSERT_TRUE(terminal.EnterRawMode());
  terminal.SetRestoreBytes("\x1b[?1049l");
  // EmergencyRestore takes no terminal, yet it must write this terminal's restore bytes and put
  // back its mode.
  EmergencyRestore();
  EXPECT_EQ(Drain(), "\x1b[?1049l");
  termios back{};
  tcgetattr(slave_, &back);
  EXPECT_TRUE(SameMode(back, original_));
  terminal.RestoreMode();
}

// A process killed by SIGTERM, or crashing, leaves the terminal as it found
// it and still dies of its signal.
TEST_F(PtyTest, FatalSignalsRestoreTheTerminalThenEndTheProcess) {
  for (const int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
    // The child inherits both pty descriptors, so the parent can read the child's restore bytes
    // from the master after the child dies.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Terminal terminal;
      if (!terminal.OpenDescriptors(slave_, slave_)) _exit(1);
      if (!terminal.EnterRawMode()) _exit(2);
      terminal.SetRestoreBytes("RESTORED");
      InstallTerminalSignals("", 0);
      raise(sig);
      // This line is reached only if the signal did not end the child, which makes WIFSIGNALED
      // false.
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << sig;
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_NE(Drain().find("RESTORED"), std::string::npos) << sig;
    termios back{};
    tcgetattr(slave_, &back);
    EXPECT_TRUE(SameMode(back, original_)) << sig;
  }
}

TEST(SignalsTest, InterruptAndResizeSetFlags) {
  InstallTerminalSignals("", 0);
  // Earlier tests may have left a flag set, so both flags are taken once to clear them before the
  // signals are raised.
  TakeInterruptSignal();
  TakeResizeSignal();
  raise(SIGINT);
  raise(SIGWINCH);
  EXPECT_TRUE(TakeInterruptSignal());
  EXPECT_FALSE(TakeInterruptSignal());
  EXPECT_TRUE(TakeResizeSignal());
  RemoveTerminalSignals();
}

// A stand-in for tmux found first on PATH: it answers the one question the
// program asks as FAKE_TMUX says, and refuses any other arguments.
class TmuxQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    const std::string script = folder_.File("tmux");
    {
      std::ofstream out(script);
      // The script exits 3 unless it gets exactly the three arguments show-options -s
      // extended-keys; FAKE_TMUX then chooses its behavior.
      out << "#!/bin/sh\n"
             "[ \"$#:$1:$2:$3\" = \"3:show-options:-s:extended-keys\" ] || "
             "exit 3\n"
             "case \"$FAKE_TMUX\" in\n"
             "  off) echo 'extended-keys off' ;;\n"
             "  unknown) echo 'invalid option: extended-keys' >&2; exit 1 ;;\n"
             "  silent) exec sleep 30 ;;\n"
             "esac\n";
    }
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const char* path = getenv("PATH");
    saved_path_ = path ? path : "";
    // Putting the temp folder first on PATH makes the fake tmux the one found.
    setenv("PATH", (folder_.path() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    // PATH and FAKE_TMUX are put back so later tests see the real environment.
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("FAKE_TMUX");
  }

  test_support::TempFolder folder_{"taldo_tmux"};
  std::string saved_path_;
};

TEST_F(TmuxQueryTest, AnswerRefusalAndSilence) {
  const struct {
    const char* mode;
    TmuxAnswer::Kind kind;
    const char* text;
  } cases[] = {
      {"off", TmuxAnswer::Kind::kAnswered, "extended-keys off\n"},
      {"unknown", TmuxAnswer::Kind::kRefused, ""},
      {"silent", TmuxAnswer::Kind::kNotAsked, ""},  // killed at the deadline
  };
  for (const auto& c : cases) {
    setenv("FAKE_TMUX", c.mode, 1);
    const TmuxAnswer answer = AskTmuxServerOption("extended-keys", 300);
    EXPECT_EQ(answer.kind, c.kind) << c.mode;
    EXPECT_EQ(answer.text, c.text) << c.mode;
  }
}

TEST_F(TmuxQueryTest, NoTmuxToRunIsNoAnswer) {
  // PATH names a single entry that does not exist, so no tmux can be found at all.
  setenv("PATH", folder_.File("nothing").c_str(), 1);
  EXPECT_EQ(AskTmuxServerOption("extended-keys", 1000).kind,
            TmuxAnswer::Kind::kNotAsked);
}

}  // namespace
}  // namespace taldo::platform
