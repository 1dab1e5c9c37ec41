// The PDF printer: each job becomes one complete PDF document at the
// printer's path (printer_devices.h).
//
// A job is kept in memory while the report prints and drawn when it ends.
// The document is written to a temporary file beside the target, named
// "<target>.<pid>.<n>.tmp" and made at the job's first byte (so a folder
// that cannot be written is reported at once, as a file printer's would
// be), synced, and only then renamed over the target: a reader sees the
// earlier document or the whole new one, never part of one.  A job that
// fails (a full disk, a failed rename) leaves the target as it was and
// removes the temporary file; the job is kept, so ending it again draws it
// again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "runtime/platform/paper_size.h"
#include "runtime/platform/pdf_document.h"
#include "runtime/platform/printer_devices.h"
#include "runtime/platform/printer_pages.h"

namespace taldo::platform {
namespace {

DosError PdfError(int errno_value, int extended) {
  DosError error{DosErrorFromErrno(errno_value).code, extended};
  SetLastDosError(error);
  return error;
}

// A full disk is the printer being out of paper.
DosError WriteFailure(int errno_value) {
  return PdfError(errno_value, errno_value == ENOSPC || errno_value == EDQUOT
                                   ? kPrinterOutOfPaper
                                   : kPrinterGeneralFailure);
}

bool OnlyLineEnds(const std::string& job) {
  return job.find_first_not_of("\r\n") == std::string::npos;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

class PdfPrinter : public Printer {
 public:
  PdfPrinter(std::string path, PaperSize paper)
      : path_(std::move(path)), paper_(paper) {}
  ~PdfPrinter() override { RemoveTemporary(); }
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  DosError Write(std::string_view bytes) override {
    if (fd_ < 0) {
      DosError made = MakeTemporary();
      if (!made.ok()) return made;
    }
    job_.append(bytes);
    return DosError::Ok();
  }

  DosError EndJob() override {
    // The carriage return sent before a report goes with the report.
    if (OnlyLineEnds(job_)) return DosError::Ok();
    DosError result = Publish();
    if (result.ok()) job_.clear();
    return result;
  }

  void DiscardJob() override {
    job_.clear();
    RemoveTemporary();
  }

  bool HoldsJobUntilEnd() const override { return true; }

  void Close() override {
    if (!OnlyLineEnds(job_)) Publish();  // nobody is left to ask on failure
    job_.clear();
    RemoveTemporary();
  }

 private:
  // Creates a new temporary file beside the target.
  DosError MakeTemporary() {
    for (;;) {
      std::string name = path_ + "." + std::to_string(::getpid()) + "." +
                         std::to_string(++made_) + ".tmp";
      const int fd =
          ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        temporary_ = std::move(name);
        return DosError::Ok();
      }
      if (errno == EINTR || errno == EEXIST) continue;
      return PdfError(errno, kPrinterNotReady);
    }
  }

  void RemoveTemporary() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }

  // Draws the job into the temporary file and renames it over the target.
  DosError Publish() {
    if (fd_ < 0) {
      DosError made = MakeTemporary();
      if (!made.ok()) return made;
    }
    int write_errno = 0;
    const DocumentResult drawn =
        WritePdfDocument(LayOutPrinterPages(job_), paper_,
                         [&](const unsigned char* data, size_t size) {
                           if (WriteAll(fd_, data, size)) return true;
                           write_errno = errno;
                           return false;
                         });
    DosError failed;
    if (drawn == DocumentResult::kSinkFailed) {
      failed = WriteFailure(write_errno);
    } else if (drawn == DocumentResult::kRenderFailed) {
      failed = PdfError(ENOMEM, kPrinterGeneralFailure);
    } else if (::fsync(fd_) != 0) {
      failed = WriteFailure(errno);
    }
    if (!failed.ok()) {
      RemoveTemporary();
      return failed;
    }
    ::close(fd_);
    fd_ = -1;
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
      const int e = errno;
      ::unlink(temporary_.c_str());
      temporary_.clear();
      return WriteFailure(e);
    }
    temporary_.clear();
    SyncFolder();
    return DosError::Ok();
  }

  // Makes the rename itself last; a folder that cannot be synced still
  // holds the new document.
  void SyncFolder() {
    const int folder =
        ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
  }

  std::string path_;
  PaperSize paper_;
  std::string job_;
  std::string temporary_;  // the temporary file, while fd_ is open
  int fd_ = -1;
  unsigned made_ = 0;  // temporary names tried
};

}  // namespace

std::unique_ptr<Printer> MakePdfPrinter(const std::string& path,
                                        const PaperSize& paper) {
  return std::make_unique<PdfPrinter>(path, paper);
}

bool IsPdfPrinterPath(std::string_view path) {
  constexpr std::string_view kSuffix = ".pdf";
  if (path.size() <= kSuffix.size()) return false;
  const std::string_view end = path.substr(path.size() - kSuffix.size());
  for (size_t i = 0; i < kSuffix.size(); ++i) {
    const char c = end[i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace taldo::platform
