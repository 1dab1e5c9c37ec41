// The command printer: every job goes to one run of the configured command.
//
// The command is the user's own setting (TALDO_PRINTER), so it is run by the
// shell as it stands; nothing else is ever put into its command line.  The
// job is written to an unnamed memory file first and that file becomes the
// command's standard input, so a command that reads slowly or not at all
// cannot block the program or break a pipe.  A command that has not ended
// within the printer wait makes the job fail "not ready"; it goes on running,
// and a retry waits for that same run.  Dropping the job ends the run: the
// command runs in a process group of its own, which is killed.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/platform/printer_devices.h"

namespace taldo::platform {
namespace {

constexpr char kShell[] = "/bin/sh";
constexpr int kExecFailedStatus = 127;

DosError JobError(int code, int extended) {
  DosError error{code, extended};
  SetLastDosError(error);
  return error;
}

DosError ErrnoJobError(int errno_value) {
  return JobError(DosErrorFromErrno(errno_value).code, kPrinterGeneralFailure);
}

// True when `job` holds only carriage returns and line feeds.
bool OnlyLineEnds(const std::string& job) {
  return job.find_first_not_of("\r\n") == std::string::npos;
}

// Writes `job` into a new memory file positioned at its start; -1 and errno
// on failure.
int JobFile(const std::string& job) {
  int fd = ::memfd_create("taldo-print-job", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < job.size()) {
    ssize_t n = ::write(fd, job.data() + done, job.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = n < 0 ? errno : EIO;
      ::close(fd);
      errno = e;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// A SIGCHLD ignored (or marked "no child waits") makes the system reap the
// command itself and waitpid fail without its status; the default keeps
// the status for us.  Nothing else in the program has children.
void KeepChildStatus() {
  struct sigaction current {};
  if (::sigaction(SIGCHLD, nullptr, &current) != 0) return;
  if (current.sa_handler != SIG_IGN && (current.sa_flags & SA_NOCLDWAIT) == 0) {
    return;
  }
  struct sigaction keep {};
  keep.sa_handler = SIG_DFL;
  sigemptyset(&keep.sa_mask);
  ::sigaction(SIGCHLD, &keep, nullptr);
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void RunInChild(int job_fd, const char* command) {
  ::setpgid(0, 0);
  if (job_fd == STDIN_FILENO) {
    ::fcntl(job_fd, F_SETFD, 0);
  } else {
    ::dup2(job_fd, STDIN_FILENO);
  }
  int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
  }
  ::close_range(3, ~0U, 0);
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execl(kShell, "sh", "-c", command, static_cast<char*>(nullptr));
  ::_exit(kExecFailedStatus);
}

class CommandPrinter : public Printer {
 public:
  explicit CommandPrinter(std::string command) : command_(std::move(command)) {}
  ~CommandPrinter() override = default;
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  DosError Write(std::string_view bytes) override {
    job_.append(bytes);
    return DosError::Ok();
  }

  DosError EndJob() override {
    if (running_ == 0 && OnlyLineEnds(job_)) return DosError::Ok();
    DosError result = running_ != 0 ? WaitForRun() : RunJob();
    if (result.ok()) job_.clear();
    return result;
  }

  void DiscardJob() override {
    StopRun();
    job_.clear();
  }

  bool HoldsJobUntilEnd() const override { return true; }

  void Close() override {
    // Nobody is left to ask on failure; a run still going is left to finish.
    if (running_ == 0 && !OnlyLineEnds(job_)) RunJob();
    running_ = 0;
    job_.clear();
  }

 private:
  DosError RunJob() {
    if (command_.find_first_not_of(' ') == std::string::npos) {
      return JobError(kDosUnknownError, kPrinterNotReady);
    }
    int job_fd = JobFile(job_);
    if (job_fd < 0) return ErrnoJobError(errno);
    KeepChildStatus();
    const char* command = command_.c_str();
    pid_t pid = ::fork();
    if (pid == 0) RunInChild(job_fd, command);
    int fork_errno = errno;
    ::close(job_fd);
    if (pid < 0) return ErrnoJobError(fork_errno);
    // Also here, so that the group exists before anyone signals it.
    ::setpgid(pid, pid);
    running_ = pid;
    return WaitForRun();
  }

  // Waits for the command's run within the printer wait.
  DosError WaitForRun() {
    PrinterWait wait;
    int status = 0;
    for (;;) {
      const pid_t waited = ::waitpid(running_, &status, WNOHANG);
      if (waited < 0 && errno == EINTR) continue;
      // Reaped by someone else: whether it printed is not known, so it is
      // not called printed.
      if (waited < 0) {
        running_ = 0;
        return JobError(kDosUnknownError, kPrinterGeneralFailure);
      }
      if (waited == running_) break;
      if (wait.Stopped()) return PrinterStoppedError();
      if (wait.Expired()) return JobError(kDosUnknownError, kPrinterNotReady);
      wait.Pause(-1, 0);
    }
    running_ = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return DosError::Ok();
    return JobError(kDosUnknownError, kPrinterGeneralFailure);
  }

  // Ends a run that is still going and collects it.
  void StopRun() {
    if (running_ == 0) return;
    ::kill(-running_, SIGKILL);
    ::kill(running_, SIGKILL);
    pid_t waited;
    do {
      waited = ::waitpid(running_, nullptr, 0);
    } while (waited < 0 && errno == EINTR);
    running_ = 0;
  }

  std::string command_;
  std::string job_;
  pid_t running_ = 0;  // a run that outlasted its wait, 0 none
};

}  // namespace

std::unique_ptr<Printer> MakeCommandPrinter(const std::string& command) {
  return std::make_unique<CommandPrinter>(command);
}

}  // namespace taldo::platform
