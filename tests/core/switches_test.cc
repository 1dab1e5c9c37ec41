/*
 * Tests ParseSwitches, which turns slash arguments plus environment settings into a Switches
 * struct, and IsSwitch, which decides whether one argument is a switch at all. Expected results
 * start from a default-constructed Switches and are changed by a small lambda through With. Each
 * case therefore names only the fields it expects to differ, and operator== compares the whole
 * struct.
 */
#include "runtime/core/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taldo::core {
namespace {

struct SwitchCase {
  std::vector<std::string> args;
  Switches expected;
};

// Captureless lambdas convert to this function pointer, so each case can state its changes inline.
Switches With(void (*change)(Switches&)) {
  Switches s;
  change(s);
  return s;
}

// Used only in failure messages; every argument is followed by one blank.
std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += a + " ";
  return out;
}

// With no arguments and no environment settings, these are the defaults every case below starts
// from.
TEST(SwitchesTest, DefaultsWhenAbsent) {
  Switches s = ParseSwitches({});
  EXPECT_EQ(s.blank_minutes, 0);
  EXPECT_TRUE(s.sound);
  EXPECT_FALSE(s.extended_keyboard);
  EXPECT_TRUE(s.keep_num_lock);
  EXPECT_TRUE(s.pause_fatal_text);
  EXPECT_FALSE(s.math_errors_fatal);
  EXPECT_FALSE(s.no_stop_screen);
  EXPECT_FALSE(s.no_retrace_wait);
}

// Later arguments override earlier ones: /BN then /BY ends at the default. An unknown value letter
// such as /BX changes nothing. /V caps at 60, so 90 and an overlong number both give 60. A bare
// /V, /V0 or /V-3 leaves blank_minutes at 0. A non-numeric /Vx keeps the earlier 5. Arguments
// without a slash, a lone slash, or unknown letters like /Z leave everything at its default.
TEST(SwitchesTest, LettersAndValuesIgnoreCase) {
  const SwitchCase cases[] = {
      {{"/B"}, With([](Switches& s) { s.sound = false; })},
      {{"/b"}, With([](Switches& s) { s.sound = false; })},
      {{"/BN"}, With([](Switches& s) { s.sound = false; })},
      {{"/bn"}, With([](Switches& s) { s.sound = false; })},
      {{"/BN", "/BY"}, Switches{}},
      {{"/BX"}, Switches{}},
      {{"/V90"}, With([](Switches& s) { s.blank_minutes = 60; })},
      {{"/V60"}, With([](Switches& s) { s.blank_minutes = 60; })},
      {{"/V5"}, With([](Switches& s) { s.blank_minutes = 5; })},
      {{"/v5"}, With([](Switches& s) { s.blank_minutes = 5; })},
      {{"/V99999999999999"}, With([](Switches& s) { s.blank_minutes = 60; })},
      {{"/V5", "/V0"}, Switches{}},
      {{"/V5", "/V"}, Switches{}},
      {{"/V5", "/Vx"}, With([](Switches& s) { s.blank_minutes = 5; })},
      {{"/V-3"}, Switches{}},
      {{"/E"}, With([](Switches& s) { s.extended_keyboard = true; })},
      {{"/EY"}, With([](Switches& s) { s.extended_keyboard = true; })},
      {{"/EN"}, Switches{}},
      {{"/L"}, With([](Switches& s) { s.keep_num_lock = false; })},
      {{"/LN"}, With([](Switches& s) { s.keep_num_lock = false; })},
      {{"/LN", "/LY"}, Switches{}},
      {{"/S"}, With([](Switches& s) { s.pause_fatal_text = false; })},
      {{"/SN"}, With([](Switches& s) { s.pause_fatal_text = false; })},
      {{"/M"}, With([](Switches& s) { s.math_errors_fatal = true; })},
      {{"/MY"}, With([](Switches& s) { s.math_errors_fatal = true; })},
      {{"/C"}, With([](Switches& s) { s.no_stop_screen = true; })},
      {{"/cy"}, With([](Switches& s) { s.no_stop_screen = true; })},
      {{"/F"}, With([](Switches& s) { s.no_retrace_wait = true; })},
      {{"/X"}, Switches{}},
      {{"/Xanything"}, Switches{}},
      {{"/Z"}, Switches{}},
      {{"B"}, Switches{}},
      {{"/"}, Switches{}},
  };
  for (const SwitchCase& c : cases) {
    EXPECT_EQ(ParseSwitches(c.args), c.expected) << "args: " << Joined(c.args);
  }
}

// An empty but present NOLOCKS counts. It wins over an explicit /LY.
TEST(SwitchesTest, NolocksSetAtAllTurnsNumLockKeepingOff) {
  EnvironmentSettings env;
  env.nolocks = "";
  EXPECT_FALSE(ParseSwitches({}, env).keep_num_lock);
  EXPECT_FALSE(ParseSwitches({"/LY"}, env).keep_num_lock);
}

// Only the first character of KORVID is checked, case-insensitively, so a leading blank stops it
// from matching.
TEST(SwitchesTest, KorvidStartingWithYTurnsRetraceWaitOff) {
  const struct {
    const char* korvid;
    bool no_wait;
  } cases[] = {
      {"Y", true}, {"yes", true}, {"N", false}, {"", false}, {" Y", false}};
  for (const auto& c : cases) {
    EnvironmentSettings env;
    env.korvid = c.korvid;
    EXPECT_EQ(ParseSwitches({}, env).no_retrace_wait, c.no_wait)
        << "KORVID=[" << c.korvid << "]";
  }
}

// A switch needs a leading '/' and a known letter in either case; '-' is not accepted as a prefix.
TEST(SwitchesTest, OnlySlashAndKnownLetterIsASwitch) {
  EXPECT_TRUE(IsSwitch("/x"));
  EXPECT_TRUE(IsSwitch("/V10"));
  EXPECT_FALSE(IsSwitch("/"));
  EXPECT_FALSE(IsSwitch("/Q"));
  EXPECT_FALSE(IsSwitch("-V"));
}

}  // namespace
}  // namespace taldo::core
