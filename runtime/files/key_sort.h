// The sort of a key rebuild: entries (record number, encoded key value) go
// into a sort area of bounded size; when it is full it is sorted and
// appended to the spill file as a run, and at the end the runs are merged.
// Entries come back ascending by key value (unsigned bytes), equal values by
// record number.
//
// Spill file (the key file's path with ".KTP"): sorted runs one after
// another, each entry in the form of a leaf entry:
//   OFFSET SIZE        MEANING
//   0      4           record number
//   4      key length  encoded key value
// The run list in memory holds each run's next unread offset and the number
// of entries left in it.  The file is deleted by Discard (and by the
// destructor), also after a failure.
//
// Inside the sort area an entry is kept as the key value followed by the
// record number most significant byte first, so that one unsigned byte
// comparison over the whole entry gives the order.
#ifndef TALDO_RUNTIME_FILES_KEY_SORT_H_
#define TALDO_RUNTIME_FILES_KEY_SORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/dos_file.h"

namespace taldo::files {

class KeySorter {
 public:
  // `key_length` bytes of key value per entry; `spill_path` the ".KTP" file
  // (created only when a run spills); `area_bytes` the memory the sort area
  // may use, entries and their sort index together (one entry at least).
  KeySorter(int key_length, std::string spill_path, size_t area_bytes);
  ~KeySorter();
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;

  // Adds an entry; spills a run when the area is full.  0, 8 when the area
  // cannot be allocated, or a DOS error of the spill file.
  int Add(uint32_t record, const uint8_t* key);
  // Ends the adding: sorts the area and, when runs were spilled, appends it
  // as the last run and prepares the merge.  0, 8, or a DOS error.
  int Finish();
  // The next entry in order (after Finish).  `*done` is set when there is
  // none; `*key` stays valid until the next call.  0 or a DOS error (14 for
  // a spill file read short).
  int Next(uint32_t* record, const uint8_t** key, bool* done);
  // Closes and deletes the spill file and frees the work memory.
  void Discard();

  uint64_t count() const { return count_; }
  // Runs spilled to the file (0 when everything fitted in memory).
  size_t runs() const { return runs_.size(); }
  // Entries the area holds before it spills.
  size_t capacity() const { return capacity_; }
  const std::string& spill_path() const { return spill_path_; }

 private:
  struct SortItem {
    uint64_t prefix;  // the first 8 bytes of the entry, most significant first
    uint32_t index;   // entry number in the area
  };
  struct Run {
    uint64_t offset = 0;          // next unread entry in the spill file
    uint64_t remaining = 0;       // entries not yet read from the file
    std::vector<uint8_t> buffer;  // entries read ahead (leaf entry form)
    size_t position = 0;          // next entry in the buffer, in bytes
    size_t filled = 0;            // bytes in the buffer
  };

  int Allocate();
  void SortArea();
  int SpillArea();
  int WriteSpill(const uint8_t* bytes, size_t size);
  int StartMerge();
  int FillRun(Run* run);
  bool RunLess(const Run& a, const Run& b) const;
  const uint8_t* Head(const Run& run) const {
    return run.buffer.data() + run.position;
  }
  const uint8_t* AreaEntry(uint32_t index) const {
    return area_.data() + size_t{index} * entry_length_;
  }

  int key_length_;
  int entry_length_;
  std::string spill_path_;
  size_t area_bytes_;
  size_t capacity_;
  uint64_t count_ = 0;

  std::vector<uint8_t> area_;  // entries in sort form
  std::vector<SortItem> items_;
  size_t next_item_ = 0;  // reading position after Finish, no runs

  platform::DosFile spill_;
  uint64_t spill_size_ = 0;
  std::vector<Run> runs_;
  std::vector<size_t> heap_;  // runs with entries left, smallest head first
  std::vector<uint8_t> out_;  // the entry handed out by Next
  bool merging_ = false;
};

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_SORT_H_
