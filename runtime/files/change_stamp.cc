#include "runtime/files/change_stamp.h"

#include "runtime/core/standard_date.h"
#include "runtime/core/standard_time.h"
#include "runtime/platform/clock.h"

namespace taldo::files {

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
  const bool not_later = stamp.date < old.date ||
                         (stamp.date == old.date && stamp.time <= old.time);
  if (not_later) stamp = {old.time + 1, old.date};
  if (CompareValue(stamp) == CompareValue(old)) stamp.time += 1;
  return stamp;
}

}  // namespace taldo::files
