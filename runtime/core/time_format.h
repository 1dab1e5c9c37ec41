// Time pictures: a standard time shown in one of the time formats 1 to 4, and
// typed text read back into a standard time.
#ifndef TALDO_RUNTIME_CORE_TIME_FORMAT_H_
#define TALDO_RUNTIME_CORE_TIME_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/picture.h"

namespace taldo::core {

// `standard_time` through the time picture: width characters.  Blanks for 0
// with blank when zero; the bare template for any other invalid time.
// Midnight shows as hour 24 in formats 1, 2 and 4 and as 12 AM in format 3.
std::string FormatTime(const Picture& picture, int64_t standard_time);

// The standard time that `text` gives under the picture's format; 0 when
// nothing but zeros was typed or the time is invalid.
int32_t DeformatTime(const Picture& picture, std::string_view text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_TIME_FORMAT_H_
