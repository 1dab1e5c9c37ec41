/*
 * Holds an update's writes in memory, keyed by file descriptor, and lays them over the file system
 * below. Write merges each write to a tracked file into a map of disjoint extents, and Read and
 * Size combine the base file's bytes and length with those extents. Truncate may only grow a
 * tracked file, which it does by keeping zeros. Track must come before a file's writes are held,
 * and writes to untracked files pass straight through. WrittenFiles and Extents list the held data
 * in tag order, and Close drops a descriptor's extents before closing it below.
 */
#include "runtime/files/update_batch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace taldo::files {
namespace {

using Extents = std::map<uint64_t, std::vector<uint8_t>>;

// Keeps `size` bytes at `offset`, merged with the extents they overlap or
// touch.
void Keep(Extents* extents, uint64_t offset, const uint8_t* data, size_t size) {
  uint64_t start = offset;
  uint64_t end = offset + size;
  // upper_bound finds the first extent starting after offset. The one before it is merged too when
  // it reaches offset, so touching extents join: [0,4) and a write at 4 become one extent.
  auto first = extents->upper_bound(offset);
  if (first != extents->begin()) {
    auto previous = std::prev(first);
    if (previous->first + previous->second.size() >= offset) first = previous;
  }
  auto last = first;
  // Extents starting at or before end are absorbed, including one starting exactly at end. E.g.
  // extents [0,4) and [8,12) with 4 bytes written at 4 give start 0, end 12, one extent.
  while (last != extents->end() && last->first <= end) {
    start = std::min(start, last->first);
    end = std::max(end, last->first + last->second.size());
    ++last;
  }
  // Older extents are copied first and the new bytes last, so the latest write wins where they
  // overlap.
  std::vector<uint8_t> merged(end - start, 0);
  for (auto it = first; it != last; ++it) {
    std::copy(it->second.begin(), it->second.end(),
              merged.begin() + static_cast<ptrdiff_t>(it->first - start));
  }
  std::copy(data, data + size,
            merged.begin() + static_cast<ptrdiff_t>(offset - start));
  // Erase comes before emplace because the merged extent may start at the key of an absorbed one,
  // and emplace would not replace it.
  extents->erase(first, last);
  extents->emplace(start, std::move(merged));
}

}  // namespace

// One past the last kept byte, taken from the highest-offset extent; 0 with nothing kept, which
// leaves Size's base size unchanged.
uint64_t UpdateBatch::Tracked::end() const {
  if (extents.empty()) return 0;
  const auto& last = *extents.rbegin();
  return last.first + last.second.size();
}

// Closed files are ignored. Tracking a descriptor again replaces its file and tag but keeps the
// extents already held.
void UpdateBatch::Track(const DosFile& file, uint16_t tag) {
  if (!file.is_open()) return;
  Tracked& t = tracked_[file.fd];
  t.file = file;
  t.tag = tag;
}

UpdateBatch::Tracked* UpdateBatch::Find(const DosFile& file) {
  auto it = tracked_.find(file.fd);
  return it == tracked_.end() ? nullptr : &it->second;
}

// Only files with kept extents are listed, sorted by tag.
std::vector<UpdateBatch::Written> UpdateBatch::WrittenFiles() const {
  std::vector<Written> out;
  for (const auto& [fd, t] : tracked_) {
    if (!t.extents.empty()) out.push_back({t.file, t.tag, t.end()});
  }
  std::sort(out.begin(), out.end(),
            [](const Written& a, const Written& b) { return a.tag < b.tag; });
  return out;
}

// Offsets fit 32 bits because Write refuses any write ending above 0xFFFFFFFF.
std::vector<JournalExtent> UpdateBatch::Extents() const {
  std::vector<JournalExtent> out;
  for (const Written& w : WrittenFiles()) {
    for (const auto& [offset, bytes] : tracked_.at(w.file.fd).extents) {
      out.push_back({w.tag, static_cast<uint32_t>(offset), bytes});
    }
  }
  return out;
}

bool UpdateBatch::empty() const {
  for (const auto& [fd, t] : tracked_) {
    if (!t.extents.empty()) return false;
  }
  return true;
}

platform::DosError UpdateBatch::Read(const DosFile& file, uint64_t offset,
                                     void* buffer, size_t size, size_t* got) {
  DosError error = base().Read(file, offset, buffer, size, got);
  const Tracked* t = Find(file);
  // On a base error, or with nothing kept, the base result stands as it is.
  if (!error.ok() || t == nullptr || t->extents.empty()) return error;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t stop = offset + size;
  // Kept writes past the file's end lengthen what is read; a gap before them
  // reads as zeros, as a hole in a file does.
  const uint64_t reach = std::min<uint64_t>(stop, std::max(offset, t->end()));
  // E.g. a 100-byte file, an extent [120,130), and a read of 50 at 90: base gives got 10, reach is
  // 130, bytes 100..129 are zeroed, got becomes 40, then the extent overwrites 120..129.
  if (reach > offset + *got) {
    std::memset(out + *got, 0, reach - offset - *got);
    *got = reach - offset;
  }
  // Each extent overlapping [offset, stop) is copied over the base bytes, clipped to both ranges.
  for (const auto& [start, bytes] : t->extents) {
    const uint64_t end = start + bytes.size();
    if (end <= offset || start >= stop) continue;
    const uint64_t from = std::max(start, offset);
    const uint64_t to = std::min(end, stop);
    std::memcpy(out + (from - offset), bytes.data() + (from - start),
                to - from);
  }
  return error;
}

platform::DosError UpdateBatch::Write(const DosFile& file, uint64_t offset,
                                      const void* data, size_t size) {
  Tracked* t = Find(file);
  if (t == nullptr) return base().Write(file, offset, data, size);
  if (!file.can_write()) return DosError::Of(platform::kDosAccessDenied);
  // Kept writes must end at or below 0xFFFFFFFF; larger ones report a full disk.
  if (offset > 0xFFFFFFFFu || size > 0xFFFFFFFFu - offset) {
    return DosError{platform::kDosUnknownError, platform::kDosExtendedDiskFull};
  }
  // A zero-length write succeeds without touching the extents.
  if (size > 0) {
    Keep(&t->extents, offset, static_cast<const uint8_t*>(data), size);
  }
  return DosError::Ok();
}

platform::DosError UpdateBatch::Size(const DosFile& file, uint64_t* size) {
  DosError error = base().Size(file, size);
  const Tracked* t = Find(file);
  // The base size is raised to the end of the kept writes, never lowered.
  if (error.ok() && t != nullptr) *size = std::max(*size, t->end());
  return error;
}

platform::DosError UpdateBatch::Truncate(const DosFile& file, uint64_t size) {
  Tracked* t = Find(file);
  if (t == nullptr) return base().Truncate(file, size);
  uint64_t now = 0;
  // This batch's own Size, so the current length includes kept writes.
  if (DosError error = Size(file, &now); !error.ok()) return error;
  if (size < now) return DosError::Of(platform::kDosAccessDenied);
  // Growing keeps zeros from the current end: 100 to 120 keeps 20 zeros at 100, through Write's
  // access and range checks.
  if (size > now) {
    const std::vector<uint8_t> zeros(size - now, 0);
    return Write(file, now, zeros.data(), zeros.size());
  }
  return DosError::Ok();
}

platform::DosError UpdateBatch::Sync(const DosFile& file) {
  // A tracked file's writes are not in the file yet, so there is nothing to sync below.
  if (Find(file) != nullptr) return DosError::Ok();
  return base().Sync(file);
}

platform::DosError UpdateBatch::Reserve(const DosFile& file, uint64_t offset,
                                        uint64_t length) {
  if (Find(file) != nullptr) return DosError::Ok();
  return base().Reserve(file, offset, length);
}

platform::DosError UpdateBatch::Close(DosFile* file) {
  // Erased whether tracked or not, so a later open that reuses the descriptor starts with no kept
  // writes.
  tracked_.erase(file->fd);
  return base().Close(file);
}

}  // namespace taldo::files
