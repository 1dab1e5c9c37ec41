#include "runtime/files/change_stamp.h"

#include <cstdint>

#include "runtime/core/standard_date.h"
#include "runtime/core/standard_time.h"
#include "runtime/platform/clock.h"

namespace taldo::files {
namespace {

// The stamp one hundredth after `stamp`: past the last time of a day it
// carries into the first time of the next day.
ChangeStamp Successor(const ChangeStamp& stamp) {
  if (stamp.time >= core::kLastStandardTime) {
    return {core::kFirstStandardTime, stamp.date + 1};
  }
  return {stamp.time + 1, stamp.date};
}

// A stamp that a writer can have produced: a standard date (or one day past
// the last, reached by carrying) and a standard time.  A time past the end
// of the day is read as the first time of the next day, which is what an
// older writer meant by it.
bool Normalise(ChangeStamp* stamp) {
  if (stamp->time > core::kLastStandardTime && stamp->date >= 0 &&
      stamp->date <= core::kLastStandardDate) {
    *stamp = {core::kFirstStandardTime, stamp->date + 1};
  }
  return stamp->date >= 0 && stamp->date <= core::kLastStandardDate + 1 &&
         stamp->time >= 0 && stamp->time <= core::kLastStandardTime;
}

bool Later(const ChangeStamp& a, const ChangeStamp& b) {
  return a.date > b.date || (a.date == b.date && a.time > b.time);
}

}  // namespace

uint32_t CompareValue(const ChangeStamp& stamp) {
  return (static_cast<uint32_t>(stamp.date) & 0xFFu) << 24 |
         (static_cast<uint32_t>(stamp.time) & 0xFFFFFFu);
}

ChangeStamp RenewChangeStamp(const ChangeStamp& old) {
  const platform::LocalDateTime now = platform::CurrentClock().Now();
  ChangeStamp stamp;
  stamp.date = core::StandardDate(now.month, now.day, now.year);
  stamp.time =
      core::StandardTime(now.hour, now.minute, now.second, now.hundredths);
  ChangeStamp previous = old;
  // A damaged stamp cannot be followed; the clock's stamp replaces it and
  // only has to differ from it.
  if (Normalise(&previous) && !Later(stamp, previous)) {
    stamp = Successor(previous);
  }
  if (CompareValue(stamp) == CompareValue(old)) stamp = Successor(stamp);
  return stamp;
}

}  // namespace taldo::files
