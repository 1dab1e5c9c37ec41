// The paper of a PDF printout: TALDO_PAPER, else the locale's country.
#include "runtime/platform/paper_size.h"

#include <gtest/gtest.h>

#include <string>

namespace taldo::platform {
namespace {

TEST(PaperSizeTest, SettingElseLocaleChoosesThePaper) {
  struct Case {
    std::string setting;
    std::string locale;
    std::string paper;
  };
  // The cases expect a setting of a4 or letter, in either case, to win; any other setting, such as
  // legal, falls back to the locale's country, where US, CA and MX, even with an encoding or
  // modifier, give letter, and every other locale, empty, C or POSIX included, gives a4.
  const Case cases[] = {
      {"", "en_US.UTF-8", "letter"},
      {"", "en_CA", "letter"},
      {"", "es_MX.UTF-8@x", "letter"},
      {"", "en_GB.UTF-8", "a4"},
      {"", "de_DE", "a4"},
      {"", "C.UTF-8", "a4"},
      {"", "", "a4"},
      {"", "POSIX", "a4"},
      {"a4", "en_US.UTF-8", "a4"},
      {"LETTER", "de_DE", "letter"},
      {"A4", "", "a4"},
      {"legal", "en_US", "letter"},
      {"legal", "fr_FR", "a4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoosePaper(c.setting, c.locale).name, c.paper)
        << "setting \"" << c.setting << "\", locale \"" << c.locale << "\"";
  }
}

}  // namespace
}  // namespace taldo::platform
