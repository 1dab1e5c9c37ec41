// Command-line switches and the environment settings read at start-up.
//
// A switch is an argument "/" + letter + optional value, the letter one of
// "XVBELSMCF" in either case.  A switch without a value has the value blank.
// Values are compared without regard to case ("/by" is "/BY").  A value a
// switch does not know leaves its setting as it was.
#ifndef TALDO_RUNTIME_CORE_SWITCHES_H_
#define TALDO_RUNTIME_CORE_SWITCHES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace taldo::core {

// The switch letters (fixed).
inline constexpr std::string_view kSwitchLetters = "XVBELSMCF";
// `/V` above this many minutes counts as this many (fixed).
inline constexpr int kMaxBlankMinutes = 60;

struct Switches {
  // /V: blank the screen after this many minutes without a key; 0 never.
  int blank_minutes = 0;
  // /B: the beep sounds.
  bool sound = true;
  // /E: use the extended keyboard (F11, F12).
  bool extended_keyboard = false;
  // /L: keep the Num Lock state across screens (NOLOCKS turns it off).
  bool keep_num_lock = true;
  // /S: pause fatal-error text after every eight lines.
  bool pause_fatal_text = true;
  // /M: a domain or range error of a math function is fatal error 26.
  bool math_errors_fatal = false;
  // /C: never show the stop screen.
  bool no_stop_screen = false;
  // /F (or KORVID "Y..."): no wait for the display's retrace.
  bool no_retrace_wait = false;

  bool operator==(const Switches&) const = default;
};

// The environment variables start-up reads.
struct EnvironmentSettings {
  std::optional<std::string> nolocks;  // NOLOCKS: set at all turns /L off
  std::optional<std::string> korvid;   // KORVID: "Y"/"y" first turns /F on
  std::optional<std::string> kortmp;   // KORTMP: directory for temporary files
};

// True when `arg` is a switch: "/" followed by one of the switch letters.
bool IsSwitch(std::string_view arg);

// Applies one switch argument to `switches`; other arguments are ignored.
void ApplySwitch(std::string_view arg, Switches& switches);

// The switches of a whole argument list, over the defaults, then the
// environment: NOLOCKS set at all turns the Num Lock keeping off whatever /L
// says, KORVID beginning with "Y" or "y" turns the retrace wait off.
Switches ParseSwitches(const std::vector<std::string>& args,
                       const EnvironmentSettings& env = {});

// Reads NOLOCKS, KORVID and KORTMP from the process environment.
EnvironmentSettings ReadEnvironmentSettings();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_SWITCHES_H_
