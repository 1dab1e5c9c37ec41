// Date pictures: a standard date shown in one of the date formats 1 to 12,
// and typed text read back into a standard date.
#ifndef TALDO_RUNTIME_CORE_DATE_FORMAT_H_
#define TALDO_RUNTIME_CORE_DATE_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/picture.h"

namespace taldo::core {

// `standard_date` through the date picture: width characters.  Blanks for 0
// with blank when zero; the bare template for any other invalid date.
std::string FormatDate(const Picture& picture, int64_t standard_date);

// The standard date that `text` gives under the picture's format, 0 when it
// gives no valid date.
int32_t DeformatDate(const Picture& picture, std::string_view text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_DATE_FORMAT_H_
