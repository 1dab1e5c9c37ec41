// Text put into a fixed-length field of a record buffer, as the tests and
// test programs fill cases: the text, cut to the field, then blanks.
#ifndef TALDO_TESTS_SUPPORT_RECORD_TEXT_H_
#define TALDO_TESTS_SUPPORT_RECORD_TEXT_H_

#include <cstdint>
#include <string_view>

namespace taldo::test_support {

inline void PutText(uint8_t* at, int length, std::string_view text) {
  for (int i = 0; i < length; ++i) {
    at[i] =
        i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

}  // namespace taldo::test_support

#endif  // TALDO_TESTS_SUPPORT_RECORD_TEXT_H_
