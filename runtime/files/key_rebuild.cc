#include "runtime/files/key_rebuild.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/files/file_name.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_format.h"
#include "runtime/files/key_rebuild_listing.h"
#include "runtime/files/key_rebuild_writer.h"
#include "runtime/files/key_sort.h"
#include "runtime/files/memo_reclaim.h"
#include "runtime/files/record.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/file_system.h"
#include "runtime/platform/process.h"

namespace taldo::files {

namespace {

// Bytes of the data file read at once.
constexpr size_t kReadChunkBytes = size_t{256} << 10;
// Records between two progress calls.
constexpr uint32_t kProgressEvery = 8192;

int Report(platform::DosError error) {
  if (!error.ok()) platform::SetLastDosError(error);
  return error.code;
}

std::string KeyPath(const FileControlBlock& fcb, int key_index) {
  const KeyDeclaration& key = fcb.declaration->keys[key_index];
  return key.is_index() ? IndexFileName(fcb.path, key_index + 1)
                        : KeyFileName(fcb.path, key_index + 1);
}

// Reads every live record of the data file and hands its entry to the sorter.
int CollectEntries(FileControlBlock* fcb, int key_index, KeySorter* sorter,
                   const RebuildOptions& options) {
  const KeyDeclaration& key = fcb->declaration->keys[key_index];
  const size_t record_length = fcb->record_length;
  const size_t data_length = fcb->declaration->record_length;
  if (record_length < kRecordPrefixSize + data_length) {
    return kInvalidDataFile;
  }
  const uint32_t count = fcb->record_count;
  const size_t per_chunk = std::max<size_t>(1, kReadChunkBytes / record_length);
  std::vector<uint8_t> chunk;
  std::vector<uint8_t> value(key.length());
  try {
    chunk.resize(per_chunk * record_length);
  } catch (const std::bad_alloc&) {
    return platform::kDosInsufficientMemory;
  }
  uint32_t next_progress = kProgressEvery;
  for (uint32_t r = 1; r <= count;) {
    const size_t n = std::min<uint64_t>(per_chunk, uint64_t{count} - r + 1);
    const size_t bytes = n * record_length;
    size_t got = 0;
    const uint64_t offset =
        RecordOffset(fcb->first_record_offset, fcb->record_length, r);
    if (int rc = Report(
            platform::DosRead(fcb->data, offset, chunk.data(), bytes, &got));
        rc != 0) {
      return rc;
    }
    if (got != bytes) return kInvalidDataFile;
    for (size_t i = 0; i < n; ++i, ++r) {
      const uint8_t* at = chunk.data() + i * record_length;
      const RecordPrefix prefix = DecodeRecordPrefix(at);
      if (prefix.deleted()) continue;
      const uint8_t* data = at + kRecordPrefixSize;
      if (!key.blanks_entered() && IsBlankKey(key, data)) continue;
      BuildKey(key, data, value.data());
      if (int rc = sorter->Add(r, value.data()); rc != 0) return rc;
    }
    if (options.progress && r > next_progress) {
      options.progress(key_index, r - 1, count);
      next_progress = r - 1 + kProgressEvery;
    }
  }
  if (options.progress) options.progress(key_index, count, count);
  return 0;
}

// Writes the sorted entries as a packed tree and lists the duplicates.
int WriteTree(const platform::DosFile& file, const KeyDeclaration& key,
              KeySorter* sorter, DuplicatesListing* listing, bool* duplicates) {
  const int key_length = static_cast<int>(key.length());
  KeyHeader header = KeyHeader::New(key_length, key.flags,
                                    static_cast<int>(key.components.size()));
  PackedTreeWriter writer(&file, header, sorter->count());
  std::vector<uint8_t> previous(key_length);
  uint32_t previous_record = 0;
  bool have_previous = false;
  bool in_group = false;
  for (;;) {
    uint32_t record = 0;
    const uint8_t* value = nullptr;
    bool done = false;
    if (int rc = sorter->Next(&record, &value, &done); rc != 0) return rc;
    if (done) break;
    if (!key.allows_duplicates()) {
      if (have_previous &&
          std::memcmp(previous.data(), value, key_length) == 0) {
        if (int rc = listing->Duplicate(previous_record, record, !in_group);
            rc != 0) {
          return rc;
        }
        in_group = true;
        *duplicates = true;
      } else {
        in_group = false;
      }
      std::memcpy(previous.data(), value, key_length);
      previous_record = record;
      have_previous = true;
    }
    if (int rc = writer.Add(record, value); rc != 0) return rc;
  }
  return writer.Finish();
}

// Whether the key file's name may be replaced: nothing has it, or a regular
// file that no other station has open.  A link, a folder or another special
// file under the name is refused with 5, a file open elsewhere with 5/32, as
// creating over it would be; nothing is changed.
int CheckReplaceable(const std::string& path) {
  platform::DosFile probe;
  const platform::DosError opened = platform::DosOpen(
      path, platform::kAccessReadWrite | platform::kShareDenyAll, &probe);
  if (opened.code == platform::kDosFileNotFound && !platform::DosIsLink(path)) {
    return 0;
  }
  if (int rc = Report(opened); rc != 0) return rc;
  return Report(platform::DosClose(&probe));
}

// Rebuilding one key; `*duplicates` is set when it listed any.  The new key
// file is written under the temporary name, synced, and renamed over the old
// one, and the folder is synced: a rebuild that fails or is killed leaves the
// old key file (or none) and at most the temporary file, which the next
// rebuild replaces.
int RebuildOne(FileControlBlock* fcb, int key_index, const RebuildHooks& hooks,
               const RebuildOptions& options, DuplicatesListing* listing,
               bool* duplicates) {
  const KeyDeclaration& key = fcb->declaration->keys[key_index];
  const int key_length = static_cast<int>(key.length());
  if (key_length < 1 || key_length > kMaxTreeKeyLength) {
    return kKeyErrorDeclaration;
  }
  if (hooks.close_key) hooks.close_key(key_index);
  const std::string path = KeyPath(*fcb, key_index);
  if (int rc = CheckReplaceable(path); rc != 0) return rc;
  const std::string temporary = BuildingFileName(path);
  platform::RemoveFile(temporary);  // left by a rebuild that was killed
  platform::DosFile file;
  if (int rc = Report(platform::DosCreateNew(temporary, &file)); rc != 0) {
    return rc;
  }
  // The new file takes the old one's permissions (and owner and group where
  // this user may give them), not the builder's umask: a set shared by
  // several users stays open to all of them.
  if (int rc = Report(platform::CurrentFileSystem().CopyAccess(file, path));
      rc != 0) {
    platform::DosClose(&file);
    platform::RemoveFile(temporary);
    return rc;
  }
  KeySorter sorter(key_length, ReplaceExtension(path, kSpillExtension),
                   options.sort_area_bytes);
  listing->StartKey(path);
  int rc = CollectEntries(fcb, key_index, &sorter, options);
  if (rc == 0) rc = sorter.Finish();
  if (rc == 0) rc = WriteTree(file, key, &sorter, listing, duplicates);
  if (rc == 0) rc = Report(platform::DosCommit(file));
  sorter.Discard();
  const int closed = Report(platform::DosClose(&file));
  if (rc == 0) rc = closed;
  if (rc == 0) rc = Report(platform::DosRename(temporary, path));
  if (rc != 0) {
    platform::RemoveFile(temporary);
    return rc;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? ""
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  if (int synced = Report(platform::DosSyncFolder(folder)); synced != 0) {
    return synced;
  }
  if (hooks.reopen_key) rc = hooks.reopen_key(key_index);
  return rc;
}

}  // namespace

uint32_t PackedShape::FirstNode(int level) const {
  uint32_t first = 1;
  for (int k = static_cast<int>(level_sizes.size()) - 1; k > level; --k) {
    first += level_sizes[k];
  }
  return first;
}

std::string BuildingFileName(const std::string& key_path) {
  return key_path + kBuildingSuffix;
}

PackedShape PackedTreeShape(uint64_t entries, int fan_out) {
  PackedShape shape;
  if (fan_out < kMinFanOut) fan_out = kMinFanOut;
  uint64_t size = entries == 0 ? 1 : (entries + fan_out - 1) / fan_out;
  shape.level_sizes.push_back(static_cast<uint32_t>(size));
  while (size > 1) {
    size = (size + fan_out - 1) / fan_out;
    shape.level_sizes.push_back(static_cast<uint32_t>(size));
  }
  shape.nodes = 0;
  for (uint32_t s : shape.level_sizes) shape.nodes += s;
  shape.height = static_cast<int>(shape.level_sizes.size());
  return shape;
}

RebuildResult RebuildKeys(FileControlBlock* fcb, int only_key,
                          const RebuildHooks& hooks,
                          const RebuildOptions& options) {
  RebuildResult result;
  const int key_count = static_cast<int>(fcb->declaration->keys.size());
  if (only_key < -1 || only_key >= key_count) {
    result.code = kInvalidRecordDeclaration;
    result.stop = true;
    return result;
  }
  DuplicatesListing listing(ReplaceExtension(fcb->path, kListingExtension));
  bool duplicates = false;
  for (int i = 0; i < key_count; ++i) {
    if (only_key >= 0 ? i != only_key : fcb->declaration->keys[i].is_index()) {
      continue;
    }
    const int rc = RebuildOne(fcb, i, hooks, options, &listing, &duplicates);
    if (rc != 0) {
      result.code = rc;
      result.stop = true;
      result.name = KeyPath(*fcb, i);
      break;
    }
  }
  const int closed = listing.Close();
  if (listing.created()) result.listing_path = listing.path();
  if (result.code == 0 && closed != 0) {
    result.code = closed;
    result.stop = true;
    result.name = listing.path();
  }
  // BUILD of the whole file also gives the memo blocks that nothing uses
  // back to the free chain.
  if (result.code == 0 && only_key == -1) {
    if (int rc = ReclaimMemoBlocks(fcb); rc != 0) {
      result.code = rc;
      result.stop = true;
      result.name = fcb->memo.path;
    }
  }
  if (result.code == 0 && duplicates) result.code = kCreatesDuplicateKey;
  fcb->state &= static_cast<uint16_t>(~kStateRecordPresent);
  return result;
}

}  // namespace taldo::files
