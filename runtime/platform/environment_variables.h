// Every environment variable that taldo and taldofile read, with the programs
// that read it.  GetEnvironment takes only these names (a debug build stops on
// any other), so that this list is whole; a test holds it against each
// program's --help and manual page, which must name every variable that
// program reads.
#ifndef TALDO_RUNTIME_PLATFORM_ENVIRONMENT_VARIABLES_H_
#define TALDO_RUNTIME_PLATFORM_ENVIRONMENT_VARIABLES_H_

#include <cstdint>
#include <string_view>

namespace taldo::platform {

// Which programs read a variable (bits).
inline constexpr uint8_t kReadByTaldo = 1;
inline constexpr uint8_t kReadByTaldofile = 2;

struct EnvironmentVariable {
  std::string_view name;
  uint8_t read_by;
};

inline constexpr EnvironmentVariable kEnvironmentVariables[] = {
    {"TALDO_PRINTER", kReadByTaldo},  // where reports go
    {"TALDO_PAPER", kReadByTaldo | kReadByTaldofile},  // PDF paper size
    {"LC_ALL", kReadByTaldo | kReadByTaldofile},       // the locale's paper,
    {"LC_PAPER", kReadByTaldo | kReadByTaldofile},     // first set of the
    {"LANG", kReadByTaldo | kReadByTaldofile},         // three
    {"TALDO_KEYS", kReadByTaldo},  // forces the key input mode
    {"NO_COLOR", kReadByTaldo},    // monochrome screen
    {"TERM", kReadByTaldo},        // vt100 and dumb: monochrome
    {"TMUX", kReadByTaldo},        // inside tmux: the extended-keys reminder
    {"KORTMP", kReadByTaldo},      // folder for temporary files
    {"KORVID", kReadByTaldo},      // "Y...": no retrace wait (kept as a setting)
    {"NOLOCKS", kReadByTaldo},     // do not keep the Num Lock state
    {"PATH", kReadByTaldo | kReadByTaldofile},  // where OPTIONS.CTL is looked for
    {"TMPDIR", kReadByTaldofile},  // check's work folder
};

// The entry of `name`, or nullptr when no program reads it.
constexpr const EnvironmentVariable* FindEnvironmentVariable(
    std::string_view name) {
  for (const EnvironmentVariable& v : kEnvironmentVariables) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_ENVIRONMENT_VARIABLES_H_
