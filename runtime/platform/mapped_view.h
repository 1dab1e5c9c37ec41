// A read-only view of the first bytes of an open file, mapped so that what
// any process of this machine writes to the file shows in it at once,
// without a system call per look.  Only for files on a local file system:
// a network file system gives no such guarantee between machines.
//
// The file may be cut shorter by another process while it is mapped; a
// look at bytes it no longer has then fails (the fault is caught) instead
// of stopping the process.
#ifndef TALDO_RUNTIME_PLATFORM_MAPPED_VIEW_H_
#define TALDO_RUNTIME_PLATFORM_MAPPED_VIEW_H_

#include <cstddef>
#include <cstdint>

#include "runtime/platform/dos_file.h"

namespace taldo::platform {

class MappedView {
 public:
  MappedView() = default;
  ~MappedView();
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Maps the first `size` bytes of `file` for reading, replacing any view
  // held.  False (the view left empty) when the file cannot be mapped.
  bool Map(const DosFile& file, size_t size);
  void Unmap();
  bool mapped() const { return base_ != nullptr; }

  // Copies `n` bytes at `offset` of the view into `out`.  False when the
  // range is outside the view, or the file no longer has those bytes.
  bool Copy(size_t offset, void* out, size_t n) const;

  // A read of `n` bytes at `offset` of `file` served from a mapping of the
  // whole file, made at the first call: true when it was, and then the
  // bytes are those a read of the file would give now.  False when the
  // file is to be read as usual: the file system in use must see every read
  // or is a network one (FileSystem::ReadsMayBeMapped, CacheId), the file
  // cannot be mapped, or the range does not lie inside the file (the file
  // size is asked again only when a range lies beyond the size known).
  bool ReadAt(const DosFile& file, uint64_t offset, void* out, size_t n);
  // Whether reads of `file` may be served from the view (the same rules,
  // the range aside), mapping it at the first call.
  bool Ready(const DosFile& file);
  // Forgets the mapping and whether one was tried: for a file closed (a
  // read through another handle than the one mapped does it too).
  void Reset();

 private:
  static const size_t kWholeFile;
  const uint8_t* base_ = nullptr;
  size_t size_ = 0;
  bool tried_ = false;
  int fd_ = -1;  // the handle mapped (or tried)
  uint64_t known_size_ = 0;
};

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_MAPPED_VIEW_H_
