// Keys as xterm sends them with modifyOtherKeys, which the end-to-end tests
// ask for with TALDO_KEYS=xterm.
#ifndef TALDO_TESTS_E2E_XTERM_KEYS_H_
#define TALDO_TESTS_E2E_XTERM_KEYS_H_

#include <string_view>

namespace taldo::e2e {

inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kCtrlEnter = "\n";  // LF, the fallback
inline constexpr std::string_view kCtrlEsc = "\x1b[27;5;27~";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kCtrlPgUp = "\x1b[5;5~";
inline constexpr std::string_view kCtrlPgDn = "\x1b[6;5~";
inline constexpr std::string_view kCtrlHome = "\x1b[1;5H";
inline constexpr std::string_view kIns = "\x1b[2~";
inline constexpr std::string_view kDel = "\x1b[3~";

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_XTERM_KEYS_H_
