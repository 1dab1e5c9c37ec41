// The two real printers behind the Printer interface: a file or device that
// is appended to, and a command that takes each job on its standard input.
// Chosen by PrinterFromSetting (printer.h); declared here so that tests can
// make them directly.
#ifndef TALDO_RUNTIME_PLATFORM_PRINTER_DEVICES_H_
#define TALDO_RUNTIME_PLATFORM_PRINTER_DEVICES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/platform/paper_size.h"
#include "runtime/platform/printer.h"

namespace taldo::platform {

// Appends to `path`, created when missing (mode 0666 less the umask).  The
// file is opened at the first write and kept open; after a failed write it
// is opened again at the next one.  It is opened and written without
// blocking: a FIFO without a reader or a device that takes nothing is waited
// for (PrinterWait) and then reported "not ready".  A terminal device has its
// output processing switched off while it is held (raw bytes: no LF to CR LF)
// and switched back on by Close.
//
// The end of a job makes what was written reach the file: a regular file is
// synced (fdatasync), so that a disk that fails or fills only now (a network
// file system, a quota) is a failed job ("out of paper" for a full disk,
// "general failure" otherwise) and not a report called printed.  The bytes
// are not kept, so a job whose sync failed fails again when it is ended
// again, until it is dropped (DiscardJob).  Other files (a device, a FIFO)
// have nothing to sync.  `sync` stands in for fdatasync(2) in tests (0 or
// -1 with errno); null: fdatasync.
using FileSync = int (*)(int fd);
std::unique_ptr<Printer> MakeFilePrinter(const std::string& path,
                                         FileSync sync = nullptr);

// Runs `/bin/sh -c command` once per job, the job on its standard input,
// and waits for it.  A command that cannot be started, ends with a non-zero
// status or is killed is a failed job ("not ready" when the command is
// empty, "general failure" otherwise); so is a run whose status cannot be
// had.  A SIGCHLD that the program inherited as ignored would let the
// system take the status away, so it is set back to the default before the
// first run.
std::unique_ptr<Printer> MakeCommandPrinter(const std::string& command);

// Makes each job one PDF document at `path` (printer_pdf.cc), laid out on
// `paper`, replacing the document an earlier job left there.  A job is
// written to a temporary file in the same folder and renamed to `path` when
// it ends, so `path` always holds a whole document.  The temporary file
// cannot be made: "not ready"; a full disk: "out of paper"; any other
// failure to write or rename: "general failure".  A failed job leaves
// `path` as it was.
std::unique_ptr<Printer> MakePdfPrinter(const std::string& path,
                                        const PaperSize& paper);

// True for a printer path that names a PDF document (it ends in ".pdf", in
// any case).
bool IsPdfPrinterPath(std::string_view path);

// One bounded wait for the printer: it runs out kPrinterWaitTicks after it
// was made.  Pause waits up to one short slice for `fd` to become ready for
// `events` (fd < 0: just the slice), then runs the wait hook; Stopped is
// true once the hook answered true.
class PrinterWait {
 public:
  PrinterWait();
  bool Expired() const;
  bool Stopped() const { return stopped_; }
  void Pause(int fd, short events);

 private:
  uint64_t start_;
  bool stopped_ = false;
};

// The failure of a write or job whose wait was stopped (kPrinterStopped).
DosError PrinterStoppedError();

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_PRINTER_DEVICES_H_
