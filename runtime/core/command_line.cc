#include "runtime/core/command_line.h"

namespace taldo::core {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A control character counts as a blank everywhere.
char Normalised(char c) {
  return IsControl(static_cast<unsigned char>(c)) ? ' ' : c;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> args;
  // True when an argument was produced since the start or the last comma, so
  // that a comma then only ends that argument.
  bool arg_since_comma = false;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = Normalised(text[i]);
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == ',') {
      if (!arg_since_comma) args.emplace_back();
      arg_since_comma = false;
      ++i;
      continue;
    }
    std::string arg;
    if (c == '"') {
      ++i;
      while (i < n && text[i] != '"') arg += Normalised(text[i++]);
      if (i < n) ++i;  // the closing quote
    } else {
      while (i < n) {
        char d = Normalised(text[i]);
        if (d == ' ' || d == ',') break;
        arg += d;
        ++i;
      }
    }
    args.push_back(std::move(arg));
    arg_since_comma = true;
  }
  return args;
}

std::string JoinArgv(int argc, const char* const* argv) {
  std::string text;
  for (int k = 1; k < argc; ++k) {
    std::string_view word = argv[k] ? argv[k] : "";
    bool quote = word.empty();
    for (char c : word) {
      if (c == ' ' || IsControl(static_cast<unsigned char>(c))) quote = true;
    }
    if (k > 1) text += ' ';
    if (!quote) {
      text += word;
      continue;
    }
    text += '"';
    for (char c : word) {
      if (c != '"') text += c;
    }
    text += '"';
  }
  return text;
}

}  // namespace taldo::core
