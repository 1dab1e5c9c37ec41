// What the journal tests share about the set they work on: a stop of a
// statement as the fatal handler reports it, a record's text field, the
// set's contents as the tests compare them, the bytes of its files, and the
// fixture that gives each test a folder of its own.
#ifndef TALDO_TESTS_FILES_JOURNAL_TEST_SET_H_
#define TALDO_TESTS_FILES_JOURNAL_TEST_SET_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/core/fatal.h"
#include "runtime/platform/clock.h"
#include "tests/files/cases_like.h"
#include "tests/support/temp_folder.h"

namespace taldo::files {

// A statement stopped: its code and the fatal report's statement line.
struct Stopped {
  int code;
  std::string line;
};

// A blank-padded text field without its trailing blanks.
inline std::string Text(const uint8_t* at, int length) {
  std::string s(reinterpret_cast<const char*>(at), static_cast<size_t>(length));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What a set holds, as the tests compare it: case number -> judge and memo.
using Contents = std::map<std::string, std::pair<std::string, std::string>>;

// The files of the set in the current folder but the journal, by name, as
// they are now.
inline std::map<std::string, std::string> SetFilesButJournal() {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name == "CASES.JNL" || name.rfind("CASES.", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    out[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// A test of a CASES-like set in a new folder of its own, which is the
// current folder while it runs, with the clock fixed at one instant and a
// statement's stop thrown as Stopped.  A derived SetUp calls this one first
// and returns when it failed (HasFatalFailure).
class CasesFolderTest : public ::testing::Test {
 protected:
  explicit CasesFolderTest(std::string_view folder_prefix)
      : folder_(folder_prefix), in_folder_(folder_.path()) {}

  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    ASSERT_TRUE(in_folder_.ok());
    clock_.SetNow({2026, 12, 13, 10, 30, 15, 50});
    platform::SetClock(&clock_);
    core::SetFatalHandler([](const core::FatalReport& report) {
      throw Stopped{report.code, report.statement_line};
    });
    core::SetFatalScreenHook([](std::string_view) {});
  }
  void TearDown() override {
    core::SetFatalHandler({});
    core::SetFatalScreenHook({});
    platform::SetClock(nullptr);
  }

  const FileDeclaration decl_ = CasesLike();
  test_support::TempFolder folder_;
  test_support::CurrentFolder in_folder_;
  platform::FakeClock clock_;
};

}  // namespace taldo::files

#endif  // TALDO_TESTS_FILES_JOURNAL_TEST_SET_H_
