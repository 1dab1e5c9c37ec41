#include "runtime/platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "runtime/platform/clock.h"
#include "runtime/platform/environment.h"
#include "runtime/platform/paper_size.h"
#include "runtime/platform/printer_devices.h"

namespace taldo::platform {
namespace {

// A failed printer operation: the statement's number from errno, the
// critical type in the extended number.
DosError PrinterError(int errno_value, int extended) {
  DosError error{DosErrorFromErrno(errno_value).code, extended};
  SetLastDosError(error);
  return error;
}

// Milliseconds a printer wait sleeps between two looks (about a tick).
constexpr int kWaitSliceMs = 55;

std::function<bool()>& WaitHook() {
  static std::function<bool()> hook;
  return hook;
}

// A printer that did not take the bytes within the wait.
DosError NotReady() { return PrinterError(EAGAIN, kPrinterNotReady); }

bool WouldBlock(int errno_value) {
  return errno_value == EAGAIN || errno_value == EWOULDBLOCK;
}

// write(2) that a reader going away (a FIFO or pipe printer) cannot end the
// program through: SIGPIPE is held back for the call, and the one the call
// raised is taken, so the write just fails with EPIPE.
ssize_t WriteKeepingSigpipe(int fd, const char* data, size_t size) {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old;
  ::pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  const ssize_t n = ::write(fd, data, size);
  const int e = errno;
  if (n < 0 && e == EPIPE && !already_pending) {
    const timespec now{0, 0};
    ::sigtimedwait(&pipe_only, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return n;
}

int WriteExtendedError(int errno_value) {
  return errno_value == ENOSPC || errno_value == EDQUOT
             ? kPrinterOutOfPaper
             : kPrinterGeneralFailure;
}

class FilePrinter : public Printer {
 public:
  FilePrinter(std::string path, FileSync sync)
      : path_(std::move(path)), sync_(sync != nullptr ? sync : &::fdatasync) {}
  ~FilePrinter() override { Close(); }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  DosError Write(std::string_view bytes) override {
    PrinterWait wait;
    if (fd_ < 0) {
      DosError opened = Open(wait);
      if (!opened.ok()) return opened;
    }
    // A retry of bytes that ran out of time goes on where they stopped.
    size_t done = bytes == resume_bytes_ ? resume_done_ : 0;
    resume_bytes_.clear();
    resume_done_ = 0;
    while (done < bytes.size()) {
      ssize_t n =
          WriteKeepingSigpipe(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && WouldBlock(errno)) {
        if (wait.Stopped()) return PrinterStoppedError();
        if (wait.Expired()) {
          resume_bytes_.assign(bytes);
          resume_done_ = done;
          return NotReady();
        }
        wait.Pause(fd_, POLLOUT);
        continue;
      }
      if (n <= 0) {
        int e = n < 0 ? errno : EIO;
        Close();  // the next write opens the device again
        return PrinterError(e, WriteExtendedError(e));
      }
      done += static_cast<size_t>(n);
    }
    unsynced_ = true;
    return DosError::Ok();
  }

  DosError EndJob() override {
    if (sync_failed_) return sync_failed_error_;
    if (fd_ < 0 || !unsynced_) return DosError::Ok();
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
      unsynced_ = false;
      return DosError::Ok();
    }
    int result;
    do {
      result = sync_(fd_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      // What the file lost cannot be written again from here: the job stays
      // failed until it is dropped.
      const int e = errno;
      sync_failed_ = true;
      sync_failed_error_ = PrinterError(e, WriteExtendedError(e));
      return sync_failed_error_;
    }
    unsynced_ = false;
    return DosError::Ok();
  }
  void DiscardJob() override {
    sync_failed_ = false;
    unsynced_ = false;
  }
  bool HoldsJobUntilEnd() const override { return false; }

  void Close() override {
    if (fd_ < 0) return;
    // TCSANOW: a device that takes nothing must not hold the program here.
    if (saved_modes_) ::tcsetattr(fd_, TCSANOW, &*saved_modes_);
    saved_modes_.reset();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  // Opens without blocking: a FIFO without a reader (ENXIO) or a busy
  // device is tried again until `wait` runs out.
  DosError Open(PrinterWait& wait) {
    int fd;
    for (;;) {
      fd = ::open(path_.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
      if (fd >= 0) break;
      const int e = errno;
      if (e == EINTR) continue;
      if (e != ENXIO && !WouldBlock(e) && e != EBUSY) {
        return PrinterError(e, kPrinterNotReady);
      }
      if (wait.Stopped()) return PrinterStoppedError();
      if (wait.Expired()) return NotReady();
      wait.Pause(-1, 0);
    }
    fd_ = fd;
    termios modes{};
    if (::isatty(fd_) && ::tcgetattr(fd_, &modes) == 0) {
      saved_modes_ = modes;
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(fd_, TCSANOW, &modes);
    }
    return DosError::Ok();
  }

  std::string path_;
  FileSync sync_;
  int fd_ = -1;
  std::string resume_bytes_;  // bytes whose write ran out of time
  size_t resume_done_ = 0;    // how many of them were written
  std::optional<termios> saved_modes_;
  bool unsynced_ = false;     // written since the last sync
  bool sync_failed_ = false;  // the job's sync failed: its bytes may be lost
  DosError sync_failed_error_;
};

Printer* installed = nullptr;

}  // namespace

std::unique_ptr<Printer> MakeFilePrinter(const std::string& path,
                                         FileSync sync) {
  return std::make_unique<FilePrinter>(path, sync);
}

DosError PrinterStoppedError() {
  DosError error{kDosUnknownError, kPrinterStopped};
  SetLastDosError(error);
  return error;
}

std::unique_ptr<Printer> PrinterFromSetting(std::string_view setting) {
  if (setting.empty()) return MakeFilePrinter(kDefaultPrinterFile);
  if (setting.front() == kPrinterCommandPrefix) {
    return MakeCommandPrinter(std::string(setting.substr(1)));
  }
  if (IsPdfPrinterPath(setting)) {
    return MakePdfPrinter(std::string(setting), CurrentPaper());
  }
  return MakeFilePrinter(std::string(setting));
}

Printer& CurrentPrinter() {
  if (installed != nullptr) return *installed;
  static Printer* from_environment =
      PrinterFromSetting(GetEnvironment(kPrinterVariable).value_or(""))
          .release();  // lives to the end of the program
  return *from_environment;
}

void SetPrinter(Printer* printer) { installed = printer; }

void SetPrinterWaitHook(std::function<bool()> hook) {
  WaitHook() = std::move(hook);
}

PrinterWait::PrinterWait() : start_(CurrentClock().Ticks()) {}

bool PrinterWait::Expired() const {
  const uint64_t now = CurrentClock().Ticks();
  return now >= start_ && now - start_ >= kPrinterWaitTicks;
}

void PrinterWait::Pause(int fd, short events) {
  pollfd one{fd, events, 0};
  // Ready, timed out or interrupted: the caller looks again either way.
  ::poll(fd >= 0 ? &one : nullptr, fd >= 0 ? 1 : 0, kWaitSliceMs);
  if (const std::function<bool()>& hook = WaitHook()) {
    if (hook()) stopped_ = true;
  }
}

// ---- MemoryPrinter -------------------------------------------------------

DosError MemoryPrinter::Write(std::string_view bytes) {
  ++write_calls_;
  if (failing_writes_ > 0) {
    --failing_writes_;
    return write_error_;
  }
  output_.append(bytes);
  job_.append(bytes);
  return DosError::Ok();
}

DosError MemoryPrinter::EndJob() {
  if (failing_job_ends_ > 0) {
    --failing_job_ends_;
    return job_end_error_;
  }
  if (!job_.empty()) jobs_.push_back(std::move(job_));
  job_.clear();
  return DosError::Ok();
}

void MemoryPrinter::Close() {
  EndJob();
  closed_ = true;
}

}  // namespace taldo::platform
