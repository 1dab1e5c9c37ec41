// Helpers shared by the report tests: a temporary folder, whole-file reads
// and writes, and a critical-error handler that answers from a script.
#ifndef TALDO_TESTS_REPORT_REPORT_TEST_UTIL_H_
#define TALDO_TESTS_REPORT_REPORT_TEST_UTIL_H_

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/critical_error.h"
#include "tests/support/temp_folder.h"

namespace taldo::report::testing {

// A temporary folder for a report test, removed with its files at the end;
// `prefix` starts its name.
class TempDir : public test_support::TempFolder {
 public:
  explicit TempDir(std::string_view prefix = "taldo-report")
      : TempFolder(prefix) {}
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Answers critical errors from a list; Fail when the list is used up.
class ScriptedHandler : public core::CriticalErrorHandler {
 public:
  explicit ScriptedHandler(std::deque<core::CriticalAction> answers)
      : answers_(std::move(answers)) {}
  core::CriticalAction Decide(const core::CriticalError& error) override {
    asked_.push_back(error);
    if (answers_.empty()) return core::CriticalAction::kFail;
    core::CriticalAction answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  const std::vector<core::CriticalError>& asked() const { return asked_; }

 private:
  std::deque<core::CriticalAction> answers_;
  std::vector<core::CriticalError> asked_;
};

}  // namespace taldo::report::testing

#endif  // TALDO_TESTS_REPORT_REPORT_TEST_UTIL_H_
