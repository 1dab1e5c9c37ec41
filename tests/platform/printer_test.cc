// The printer byte streams: a file appended to, a command run once per job,
// and the choice made from the TALDO_PRINTER setting.
#include "runtime/platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/platform/clock.h"
#include "runtime/platform/printer_devices.h"
#include "tests/support/temp_folder.h"

namespace taldo::platform {
namespace {

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  std::string File(const std::string& name) const { return folder_.File(name); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A command printer whose command appends each job and "<END>" to
  // job.txt in the test folder.
  std::unique_ptr<Printer> RecordingCommand(const std::string& before = "") {
    std::string script = File("print.sh");
    Write(script, before + "cat >> '" + File("job.txt") +
                      "'\nprintf '<END>' >> '" + File("job.txt") + "'\n");
    return PrinterFromSetting("|sh '" + script + "'");
  }

  test_support::TempFolder folder_{"printer_test"};
  const std::string& dir_ = folder_.path();
};

TEST_F(PrinterTest, FilePrinterAppendsRawBytes) {
  std::string path = File("PRN.OUT");
  Write(path, "EARLIER\n");
  const std::string bytes("A\r\n\f\x00\xff\x1a", 7);
  {
    std::unique_ptr<Printer> printer = PrinterFromSetting(path);
    EXPECT_TRUE(printer->Write(bytes).ok());
    EXPECT_TRUE(printer->EndJob().ok());
    EXPECT_TRUE(printer->Write("B").ok());
    printer->Close();
  }
  EXPECT_EQ(Read(path), "EARLIER\n" + bytes + "B");
}

TEST_F(PrinterTest, FilePrinterThatCannotOpenIsNotReady) {
  std::unique_ptr<Printer> printer = MakeFilePrinter(File("NO/DIR/PRN"));
  DosError error = printer->Write("X");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.extended, kPrinterNotReady);
}

TEST_F(PrinterTest, FullDiskIsOutOfPaper) {
  std::unique_ptr<Printer> printer = MakeFilePrinter("/dev/full");
  DosError error = printer->Write("X");
  if (error.extended == kPrinterNotReady) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(error.code, kDosUnknownError);
  EXPECT_EQ(error.extended, kPrinterOutOfPaper);
}

TEST_F(PrinterTest, DefaultPrinterIsPrinterTxtInTheCurrentFolder) {
  std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_);
  {
    std::unique_ptr<Printer> printer = PrinterFromSetting("");
    EXPECT_TRUE(printer->Write("JOB").ok());
    printer->Close();
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(Read(File("PRINTER.TXT")), "JOB");
}

TEST_F(PrinterTest, CommandGetsEachJobOnItsInput) {
  std::unique_ptr<Printer> printer = RecordingCommand();
  printer->Write("FIRST");
  printer->Write(" JOB\f");
  EXPECT_TRUE(printer->EndJob().ok());
  printer->Write(std::string("SECOND\x00", 7));
  EXPECT_TRUE(printer->EndJob().ok());
  EXPECT_EQ(Read(File("job.txt")),
            "FIRST JOB\f<END>" + std::string("SECOND\x00", 7) + "<END>");
}

TEST_F(PrinterTest, JobOfLineEndsOnlyGoesWithTheNextJob) {
  std::unique_ptr<Printer> printer = RecordingCommand();
  printer->Write("\r");
  EXPECT_TRUE(printer->EndJob().ok());
  EXPECT_FALSE(std::filesystem::exists(File("job.txt")));
  printer->Write("REPORT\f");
  EXPECT_TRUE(printer->EndJob().ok());
  EXPECT_EQ(Read(File("job.txt")), "\rREPORT\f<END>");
}

TEST_F(PrinterTest, CloseHandsOverWhatIsPending) {
  std::unique_ptr<Printer> printer = RecordingCommand();
  printer->Write("LOOSE LINE\r\n");
  printer->Close();
  EXPECT_EQ(Read(File("job.txt")), "LOOSE LINE\r\n<END>");
}

TEST_F(PrinterTest, FailingCommandKeepsTheJobForARetry) {
  std::string flag = File("fail-once");
  Write(flag, "");
  // The first run fails (and removes the flag), the second prints.
  std::unique_ptr<Printer> printer = RecordingCommand(
      "if [ -e '" + flag + "' ]; then rm '" + flag + "'; exit 3; fi\n");
  printer->Write("JOB");
  DosError error = printer->EndJob();
  EXPECT_EQ(error.code, kDosUnknownError);
  EXPECT_EQ(error.extended, kPrinterGeneralFailure);
  EXPECT_TRUE(printer->EndJob().ok());
  EXPECT_EQ(Read(File("job.txt")), "JOB<END>");
}

// Stand-ins for fdatasync: a disk that fails or fills only when the file is
// synced (a network file system, a quota).
int SyncFailsWithIoError(int) {
  errno = EIO;
  return -1;
}
int SyncFindsTheDiskFull(int) {
  errno = ENOSPC;
  return -1;
}
int g_syncs = 0;
int CountingSync(int fd) {
  ++g_syncs;
  return ::fdatasync(fd);
}

// The end of a job syncs a file printer's file, and a failed sync is a failed
// job: the bytes may be lost, so ending the job again fails again until it
// is dropped.  The next job is printed as usual.
TEST_F(PrinterTest, FilePrinterJobFailsWhenItsFileCannotBeSynced) {
  const struct {
    FileSync sync;
    int extended;
  } kCases[] = {
      {&SyncFailsWithIoError, kPrinterGeneralFailure},
      {&SyncFindsTheDiskFull, kPrinterOutOfPaper},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.extended);
    std::unique_ptr<Printer> printer = MakeFilePrinter(File("PRN.OUT"), c.sync);
    ASSERT_TRUE(printer->Write("REPORT\f").ok());
    DosError error = printer->EndJob();
    EXPECT_EQ(error.code, kDosUnknownError);
    EXPECT_EQ(error.extended, c.extended);
    EXPECT_EQ(printer->EndJob().extended, c.extended);  // a retry fails too
    printer->DiscardJob();
    EXPECT_TRUE(printer->EndJob().ok());  // nothing left of it
    printer->Close();
  }
  // Synced once per job with something written; a FIFO has nothing to sync.
  g_syncs = 0;
  std::unique_ptr<Printer> printer =
      MakeFilePrinter(File("PRN.OUT"), &CountingSync);
  ASSERT_TRUE(printer->Write("ONE\f").ok());
  ASSERT_TRUE(printer->EndJob().ok());
  ASSERT_TRUE(printer->EndJob().ok());
  EXPECT_EQ(g_syncs, 1);
  const std::string fifo = File("PRN.FIFO");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::unique_ptr<Printer> device =
      MakeFilePrinter(fifo, &SyncFailsWithIoError);
  ASSERT_TRUE(device->Write("LINE\f").ok());
  EXPECT_TRUE(device->EndJob().ok());
  device->Close();
  ::close(reader);
}

// A command that fails, or is killed, has not printed the job, and neither
// has one whose status the program cannot have (SIGCHLD inherited as
// ignored, which lets the system reap it unseen).
TEST_F(PrinterTest, CommandThatFailsOrIsKilledIsAFailedJob) {
  const struct {
    const char* command;
    bool sigchld_ignored;
    bool prints;
  } kCases[] = {
      {"cat >/dev/null", false, true},
      {"cat >/dev/null; exit 1", false, false},
      {"cat >/dev/null; kill -9 $$", false, false},
      {"cat >/dev/null", true, true},
      {"cat >/dev/null; exit 1", true, false},
      {"cat >/dev/null; kill -9 $$", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.command) +
                 (c.sigchld_ignored ? ", SIGCHLD ignored" : ""));
    struct sigaction saved {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, c.sigchld_ignored ? &ignore : nullptr, &saved);
    std::unique_ptr<Printer> printer = MakeCommandPrinter(c.command);
    ASSERT_TRUE(printer->Write("JOB\f").ok());
    const DosError error = printer->EndJob();
    ::sigaction(SIGCHLD, &saved, nullptr);
    EXPECT_EQ(error.ok(), c.prints);
    if (!c.prints) {
      EXPECT_EQ(error.extended, kPrinterGeneralFailure);
    }
  }
}

TEST_F(PrinterTest, DiscardedJobIsNotPrinted) {
  std::unique_ptr<Printer> printer = MakeCommandPrinter("exit 1");
  printer->Write("JOB");
  EXPECT_FALSE(printer->EndJob().ok());
  printer->DiscardJob();
  EXPECT_TRUE(printer->EndJob().ok());  // nothing left to hand over
}

TEST_F(PrinterTest, EmptyCommandIsNotReady) {
  std::unique_ptr<Printer> printer = PrinterFromSetting("|  ");
  printer->Write("JOB");
  DosError error = printer->EndJob();
  EXPECT_EQ(error.extended, kPrinterNotReady);
}

TEST_F(PrinterTest, CommandThatIgnoresItsInputDoesNotHurt) {
  std::unique_ptr<Printer> printer = MakeCommandPrinter("true");
  printer->Write(std::string(1 << 20, 'x'));
  EXPECT_TRUE(printer->EndJob().ok());
}

TEST_F(PrinterTest, CommandSeesNoOutputAndNoOtherDescriptor) {
  int extra = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GE(extra, 0);
  std::string out = File("fds.txt");
  std::unique_ptr<Printer> printer =
      MakeCommandPrinter("echo LEAK; echo LEAK >&2; if [ -e /proc/self/fd/" +
                         std::to_string(extra) + " ]; then echo inherited > '" +
                         out + "'; else echo clean > '" + out + "'; fi");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  printer->Write("JOB");
  DosError error = printer->EndJob();
  std::string leaked_out = ::testing::internal::GetCapturedStdout();
  std::string leaked_err = ::testing::internal::GetCapturedStderr();
  ::close(extra);
  EXPECT_TRUE(error.ok());
  EXPECT_EQ(leaked_out, "");
  EXPECT_EQ(leaked_err, "");
  EXPECT_EQ(Read(out), "clean\n");
}

// A printer that does not take what it is given makes the write or the job
// fail "not ready" once the printer wait has run out, instead of holding the
// program.  The clock is a fake one that the wait hook moves on, so the
// waits end after a few slices; the hook also shows that a wait keeps
// calling it (the keyboard-break poll).
class PrinterWaitTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    SetClock(&clock_);
    SetPrinterWaitHook([this] {
      ++hook_calls_;
      clock_.AdvanceTicks(kPrinterWaitTicks / 4);
      return hook_calls_ == stop_at_call_;
    });
  }
  void TearDown() override {
    SetPrinterWaitHook(nullptr);
    SetClock(nullptr);
  }

  FakeClock clock_;
  int hook_calls_ = 0;
  int stop_at_call_ = 0;  // the hook call that answers "stop" (0: none)
};

TEST_F(PrinterWaitTest, FifoWithoutAReaderIsNotReadyAfterTheWait) {
  const std::string fifo = File("PRN.FIFO");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::unique_ptr<Printer> printer = MakeFilePrinter(fifo);
  DosError error = printer->Write("LINE\r\n");
  EXPECT_EQ(error.extended, kPrinterNotReady);
  EXPECT_GE(hook_calls_, 4);
  // A reader that comes later gets the next write.
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(printer->Write("LINE\r\n").ok());
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 6);
  ::close(reader);
}

TEST_F(PrinterWaitTest, FullFifoTimesOutAndTheRetryGoesOnWhereItStopped) {
  const std::string fifo = File("PRN.FIFO");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::unique_ptr<Printer> printer = MakeFilePrinter(fifo);
  // More than a pipe holds.
  std::string job;
  for (int i = 0; job.size() < (1u << 18); ++i) job += std::to_string(i) + ",";
  DosError error = printer->Write(job);
  EXPECT_EQ(error.extended, kPrinterNotReady);
  // The reader drains what got through while the retry writes the rest.
  std::string got;
  char buffer[65536];
  for (int turn = 0; turn < 1000 && got.size() < job.size(); ++turn) {
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
      got.append(buffer, n);
    if (got.size() < job.size()) printer->Write(job);
  }
  ::close(reader);
  EXPECT_EQ(got, job);  // nothing twice, nothing lost
}

TEST_F(PrinterWaitTest,
       CommandThatDoesNotEndIsNotReadyAndIsStoppedWhenDropped) {
  const std::string pid_file = File("pid");
  std::unique_ptr<Printer> printer =
      PrinterFromSetting("|echo $$ >> '" + pid_file + "'; exec sleep 1000");
  ASSERT_TRUE(printer->Write("JOB\r\n").ok());
  DosError error = printer->EndJob();
  EXPECT_EQ(error.extended, kPrinterNotReady);
  // The run is there (its pid shows within a generous bound of real time).
  SystemClock real;
  const uint64_t start = real.Ticks();
  while (Read(pid_file).find('\n') == std::string::npos &&
         real.Ticks() - start < 10 * 18) {
    real.SleepMs(20);
  }
  // A retry waits for the same run rather than starting another.
  EXPECT_EQ(printer->EndJob().extended, kPrinterNotReady);
  const std::string pids = Read(pid_file);
  ASSERT_EQ(std::count(pids.begin(), pids.end(), '\n'), 1) << pids;
  const pid_t pid = std::stoi(pids);
  printer->DiscardJob();
  EXPECT_NE(::kill(pid, 0), 0);  // killed and collected
}

// A wait hook that answers "stop" ends the wait at once, before it runs
// out: the write or job fails as stopped, which is no device error.  A
// command stopped so is ended when its job is dropped.
TEST_F(PrinterWaitTest, HookThatAnswersStopEndsTheWaitAtOnce) {
  const std::string fifo = File("PRN.FIFO");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  stop_at_call_ = 2;
  std::unique_ptr<Printer> file = MakeFilePrinter(fifo);
  DosError error = file->Write("LINE\r\n");
  EXPECT_EQ(error.code, kDosUnknownError);
  EXPECT_EQ(error.extended, kPrinterStopped);
  EXPECT_EQ(hook_calls_, 2);

  hook_calls_ = 0;
  const std::string pid_file = File("pid");
  std::unique_ptr<Printer> command =
      PrinterFromSetting("|echo $$ >> '" + pid_file + "'; exec sleep 1000");
  ASSERT_TRUE(command->Write("JOB\r\n").ok());
  EXPECT_EQ(command->EndJob().extended, kPrinterStopped);
  EXPECT_EQ(hook_calls_, 2);
  SystemClock real;
  const uint64_t start = real.Ticks();
  while (Read(pid_file).find('\n') == std::string::npos &&
         real.Ticks() - start < 10 * 18) {
    real.SleepMs(20);
  }
  const std::string pids = Read(pid_file);
  ASSERT_NE(pids.find('\n'), std::string::npos);
  command->DiscardJob();
  EXPECT_NE(::kill(std::stoi(pids), 0), 0);
}

// A FIFO printer whose reader went away fails the write; the program is not
// ended by SIGPIPE (this test process would be).
TEST_F(PrinterWaitTest, FifoWhoseReaderLeftFailsTheWrite) {
  const std::string fifo = File("PRN.FIFO");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::unique_ptr<Printer> printer = MakeFilePrinter(fifo);
  ASSERT_TRUE(printer->Write("FIRST\r\n").ok());
  ::close(reader);
  DosError error = printer->Write("SECOND\r\n");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.extended, kPrinterGeneralFailure);
}

TEST(MemoryPrinterTest, KeepsJobsAndFailsOnRequest) {
  MemoryPrinter printer;
  printer.Write("A");
  printer.FailWrites(1, DosError::Of(kDosAccessDenied));
  EXPECT_EQ(printer.Write("B").code, kDosAccessDenied);
  printer.Write("C");
  EXPECT_TRUE(printer.EndJob().ok());
  printer.Write("D");
  printer.Close();
  EXPECT_EQ(printer.output(), "ACD");
  EXPECT_EQ(printer.jobs(), (std::vector<std::string>{"AC", "D"}));
  EXPECT_EQ(printer.write_calls(), 4);
  EXPECT_TRUE(printer.closed());
}

}  // namespace
}  // namespace taldo::platform
