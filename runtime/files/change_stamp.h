// The change stamp of a data file: the date and time of the last update that
// wrote the header.  Other stations remember the stamp and compare it to see
// that the file has changed, so two updates must never leave the same stamp.
//
// Invariants kept by RenewChangeStamp:
//   1. The stamp is the local date as a standard date and the time as a
//      standard time (hundredths since midnight plus one).
//   2. The compared value, (low byte of the date) x 2^24 + time, of a new
//      stamp differs from the old stamp's.
//   3. A new stamp is later than the old one: an update within the same
//      hundredth, or with a clock that went back, takes the old time + 1, so a
//      stamp seen before never comes back after further updates.
//   4. The time is always a valid standard time: one hundredth after
//      23:59:59.99 is 00:00:00.00 of the next day.  A stored time past the end
//      of a day (written by older versions) counts as the next day's first
//      time; a stamp that is no date and time at all is not followed, the
//      clock's stamp replaces it.
#ifndef TALDO_RUNTIME_FILES_CHANGE_STAMP_H_
#define TALDO_RUNTIME_FILES_CHANGE_STAMP_H_

#include <cstdint>

namespace taldo::files {

struct ChangeStamp {
  int32_t time = 0;  // standard time
  int32_t date = 0;  // standard date

  bool operator==(const ChangeStamp&) const = default;
};

// The value stations compare: (date & 0xFF) << 24 plus the time.
uint32_t CompareValue(const ChangeStamp& stamp);

// A new stamp from the current clock, following `old`.
ChangeStamp RenewChangeStamp(const ChangeStamp& old);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_CHANGE_STAMP_H_
