/*
 * Checks that SplitCommandLine breaks a line into arguments at blanks, control bytes and commas
 * while keeping quoted runs whole, and that a line built by JoinArgv from argv splits back into
 * the intended words. It also checks that the argument count is not capped at kMaxArguments.
 */
#include "runtime/core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taldo::core {
namespace {

// One input line and the arguments its split must give.
struct SplitCase {
  std::string text;
  std::vector<std::string> args;
};

TEST(CommandLineTest, SplitsAtBlanksCommasAndQuotes) {
  // By this table, a comma ends an argument even when the argument is empty, so a leading or
  // doubled comma gives an empty string, but a single trailing comma adds none. A quote opens a
  // run only at the start of an argument, a closing quote ends the argument, and an unclosed run
  // ends with the text. Tab, 0x01 and 0x7F separate like blanks.
  const SplitCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"a", {"a"}},
      {"a b  c", {"a", "b", "c"}},
      {"a,b", {"a", "b"}},
      {"a , b", {"a", "b"}},
      {",a", {"", "a"}},
      {",,a", {"", "", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a"}},
      {", ,", {"", ""}},
      {"\"a b,c\" d", {"a b,c", "d"}},
      {"\"\"", {""}},
      {"\"open", {"open"}},
      {"x\"y", {"x\"y"}},
      {"\"a\"b", {"a", "b"}},
      {"a\tb\x01"
       "c",
       {"a", "b", "c"}},
      {"\"a\tb\"", {"a b"}},
      {"/V5,/BN", {"/V5", "/BN"}},
      {"a\x7f"
       "b",
       {"a", "b"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.args) << "text: [" << c.text << "]";
  }
}

TEST(CommandLineTest, ArgvWordWithBlanksStaysOneArgument) {
  struct JoinCase {
    std::vector<const char*> argv;
    std::vector<std::string> args;
  };
  const JoinCase cases[] = {
      {{"taldo"}, {}},
      {{"taldo", "/V5", "x"}, {"/V5", "x"}},
      {{"taldo", "a b"}, {"a b"}},
      {{"taldo", ""}, {""}},
      {{"taldo", "a,b"}, {"a", "b"}},
      {{"taldo", ",b"}, {"", "b"}},
      {{"taldo", "say \"hi\""}, {"say hi"}},
      {{"taldo", "a\tb"}, {"a b"}},
  };
  for (const JoinCase& c : cases) {
    // The program name in argv[0] never reaches the arguments, and quotes inside an argv entry are
    // dropped, so "say \"hi\"" comes back as one word, say hi.
    std::string text = JoinArgv(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(SplitCommandLine(text), c.args) << "joined: [" << text << "]";
  }
}

TEST(CommandLineTest, CountsEveryArgumentBeyondTheLimit) {
  std::string text;
  // Writes kMaxArguments + 1 words so the size of the split shows that arguments past the limit
  // are still counted.
  for (int i = 0; i < kMaxArguments + 1; ++i) text += "x ";
  EXPECT_EQ(SplitCommandLine(text).size(), size_t{kMaxArguments + 1});
}

}  // namespace
}  // namespace taldo::core
