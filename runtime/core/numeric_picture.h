// Numeric, scientific and pattern pictures: numbers placed into the digit
// positions of a template.
#ifndef TALDO_RUNTIME_CORE_NUMERIC_PICTURE_H_
#define TALDO_RUNTIME_CORE_NUMERIC_PICTURE_H_

#include <string>
#include <string_view>

#include "runtime/core/picture.h"

namespace taldo::core {

// The number `value_text` (plain text, possibly with an exponent) rounded
// to the picture's decimals and placed around its decimal point; the whole
// width of "*" when it does not fit or is negative without a sign position.
std::string FormatNumeric(const Picture& picture, std::string_view value_text);

// The number as d.dddE+xx in the scientific picture; "*" when its exponent
// needs more digits than the picture has.
std::string FormatScientific(const Picture& picture,
                             std::string_view value_text);

// The whole number's digits placed right to left into the pattern; "*" when
// it has more digits than the pattern has positions.
std::string FormatPattern(const Picture& picture, std::string_view value_text);

// The digits shown at the pattern's digit positions ("0" when none).
std::string DeformatPattern(const Picture& picture, std::string_view text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_NUMERIC_PICTURE_H_
