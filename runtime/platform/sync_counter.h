// A count of the data syncs (fdatasync calls) this process has made, so that
// a benchmark or a test can tell exactly how many syncs an update cost.
//
//   const uint64_t before = platform::SyncCount();
//   files::Add(cases);
//   const uint64_t syncs = platform::SyncCount() - before;
//
// The POSIX file system counts every sync it hands to the operating system,
// from any thread (the commit of an update syncs its files from several
// threads at once), so the count is exact however the syncs of one update
// are spread.
#ifndef TALDO_RUNTIME_PLATFORM_SYNC_COUNTER_H_
#define TALDO_RUNTIME_PLATFORM_SYNC_COUNTER_H_

#include <cstdint>

namespace taldo::platform {

// The number of data syncs since the process started.  Never decreases;
// callers take differences.
uint64_t SyncCount();

// Counts one data sync.  Called by the platform code that issues it.
void NoteSync();

// The number of DOS writes and truncations this process has asked for, on
// any file.  A reader that keeps copies of file blocks compares it before and
// after to know that this process wrote nothing in between.
uint64_t WriteCount();
void NoteWrite();

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_SYNC_COUNTER_H_
