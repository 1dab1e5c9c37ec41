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
#include <vector>

#include "runtime/core/critical_error.h"

namespace taldo::report::testing {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") +
        "/taldo-report-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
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
