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

// The month, day and year that `text` names under the picture's format, as
// typed: a year below 100 is not yet taken as 19yy, a part the text does not
// hold is 0 (also a month name that matches none), a number too long to be
// any part is -1.
struct TypedDate {
  int month = 0;
  int day = 0;
  int year = 0;
};
TypedDate ReadTypedDate(const Picture& picture, std::string_view text);

// The standard date that `text` gives under the picture's format, 0 when it
// gives no valid date.
int32_t DeformatDate(const Picture& picture, std::string_view text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_DATE_FORMAT_H_
