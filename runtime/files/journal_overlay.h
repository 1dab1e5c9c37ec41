// The set's files as recovery would leave them, for a reader that may not
// recover them itself: taldofile check, and a station that may only read
// (read_only_statement.h).
//
// A JournalOverlay is a file system laid over the one in use while the
// reader reads (installed with platform::ScopedFileSystem).  It is given the writes
// that the journal holds and recovery would still make (their extents, by
// journal tag); each handle opened on one of the set's files is tracked
// under its tag, and its reads and size see those writes over what the file
// holds.  Nothing reaches the files: a write through a tracked handle is
// refused, every other call goes to the file system below.
#ifndef TALDO_RUNTIME_FILES_JOURNAL_OVERLAY_H_
#define TALDO_RUNTIME_FILES_JOURNAL_OVERLAY_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/files/journal_format.h"
#include "runtime/files/update_batch.h"
#include "runtime/platform/forwarding_file_system.h"

namespace taldo::files {

class JournalOverlay : public platform::ForwardingFileSystem {
 public:
  using DosError = platform::DosError;
  using DosFile = platform::DosFile;

  // `set_paths[tag]`: the path of the set's file with that journal tag.
  JournalOverlay(platform::FileSystem* base,
                 std::vector<std::string> set_paths);

  // The writes to lay over the files, in the order recovery makes them.
  void SetExtents(const std::vector<JournalExtent>& extents);
  // Tracks a handle opened before the overlay was installed.
  void Track(const DosFile& file, uint16_t tag);

  DosError Open(const std::string& path, uint8_t mode, DosFile* out) override;
  DosError Close(DosFile* file) override;
  DosError Read(const DosFile& file, uint64_t offset, void* buffer, size_t size,
                size_t* got) override;
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override;
  DosError Size(const DosFile& file, uint64_t* size) override;
  DosError Truncate(const DosFile& file, uint64_t size) override;
  DosError Reserve(const DosFile& file, uint64_t offset,
                   uint64_t length) override;

 private:
  bool Tracked(const DosFile& file) const { return tracked_.count(file.fd); }

  std::vector<std::string> set_paths_;
  std::map<uint16_t, std::vector<JournalExtent>> by_tag_;
  // Holds the extents of the tracked handles; reads go through it.
  UpdateBatch batch_;
  std::map<int, uint16_t> tracked_;  // descriptor -> tag
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_JOURNAL_OVERLAY_H_
