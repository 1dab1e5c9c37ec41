/*
 * Turns "/letter value" arguments into the Switches settings and reads the environment variables
 * that can override them. ParseSwitches starts from the defaults and applies each argument in
 * order through ApplySwitch, so a later switch wins over an earlier one. NOLOCKS and KORVID are
 * applied last.
 */
#include "runtime/core/switches.h"

#include <cctype>

#include "runtime/platform/environment.h"

namespace taldo::core {
namespace {

char Upper(char c) {
  // The char goes through unsigned char, since std::toupper needs a value representable as one.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

// A switch value is blank when it holds nothing but blanks.
bool IsBlank(std::string_view value) {
  // An empty value counts as blank, so a switch with no value is blank.
  return value.find_first_not_of(' ') == std::string_view::npos;
}

// "Y" turns on, "N" or blank turns off, anything else leaves `setting`.
void YesNoBlankOff(const std::string& value, bool& setting) {
  if (value == "Y") setting = true;
  if (value == "N" || IsBlank(value)) setting = false;
}

// "Y" or blank turns on, anything else leaves `setting`.
void YesOrBlankOn(const std::string& value, bool& setting) {
  if (value == "Y" || IsBlank(value)) setting = true;
}

void ApplyBlankMinutes(const std::string& value, int& minutes) {
  if (IsBlank(value)) {
    minutes = 0;
    return;
  }
  // Trailing blanks are ignored; any other non-digit, a leading blank included, leaves the minutes
  // as they were.
  size_t end = value.find_last_not_of(' ') + 1;
  long n = 0;
  for (size_t i = 0; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return;
    // Growth stops once n reaches the cap, so a long run of digits cannot overflow: "999" goes 9,
    // then 99, then stays there and is cut to 60.
    if (n < kMaxBlankMinutes) n = n * 10 + (value[i] - '0');
  }
  minutes = n > kMaxBlankMinutes ? kMaxBlankMinutes : static_cast<int>(n);
}

}  // namespace

bool IsSwitch(std::string_view arg) {
  return arg.size() >= 2 && arg[0] == '/' &&
         kSwitchLetters.find(Upper(arg[1])) != std::string_view::npos;
}

void ApplySwitch(std::string_view arg, Switches& switches) {
  if (!IsSwitch(arg)) return;
  const std::string value = UpperCase(arg.substr(2));
  switch (Upper(arg[1])) {
    case 'V':
      ApplyBlankMinutes(value, switches.blank_minutes);
      break;
    case 'B':
      YesNoBlankOff(value, switches.sound);
      break;
    case 'E':
      YesOrBlankOn(value, switches.extended_keyboard);
      break;
    case 'L':
      YesNoBlankOff(value, switches.keep_num_lock);
      break;
    case 'S':
      YesNoBlankOff(value, switches.pause_fatal_text);
      break;
    case 'M':
      YesOrBlankOn(value, switches.math_errors_fatal);
      break;
    case 'C':
      YesOrBlankOn(value, switches.no_stop_screen);
      break;
    case 'F':
      YesOrBlankOn(value, switches.no_retrace_wait);
      break;
    default:  // 'X': accepted, no effect
      break;
  }
}

Switches ParseSwitches(const std::vector<std::string>& args,
                       const EnvironmentSettings& env) {
  Switches switches;
  for (const std::string& arg : args) ApplySwitch(arg, switches);
  // This comes after the arguments, so NOLOCKS set even to an empty value overrides any /L.
  if (env.nolocks) switches.keep_num_lock = false;
  // Only the first character is checked, in either case.
  if (env.korvid && !env.korvid->empty() && Upper((*env.korvid)[0]) == 'Y') {
    switches.no_retrace_wait = true;
  }
  return switches;
}

EnvironmentSettings ReadEnvironmentSettings() {
  EnvironmentSettings env;
  env.nolocks = platform::GetEnvironment("NOLOCKS");
  env.korvid = platform::GetEnvironment("KORVID");
  env.kortmp = platform::GetEnvironment("KORTMP");
  return env;
}

}  // namespace taldo::core
