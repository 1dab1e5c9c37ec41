#include "runtime/platform/mapped_view.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <mutex>

#include "runtime/platform/file_system.h"

namespace taldo::platform {
namespace {

// While a copy out of a view runs on a thread, where a bus error (the file
// was cut shorter under the view) jumps back to.
// Volatile, so that setting and clearing it around the copy are both kept.
thread_local sigjmp_buf* volatile copy_guard = nullptr;
struct sigaction earlier_bus_action;

// A bus error during a copy ends the copy; any other goes to the action
// there was before: it is put back, and the faulting access, made again on
// return, meets it.
void OnBusError(int, siginfo_t*, void*) {
  if (copy_guard != nullptr) siglongjmp(*copy_guard, 1);
  sigaction(SIGBUS, &earlier_bus_action, nullptr);
}

void CatchBusErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &earlier_bus_action);
  });
}

}  // namespace

MappedView::~MappedView() { Unmap(); }

const size_t MappedView::kWholeFile = size_t{UINT32_MAX} + 1;

bool MappedView::Map(const DosFile& file, size_t size) {
  Unmap();
  if (file.fd < 0 || size == 0) return false;
  void* at = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0);
  if (at == MAP_FAILED) return false;
  CatchBusErrors();
  base_ = static_cast<const uint8_t*>(at);
  size_ = size;
  return true;
}

void MappedView::Unmap() {
  if (base_ == nullptr) return;
  munmap(const_cast<uint8_t*>(base_), size_);
  base_ = nullptr;
  size_ = 0;
}

bool MappedView::Copy(size_t offset, void* out, size_t n) const {
  if (base_ == nullptr || offset > size_ || n > size_ - offset) return false;
  // What this thread read before (through the view or not) is not taken
  // for something read after the bytes copied here.
  std::atomic_thread_fence(std::memory_order_acquire);
  sigjmp_buf guard;
  if (sigsetjmp(guard, 0) != 0) {
    copy_guard = nullptr;
    return false;
  }
  copy_guard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // Byte by byte through a volatile pointer: every look reads the memory
  // another process may have just written.
  const volatile uint8_t* from = base_ + offset;
  uint8_t* to = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < n; ++i) to[i] = from[i];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  copy_guard = nullptr;
  return true;
}

bool MappedView::Ready(const DosFile& file) {
  FileSystem& fs = CurrentFileSystem();
  if (!fs.ReadsMayBeMapped()) return false;
  if (tried_ && file.fd != fd_) Reset();
  if (!tried_) {
    tried_ = true;
    fd_ = file.fd;
    // The whole range a file of the set can have (offsets are 32-bit): the
    // pages past the end become readable as the file grows.
    if (fs.CacheId(file).empty()) return false;
    Map(file, kWholeFile);
  }
  return base_ != nullptr;
}

bool MappedView::ReadAt(const DosFile& file, uint64_t offset, void* out,
                        size_t n) {
  if (!Ready(file) || offset > UINT32_MAX || n > UINT32_MAX - offset) {
    return false;
  }
  if (offset + n > known_size_) {
    uint64_t size = 0;
    if (!CurrentFileSystem().Size(file, &size).ok()) return false;
    known_size_ = size;
    if (offset + n > known_size_) return false;
  }
  return Copy(offset, out, n);
}

void MappedView::Reset() {
  Unmap();
  tried_ = false;
  fd_ = -1;
  known_size_ = 0;
}

}  // namespace taldo::platform
