// DOS file services: open with access and sharing mode, create, positioned
// read and write, commit, close, delete, rename, and one-byte region locks.
// The functions forward to the installed file system (file_system.h; the
// POSIX one in posix_file_system.cc is the only code that calls the operating
// system for the record files); everything above works with DosFile handles
// and DosError values.
//
// Sharing modes between stations.  A station is an open file description, so
// two opens inside one process behave as two stations and closing one never
// drops the other's locks.  The DOS sharing mode of every open is carried by
// open-file-description read locks on reserved bytes far beyond any data
// offset (a DOS file never grows past 4 GiB):
//
//   OFFSET                  MEANING OF A READ LOCK HELD THERE
//   kShareByteBase + 0      "writer": this opener has write access
//   kShareByteBase + 1      "reader": this opener has read access
//   kShareByteBase + 2      "deny-write": this opener denies write to others
//   kShareByteBase + 3      "deny-read": this opener denies read to others
//   kShareByteBase + 4      "gate": held exclusively for the moment an open
//                           tests the bytes above and takes its own
//
// Invariants kept by DosOpen:
//   1. An open that asks for write access fails while another opener holds
//      deny-write; one that asks for read access fails while another holds
//      deny-read.
//   2. An open that denies write fails while another opener holds writer;
//      one that denies read fails while another holds reader.
//   3. Testing and taking happen under the gate, so of two racing opens that
//      exclude each other exactly one succeeds.
//   A failure of 1 or 2 is DOS error 5 with extended error 32 (sharing
//   violation).  Compatibility mode and deny-all deny both read and write.
//   Retrying with read access after a refused read/write open is the
//   caller's business.
//   The descriptor is opened read/write whenever the file permits, whatever
//   the DOS access, so that it can take the gate; a file that only permits
//   reading is opened read-only, shares the gate and backs out when it finds
//   a clash after taking its bytes (two such racing opens may both fail, never
//   both succeed); a write-only descriptor honours the others' modes but
//   cannot announce its own.
//
// Byte locks (LockByte/UnlockByte) are open-file-description write locks on
// data bytes, for example the header lock on byte 0 of a data file.  A byte
// locked by another station gives 33 (lock violation).
#ifndef TALDO_RUNTIME_PLATFORM_DOS_FILE_H_
#define TALDO_RUNTIME_PLATFORM_DOS_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/platform/dos_error.h"

namespace taldo::platform {

// DOS open mode byte (fixed): bits 0-2 access, bits 4-6 sharing.
inline constexpr uint8_t kAccessRead = 0x00;
inline constexpr uint8_t kAccessWrite = 0x01;
inline constexpr uint8_t kAccessReadWrite = 0x02;
inline constexpr uint8_t kAccessMask = 0x07;
inline constexpr uint8_t kShareCompatibility = 0x00;
inline constexpr uint8_t kShareDenyAll = 0x10;
inline constexpr uint8_t kShareDenyWrite = 0x20;
inline constexpr uint8_t kShareDenyRead = 0x30;
inline constexpr uint8_t kShareDenyNone = 0x40;
inline constexpr uint8_t kShareMask = 0x70;
// The two modes the record files use: SHARE opens read/write deny none,
// OPEN read/write deny write.
inline constexpr uint8_t kModeShared =
    kAccessReadWrite | kShareDenyNone;  // 0x42
inline constexpr uint8_t kModeExclusive =
    kAccessReadWrite | kShareDenyWrite;  // 0x22

// Offset of the first reserved sharing byte (see the table above).
inline constexpr int64_t kShareByteBase = int64_t{1} << 62;

// A handle: an open file with the mode it was opened with.  Plain value; the
// owner calls DosClose exactly once.
struct DosFile {
  int fd = -1;
  uint8_t mode = 0;  // DOS open mode byte

  bool is_open() const { return fd >= 0; }
  bool can_write() const {
    return (mode & kAccessMask) == kAccessWrite ||
           (mode & kAccessMask) == kAccessReadWrite;
  }
  // The DOS handle number shown in listings.
  int handle() const { return fd; }
};

// Links and special files.  Every name opened or created here must be a
// regular file itself: a symbolic link at the end of the name is never
// followed and is refused with 5 (access denied), as are a directory, a FIFO
// or a device under the name; opening never blocks.  So a link planted in a
// data folder cannot make a create truncate, or an update write, another
// file.  Links among the folders leading to the name are followed.

// Opens an existing file with a DOS mode byte.  Fails with 2 when missing,
// 5/32 on a sharing clash, 5 for a link or a file that is not regular, 12 for
// an invalid mode, other DosErrorFromErrno numbers otherwise.  On failure
// `*out` is left closed.
DosError DosOpen(const std::string& path, uint8_t mode, DosFile* out);

// Creates a file (or truncates an existing one) with read/write access in
// compatibility mode, as the DOS create call does.  A new file is made
// exclusively; an existing one is truncated only when it is a regular file
// (a link gives 5).  An existing file that another station has open is not
// truncated: 5/32.
DosError DosCreate(const std::string& path, DosFile* out);

// Creates a new file exclusively, as the DOS create-new call does: when
// anything already has the name (a file, a link, even a dangling one) it
// fails with 5 and extended error 80 (a link: 5), and nothing is changed.
// Of several stations creating the same name at once exactly one succeeds.
DosError DosCreateNew(const std::string& path, DosFile* out);

// Closes the handle (its sharing and byte locks go with it) and marks it
// closed.  Closing a closed handle gives 6.
DosError DosClose(DosFile* file);

// Reads up to `size` bytes at `offset`; `*got` receives the count read (less
// than `size` only at the end of the file).
DosError DosRead(const DosFile& file, uint64_t offset, void* buffer,
                 size_t size, size_t* got);

// Writes all `size` bytes at `offset`.  A handle without write access gives
// 5; a full disk 14 with extended 39.
DosError DosWrite(const DosFile& file, uint64_t offset, const void* data,
                  size_t size);

// The size of the file in bytes.
DosError DosFileSize(const DosFile& file, uint64_t* size);

// Cuts or extends the file to `size` bytes.
DosError DosTruncate(const DosFile& file, uint64_t size);

// Forces the file's data to disk (fdatasync), counted by SyncCount()
// (sync_counter.h).  The syncs of one update go through
// FileSystem::SyncAll instead.
DosError DosCommit(const DosFile& file);

// Locks one byte for this handle alone: 33 when another station holds it.
DosError DosLockByte(const DosFile& file, uint64_t offset);
// Releases a byte lock of this handle.
DosError DosUnlockByte(const DosFile& file, uint64_t offset);

// Deletes a file: 2 when missing, 5 when it is open by a station that denies
// write or cannot be removed.
DosError DosDelete(const std::string& path);

// Renames a file in one step, replacing `to`; links are never followed.
DosError DosRename(const std::string& from, const std::string& to);

// Makes the names in a folder ("" for the current one) durable.
DosError DosSyncFolder(const std::string& folder);

// Gives up the processor for a moment: the immediate retries of a held lock
// call it between attempts.
void DosYield();

// True when the last component of `path` is a symbolic link (dangling or
// not): the reason an open or create was refused, for messages.
bool DosIsLink(const std::string& path);

// True when a regular file exists at `path` (the DOS find-first call).
bool DosFileExists(const std::string& path);

// The current directory as an absolute path without a trailing "/" (except
// for the root itself).
DosError DosCurrentDirectory(std::string* path);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_DOS_FILE_H_
