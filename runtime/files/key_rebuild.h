// Key rebuild: writes the key files of a data file anew from its live
// records, as the BUILD statement does after a key file was lost or damaged,
// or to build an index (which updates never keep).
//
// For each key rebuilt:
//   1. the station's handle of the key file is closed (RebuildHooks);
//   2. the new key file is created under a temporary name beside the old
//      one (BuildingFileName; made exclusively, after removing a stray one
//      that a killed rebuild left), with the old file's permission bits
//      and, where the user may give them, its owner and group;
//   3. the data file is read in record order; deleted records are skipped,
//      and so are blank key values unless the key enters them; each entry
//      (record number, encoded key value) goes into a sort area of bounded
//      size, whose sorted runs spill to the ".KTP" file when it fills
//      (key_sort.h);
//   4. the entries come back in key order (key value as unsigned bytes, then
//      record number) and are written as a packed tree, bottom-up: every node
//      but the last of its level is full, nodes are numbered from the root
//      down and left to right, so the root is node 1 and the leaves are the
//      highest numbers (key_rebuild_writer.h);
//   5. for a key without duplicates, equal values are listed in the ".BLD"
//      file (key_rebuild_listing.h) and the result becomes 40; the key file
//      is built all the same, with the duplicate entries in it;
//   6. the header is written, the new file committed and closed, the spill
//      file deleted, the new file renamed over the old key file and the
//      folder synced, and the station's handle opened again (RebuildHooks).
// So the key file's name always holds a whole key file, the old one or the
// new one: a rebuild killed at any moment leaves the old file (or none, when
// there was none) and at most the temporary file.
// With no entry the key file is a header and one zero node, 1024 bytes.
//
// The data file is read with positioned reads on its handle; the record
// buffer is not used (so it is unchanged afterwards), and no record is
// current afterwards (state bit 0x0004 cleared).
#ifndef TALDO_RUNTIME_FILES_KEY_REBUILD_H_
#define TALDO_RUNTIME_FILES_KEY_REBUILD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/files/data_file.h"

namespace taldo::files {

// Result of a rebuild that found duplicates in a key that does not allow
// them (fixed run-time error number, "CREATES DUPLICATE KEY").
inline constexpr int kCreatesDuplicateKey = 40;

// Extensions of the rebuild's own files (fixed).
inline constexpr char kSpillExtension[] = ".KTP";
inline constexpr char kListingExtension[] = ".BLD";
// Added to a key file's name for the file being built ("CASES.K01.NEW").
inline constexpr char kBuildingSuffix[] = ".NEW";

// The name the new key file of `key_path` is written under before it is
// renamed into place.
std::string BuildingFileName(const std::string& key_path);

// Memory given to the sort area when the caller does not say: enough for
// about 100,000 entries of the case file's keys (an entry and its
// sort index take about 40 bytes) before runs spill.
inline constexpr size_t kDefaultSortAreaBytes = size_t{4} << 20;

struct RebuildOptions {
  // Bytes of entries the sort area holds before it spills a sorted run (at
  // least one entry is always held).  The merge of spilled runs reads them
  // through buffers of about the same total size.
  size_t sort_area_bytes = kDefaultSortAreaBytes;
  // Called now and then while the data file is read (and once at the end of
  // each key): the key (0-based index in the declaration), the records read
  // so far and the number of records of the file.  May be empty.
  std::function<void(int key_index, uint32_t records_read,
                     uint32_t record_count)>
      progress;
};

// How the rebuild reaches the caller's open key files.  Both may be empty.
struct RebuildHooks {
  // Before key `key_index` is rebuilt: close the station's handle of its key
  // file (and its entry in the open-files table), if open.
  std::function<void(int key_index)> close_key;
  // After its key file is written and closed: open it again (OpenKeyFile
  // with the data file's mode).  A non-zero result ends the rebuild with
  // that code, naming the key file.
  std::function<int(int key_index)> reopen_key;
};

struct RebuildResult {
  // 0; kCreatesDuplicateKey when a key without duplicates received equal
  // values (every requested key was built all the same); otherwise the
  // error that ended the rebuild: a DOS error number (detail in
  // platform::LastDosError()), 8 when memory for the work areas could not
  // be had, 36 when the data file is shorter than its record count says,
  // 42 for a key too long for a key tree, 47 for `only_key` outside the
  // declaration, or what reopen_key returned.
  int code = 0;
  // True when `code` is an error: the BUILD statement stops the program with
  // it and `name`.
  bool stop = false;
  // The key file whose rebuild failed (its full path).
  std::string name;
  // The duplicates listing, when this call created one (else empty).
  std::string listing_path;
};

// Rebuilds the keys of the data file open in `fcb` (OPEN, exclusively; the
// caller has checked that, and the ".LOG" rule, before).  `only_key` -1
// rebuilds every key of the declaration in order, skipping indexes (BUILD of
// a file); otherwise it is the 0-based index of the one key or index to
// rebuild (BUILD of a key or index).  The counts and offsets come from `fcb`
// (its header as last read); `fcb->path` names the data file, and the key
// file of index i is KeyFileName(path, i + 1) (IndexFileName for an index).
// The ".BLD" listing of this call is created at its first duplicate and
// closed before the return.  After a failure the failing key file is left as
// it was (keys rebuilt before it are already in place), and the spill and
// temporary files are deleted.  A name that cannot be replaced (a link, a
// folder, a file another station has open) stops with 5 before anything is
// written.  Rebuilding every key (`only_key` -1) then puts the memo blocks
// that no live record and not the free chain uses back on the free chain
// (memo_reclaim.h); its failure stops with the memo file's name.
RebuildResult RebuildKeys(FileControlBlock* fcb, int only_key,
                          const RebuildHooks& hooks = {},
                          const RebuildOptions& options = {});

// The shape of a packed tree of `entries` entries with `fan_out` per node:
// the number of nodes of each level from the leaves up (level 0 the leaves,
// the last level the root), their total and the height.  0 entries give one
// empty leaf.
struct PackedShape {
  std::vector<uint32_t> level_sizes;
  uint32_t nodes = 1;
  int height = 1;
  // Number of the first node of `level` (0 = leaves): levels are numbered
  // from the root down, so the root is 1 and the leaves come last.
  uint32_t FirstNode(int level) const;
};
PackedShape PackedTreeShape(uint64_t entries, int fan_out);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_REBUILD_H_
