/*
 * Two process-wide atomic counters, each bumped and read with relaxed ordering: every increment
 * from any thread is counted, but no other memory is ordered against them.
 */
#include "runtime/platform/sync_counter.h"

#include <atomic>

namespace taldo::platform {
namespace {

std::atomic<uint64_t> sync_count{0};
std::atomic<uint64_t> write_count{0};

}  // namespace

uint64_t SyncCount() { return sync_count.load(std::memory_order_relaxed); }

void NoteSync() { sync_count.fetch_add(1, std::memory_order_relaxed); }

uint64_t WriteCount() { return write_count.load(std::memory_order_relaxed); }

void NoteWrite() { write_count.fetch_add(1, std::memory_order_relaxed); }

}  // namespace taldo::platform
