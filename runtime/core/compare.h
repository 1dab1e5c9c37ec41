// String comparison as the value model does it: byte by byte (through the
// collating table when the options file supplied one), the longer string's
// rest compared with blanks, so trailing blanks never matter.
#ifndef TALDO_RUNTIME_CORE_COMPARE_H_
#define TALDO_RUNTIME_CORE_COMPARE_H_

#include <string_view>

namespace taldo::core {

// -1, 0 or 1.  "ABC" equals "ABC   "; "ABD" is greater than "ABC   ".
int CompareText(std::string_view a, std::string_view b);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_COMPARE_H_
