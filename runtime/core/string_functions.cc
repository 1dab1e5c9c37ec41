/*
 * Builds the application's string results from string views, cutting or blank-filling them and
 * capping their lengths at kMaxStringLength.
 */
#include "runtime/core/string_functions.h"

#include <algorithm>

#include "runtime/core/descriptor.h"

namespace taldo::core {

std::string Centre(std::string_view text, std::optional<int> width) {
  int w = width.value_or(
      static_cast<int>(std::min<size_t>(text.size(), kMaxStringLength)));
  w = std::clamp(w, 0, kMaxStringLength);
  std::string result(text.substr(0, static_cast<size_t>(w)));
  result.resize(static_cast<size_t>(w), ' ');
  const size_t first = result.find_first_not_of(' ');
  if (first == std::string::npos) return result;
  const size_t last = result.find_last_not_of(' ');
  const std::string core = result.substr(first, last - first + 1);
  // An odd spare column goes in front: "ab" at width 5 gives (5 - 2 + 1) / 2 = 2 blanks, which
  // makes "  ab ".
  const size_t before = (static_cast<size_t>(w) - core.size() + 1) / 2;
  std::string centred(before, ' ');
  centred += core;
  centred.resize(static_cast<size_t>(w), ' ');
  return centred;
}

std::string Substring(std::string_view text, int start,
                      std::optional<int> length) {
  // The size is capped so that it fits an int.
  const int size =
      static_cast<int>(std::min<size_t>(text.size(), size_t{1} << 30));
  // This counts from the end: with 5 characters, -1 gives 5 and -2 gives 4.
  if (start < 0) start = size + start + 1;
  // A start one past the end is kept and yields an empty result, which is blank-filled if a length
  // was given.
  start = std::clamp(start, 1, size + 1);
  const int wanted = std::min(length.value_or(1), kMaxStringLength);
  if (wanted <= 0) return std::string();
  std::string result(
      text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(wanted)));
  if (length.has_value()) result.resize(static_cast<size_t>(wanted), ' ');
  return result;
}

std::string Clip(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return std::string();
  return std::string(text.substr(0, last + 1));
}

std::string Character(int32_t code) {
  // Only the low byte counts: 321 gives the character of 65, and -1 gives that of 255.
  return std::string(1, static_cast<char>(static_cast<uint32_t>(code) & 0xFF));
}

}  // namespace taldo::core
