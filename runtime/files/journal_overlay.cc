/*
 * Lays the journal's pending writes over the set's files for a reader. Handles on those files are
 * tracked by tag, and their reads and sizes come from an UpdateBatch that holds the extents in
 * memory over the files below. Writes, truncation and reservation through tracked handles are
 * refused. SetExtents must come before the handles are opened or tracked, since Track copies only
 * the extents held at that moment.
 */
#include "runtime/files/journal_overlay.h"

#include <utility>

namespace taldo::files {

using platform::DosError;
using platform::DosFile;

JournalOverlay::JournalOverlay(platform::FileSystem* base,
                               std::vector<std::string> set_paths)
    : ForwardingFileSystem(base),
      set_paths_(std::move(set_paths)),
      batch_(base) {}

void JournalOverlay::SetExtents(const std::vector<JournalExtent>& extents) {
  by_tag_.clear();
  for (const JournalExtent& extent : extents) {
    // Extents keep their given order within each tag.
    by_tag_[extent.tag].push_back(extent);
  }
}

void JournalOverlay::Track(const DosFile& file, uint16_t tag) {
  if (!file.is_open()) return;
  // Keyed by descriptor, so tracking a handle whose descriptor is already tracked replaces its
  // tag.
  tracked_[file.fd] = tag;
  // The batch keeps writes only through a handle that may write; this copy
  // of the handle is the only one that ever writes to it, and only into
  // memory.
  DosFile keeper = file;
  keeper.mode = platform::kModeShared;
  batch_.Track(keeper, tag);
  const auto it = by_tag_.find(tag);
  if (it == by_tag_.end()) return;
  for (const JournalExtent& extent : it->second) {
    batch_.Write(keeper, extent.offset, extent.bytes.data(),
                 extent.bytes.size());
  }
}

DosError JournalOverlay::Open(const std::string& path, uint8_t mode,
                              DosFile* out) {
  const DosError error = base().Open(path, mode, out);
  if (!error.ok()) return error;
  // The path must equal a set path exactly; empty set paths never match, and the first match wins.
  for (uint16_t tag = 0; tag < set_paths_.size(); ++tag) {
    if (!set_paths_[tag].empty() && set_paths_[tag] == path) {
      Track(*out, tag);
      break;
    }
  }
  return error;
}

DosError JournalOverlay::Close(DosFile* file) {
  tracked_.erase(file->fd);
  // The batch forgets the handle and closes it below.
  return batch_.Close(file);
}

DosError JournalOverlay::Read(const DosFile& file, uint64_t offset,
                              void* buffer, size_t size, size_t* got) {
  // Every read goes through the batch, whether the handle is tracked or not.
  return batch_.Read(file, offset, buffer, size, got);
}

DosError JournalOverlay::Write(const DosFile& file, uint64_t offset,
                               const void* data, size_t size) {
  // Refusing here keeps the reader's writes away from the set's files.
  if (Tracked(file)) return DosError::Of(platform::kDosAccessDenied);
  return base().Write(file, offset, data, size);
}

DosError JournalOverlay::Size(const DosFile& file, uint64_t* size) {
  return batch_.Size(file, size);
}

DosError JournalOverlay::Truncate(const DosFile& file, uint64_t size) {
  if (Tracked(file)) return DosError::Of(platform::kDosAccessDenied);
  return base().Truncate(file, size);
}

DosError JournalOverlay::Reserve(const DosFile& file, uint64_t offset,
                                 uint64_t length) {
  if (Tracked(file)) return DosError::Of(platform::kDosAccessDenied);
  return base().Reserve(file, offset, length);
}

}  // namespace taldo::files
