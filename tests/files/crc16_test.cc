/*
 * Checks Crc16Arc against fixed check values, including the empty input, which must give zero.
 */
#include "runtime/files/crc16.h"

#include <gtest/gtest.h>

#include <string>

namespace taldo::files {
namespace {

TEST(Crc16Test, ArcCheckValues) {
  struct Case {
    std::string input;
    uint16_t crc;
  };
  const Case cases[] = {
      {"", 0x0000},
      {"123456789", 0xBB3D},
      {"A", 0x30C0},
      {std::string(40, ' '), 0x8450},
  };
  // The failure message prints the input, since the 40-blank case is otherwise hard to tell apart.
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16Arc(reinterpret_cast<const uint8_t*>(c.input.data()),
                       c.input.size()),
              c.crc)
        << "input \"" << c.input << "\"";
  }
}

}  // namespace
}  // namespace taldo::files
