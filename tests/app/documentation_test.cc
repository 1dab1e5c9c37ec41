// What the programs say of themselves (--help) and what their manual pages
// say must agree: every command taldofile lists has its entry in
// taldofile(1), and every environment variable a program reads is named in
// that program's --help and in the ENVIRONMENT section of its manual page.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "runtime/platform/environment_variables.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using taldo::platform::kEnvironmentVariables;
using taldo::test_support::ReadFile;
using taldo::test_support::RunProgram;

// The manual page's source with the escapes that hide plain words taken out:
// "\-" is "-", "\%" and "\&" are nothing.
std::string ManualPage(const std::string& name) {
  std::string text = ReadFile(fs::path(TALDO_SOURCE_DIR) / "man" / name);
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '-') {
        plain += '-';
        ++i;
        continue;
      }
      if (text[i + 1] == '%' || text[i + 1] == '&') {
        ++i;
        continue;
      }
    }
    plain += text[i];
  }
  return plain;
}

// The lines of `page` from the line ".SH TITLE" to the next ".SH".
std::string Section(const std::string& page, const std::string& title) {
  std::istringstream in(page);
  std::string line, section;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line == ".SH " + title || line == ".SH \"" + title + "\"";
      continue;
    }
    if (inside) section += line + "\n";
  }
  return section;
}

bool HasWord(const std::string& text, const std::string& word) {
  const std::regex whole("(^|[^A-Za-z0-9_-])" + word + "($|[^A-Za-z0-9_-])");
  return std::regex_search(text, whole);
}

std::string Help(const std::string& program) {
  taldo::test_support::TempFolder scratch("documentation_test");
  EXPECT_TRUE(scratch.ok());
  const auto result = RunProgram(scratch.path(), program, {"--help"});
  EXPECT_EQ(result.exit_status, 0) << program << " --help: " << result.err;
  return result.out;
}

TEST(DocumentationTest, EveryTaldofileCommandHasItsEntryInTheManualPage) {
  ASSERT_NE(std::string(TALDOFILE_BINARY), "") << "taldofile is not built";
  // The commands are the first words of the two-space indented lines after
  // "Commands:" up to the first empty line.
  std::istringstream help(Help(TALDOFILE_BINARY));
  std::string line;
  while (std::getline(help, line) && line != "Commands:") {
  }
  std::set<std::string> commands;
  while (std::getline(help, line) && !line.empty()) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex("  ([a-z][a-z-]*)( .*)?"))) {
      commands.insert(m[1]);
    }
  }
  ASSERT_GE(commands.size(), 8u) << "the help's command list was not found";

  // An entry is a tagged paragraph whose tag starts with the command.
  const std::string section = Section(ManualPage("taldofile.1"), "COMMANDS");
  std::set<std::string> entries;
  std::istringstream in(section);
  bool tag_next = false;
  while (std::getline(in, line)) {
    std::smatch m;
    if (tag_next &&
        std::regex_search(line, m, std::regex("^\\.BI? \"?([a-z][a-z-]*)"))) {
      entries.insert(m[1]);
    }
    tag_next = line == ".TP";
  }
  for (const std::string& command : commands) {
    EXPECT_TRUE(entries.count(command))
        << "taldofile --help lists \"" << command
        << "\", which has no entry in COMMANDS of taldofile(1)";
  }
}

TEST(DocumentationTest, EveryVariableAProgramReadsIsInItsHelpAndManualPage) {
  ASSERT_NE(std::string(TALDOFILE_BINARY), "") << "taldofile is not built";
  struct Program {
    const char* binary;
    const char* page;
    uint8_t bit;
  } const programs[] = {
      {TALDO_BINARY, "taldo.1", taldo::platform::kReadByTaldo},
      {TALDOFILE_BINARY, "taldofile.1", taldo::platform::kReadByTaldofile},
  };
  for (const Program& p : programs) {
    const std::string help = Help(p.binary);
    const std::string environment =
        Section(ManualPage(p.page), "ENVIRONMENT");
    ASSERT_FALSE(environment.empty()) << p.page << " has no ENVIRONMENT";
    for (const auto& v : kEnvironmentVariables) {
      if (!(v.read_by & p.bit)) continue;
      const std::string name(v.name);
      EXPECT_TRUE(HasWord(help, name))
          << p.binary << " --help does not name " << name;
      EXPECT_TRUE(HasWord(environment, name))
          << "ENVIRONMENT of " << p.page << " does not name " << name;
    }
  }
}

}  // namespace
