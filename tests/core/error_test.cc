/*
 * Checks how numeric error codes map to message text, and the current-error state built on that
 * mapping. ErrorMessage is tested as a pure lookup. ErrorText reads whatever SetErrorCode last
 * stored, plus any subject set for that code, so those tests set the code back to 0 before ending.
 */
#include "runtime/core/error.h"

#include <gtest/gtest.h>

namespace taldo::core {
namespace {

TEST(ErrorMessageTest, TableGivesTheMessageOfEachCode) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {0, ""},
      {1, "INVALID FUNCTION NUMBER"},
      {14, "UNKNOWN DOS ERROR"},
      {18, "NO MORE FILES"},
      {19, "MODULE NOT FOUND"},
      {28, ""},
      {30, "ENTRY NOT FOUND"},
      {34, "END OF FILE"},
      {35, "RECORD NOT FOUND"},
      {52, " HAS COMPILE ERRORS"},
      {64, "SHARING VIOLATION"},
      {72, "RUN TIME HALT"},
      {73, "MEMO FILE NOT FOUND"},
      {74, "UNKNOWN ERROR"},
      {90, "NO BYTE-RANGE LOCKS ON THE FILE SYSTEM"},
      {99, "UNKNOWN ERROR"},
      {999, "UNKNOWN ERROR"},
      {1000, "UNKNOWN ERROR"},
      {-1, "UNKNOWN ERROR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorMessage(c.code), c.message) << "code " << c.code;
  }
}

// Codes 1 through 73 each have their own text. The only gap is 28, which gives an empty string
// rather than the "UNKNOWN ERROR" fallback.
TEST(ErrorMessageTest, EveryCodeFromOneToSeventyThreeHasAMessageExcept28) {
  for (int code = 1; code <= 73; ++code) {
    if (code == 28) continue;
    EXPECT_FALSE(ErrorMessage(code).empty()) << "code " << code;
    EXPECT_NE(ErrorMessage(code), "UNKNOWN ERROR") << "code " << code;
  }
}

TEST(ErrorTextTest, FollowsTheCurrentErrorCode) {
  SetErrorCode(34);
  EXPECT_EQ(ErrorCode(), 34);
  EXPECT_EQ(ErrorText(), "END OF FILE");
  SetErrorCode(0);
  EXPECT_EQ(ErrorText(), "");
  SetErrorCode(99);
  EXPECT_EQ(ErrorText(), "UNKNOWN ERROR");
  SetErrorCode(0);
}

TEST(ErrorTextTest, NoByteLocksNamesTheFolderGivenAsItsSubject) {
  // The subject is stored against its code before that code becomes current. ErrorText then
  // appends " OF " and the subject to the code's message.
  SetErrorSubject(error_code::kNoByteLocks, "/srv/cases");
  SetErrorCode(error_code::kNoByteLocks);
  EXPECT_EQ(ErrorText(),
            "NO BYTE-RANGE LOCKS ON THE FILE SYSTEM OF /srv/cases");
  // The subject belongs to its code only.
  SetErrorCode(34);
  EXPECT_EQ(ErrorText(), "END OF FILE");
  SetErrorCode(0);
}

}  // namespace
}  // namespace taldo::core
