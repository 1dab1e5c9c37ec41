/*
 * Table-driven checks of the runtime string helpers Centre, Substring, Clip and Character against
 * exact expected text. Each failing row prints its own inputs, with -1 or -999 standing for an
 * absent optional argument.
 */
#include "runtime/core/string_functions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace taldo::core {
namespace {

// Centre drops the outer blanks, then splits the free width with the extra blank going after the
// text. The 300 case expects 255 characters, 127 blanks on each side of X, so the width is limited
// to 255.
TEST(CentreTest, PlacesTheNonBlankPartInTheMiddle) {
  const struct {
    const char* text;
    std::optional<int> width;
    std::string expected;
  } cases[] = {
      {"AB", 6, "  AB  "},
      {"ABC", 6, "  ABC "},  // (6 - 3 + 1) div 2 = 2 blanks before
      {"  AB", std::nullopt, " AB "},
      {"ABCDEFG", 4, "ABCD"},  // cut to the width
      {"   ", 5, "     "},     // blanks stay blanks
      {"", std::nullopt, ""},
      {"X", 0, ""},
      {"X", 300, std::string(127, ' ') + "X" + std::string(127, ' ')},
      {" A B ", 7, "  A B  "},
  };
  // Printing the text and width lets a failure name its row, since the cases share one loop.
  for (const auto& c : cases) {
    EXPECT_EQ(Centre(c.text, c.width), c.expected)
        << '"' << c.text << "\" width " << c.width.value_or(-1);
  }
}

// Start counts from 1, and a negative start counts back from the end, so -3 on ABCDEF begins at D.
// A start before the text is clamped to it, and 0 behaves like 1. A given length pads with blanks,
// and 400 is cut to 255 (2 letters + 253 blanks). With no length there is no padding, and a zero
// or negative length gives empty text.
TEST(SubstringTest, TakesFromTheStartWithDefaultsAndPadding) {
  const struct {
    const char* text;
    int start;
    std::optional<int> length;
    std::string expected;
  } cases[] = {
      {"ABCDEF", 1, std::nullopt, "A"},
      {"ABCDEF", 3, 2, "CD"},
      {"ABCDEF", -1, std::nullopt, "F"},
      {"ABCDEF", -3, 2, "DE"},
      {"ABCDEF", -10, 2, "AB"},  // clamped to the start
      {"ABCDEF", 0, 2, "AB"},
      {"ABCDEF", 5, 4, "EF  "},  // filled to the given length
      {"ABCDEF", 9, 3, "   "},
      {"ABCDEF", 9, std::nullopt, ""},  // no length given: no filling
      {"ABCDEF", 2, 0, ""},
      {"ABCDEF", 2, -4, ""},
      {"AB", 1, 400, "AB" + std::string(253, ' ')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Substring(c.text, c.start, c.length), c.expected)
        << '"' << c.text << "\" start " << c.start << " length "
        << c.length.value_or(-999);
  }
}

// Leading blanks survive; text that is only blanks becomes empty.
TEST(ClipTest, RemovesOnlyTrailingBlanks) {
  EXPECT_EQ(Clip("  AB  "), "  AB");
  EXPECT_EQ(Clip("    "), "");
  EXPECT_EQ(Clip(""), "");
}

// Only the low 8 bits choose the character: 0x0141 gives 0x41 and 0x0100 gives a NUL byte.
TEST(CharacterTest, TakesTheLowByte) {
  EXPECT_EQ(Character(0x41), "A");
  EXPECT_EQ(Character(0x0141), "A");
  EXPECT_EQ(Character(0x0100), std::string(1, '\0'));
}

}  // namespace
}  // namespace taldo::core
