#include "runtime/platform/printer.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "runtime/platform/environment.h"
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

int WriteExtendedError(int errno_value) {
  return errno_value == ENOSPC || errno_value == EDQUOT
             ? kPrinterOutOfPaper
             : kPrinterGeneralFailure;
}

class FilePrinter : public Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override { Close(); }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  DosError Write(std::string_view bytes) override {
    if (fd_ < 0) {
      DosError opened = Open();
      if (!opened.ok()) return opened;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int e = n < 0 ? errno : EIO;
        Close();  // the next write opens the device again
        return PrinterError(e, WriteExtendedError(e));
      }
      done += static_cast<size_t>(n);
    }
    return DosError::Ok();
  }

  DosError EndJob() override { return DosError::Ok(); }
  void DiscardJob() override {}

  void Close() override {
    if (fd_ < 0) return;
    if (saved_modes_) ::tcsetattr(fd_, TCSADRAIN, &*saved_modes_);
    saved_modes_.reset();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  DosError Open() {
    int fd;
    do {
      fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return PrinterError(errno, kPrinterNotReady);
    fd_ = fd;
    termios modes{};
    if (::isatty(fd_) && ::tcgetattr(fd_, &modes) == 0) {
      saved_modes_ = modes;
      modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(fd_, TCSADRAIN, &modes);
    }
    return DosError::Ok();
  }

  std::string path_;
  int fd_ = -1;
  std::optional<termios> saved_modes_;
};

Printer* installed = nullptr;

}  // namespace

std::unique_ptr<Printer> MakeFilePrinter(const std::string& path) {
  return std::make_unique<FilePrinter>(path);
}

std::unique_ptr<Printer> PrinterFromSetting(std::string_view setting) {
  if (setting.empty()) return MakeFilePrinter(kDefaultPrinterFile);
  if (setting.front() == kPrinterCommandPrefix) {
    return MakeCommandPrinter(std::string(setting.substr(1)));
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
