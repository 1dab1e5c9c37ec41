// The writes of one update, held in memory until the journal has them.
//
// An UpdateBatch is a file system laid over another one for the length of an
// update (installed with platform::ScopedFileSystem).  Writes to the files it
// tracks (the data, memo and key files of the set, each under its journal
// tag) do not reach the files: they are kept as extents, later writes over
// earlier ones.  Reads and sizes of a tracked file see the kept writes over
// what the file holds, so the update reads back what it wrote (a key split
// reads the node it has just made).  A sync of a tracked file does nothing:
// the journal's sync is what makes the update durable.  Every other call,
// and every call on a file it does not track, goes to the file system below.
#ifndef TALDO_RUNTIME_FILES_UPDATE_BATCH_H_
#define TALDO_RUNTIME_FILES_UPDATE_BATCH_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/files/journal_format.h"
#include "runtime/platform/forwarding_file_system.h"

namespace taldo::files {

class UpdateBatch : public platform::ForwardingFileSystem {
 public:
  using DosError = platform::DosError;
  using DosFile = platform::DosFile;

  explicit UpdateBatch(platform::FileSystem* base)
      : ForwardingFileSystem(base) {}

  // Holds the writes to `file` from now; `tag` names it in the journal.
  void Track(const DosFile& file, uint16_t tag);

  // A file the update wrote: its handle, tag, and the size it must reach.
  struct Written {
    DosFile file;
    uint16_t tag = 0;
    uint64_t end = 0;  // the end of the last extent
  };
  std::vector<Written> WrittenFiles() const;
  // Every kept write, by tag and offset.
  std::vector<JournalExtent> Extents() const;
  bool empty() const;

  DosError Close(DosFile* file) override;
  DosError Read(const DosFile& file, uint64_t offset, void* buffer, size_t size,
                size_t* got) override;
  DosError Write(const DosFile& file, uint64_t offset, const void* data,
                 size_t size) override;
  DosError Size(const DosFile& file, uint64_t* size) override;
  // A tracked file may only grow (the new bytes are kept as zeros).
  DosError Truncate(const DosFile& file, uint64_t size) override;
  DosError Sync(const DosFile& file) override;
  DosError Reserve(const DosFile& file, uint64_t offset,
                   uint64_t length) override;

 private:
  struct Tracked {
    DosFile file;
    uint16_t tag = 0;
    std::map<uint64_t, std::vector<uint8_t>> extents;  // by offset, disjoint
    uint64_t end() const;
  };
  Tracked* Find(const DosFile& file);

  std::map<int, Tracked> tracked_;  // by descriptor
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_UPDATE_BATCH_H_
