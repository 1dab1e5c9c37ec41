// Temporary folders for tests: a fresh folder under $TMPDIR that is removed
// with everything in it when the test is done, and a scope that makes a
// folder the current one and goes back afterwards.
#ifndef TALDO_TESTS_SUPPORT_TEMP_FOLDER_H_
#define TALDO_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace taldo::test_support {

// Makes a new empty folder under $TMPDIR (/tmp when unset or empty) named
// `prefix` followed by a dot and six random characters, so that a folder
// left behind shows which test made it.  Returns its path, or an empty path
// when it cannot be made.  The caller removes it.
inline std::string MakeTempFolder(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                        "/" + std::string(prefix) + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// A folder made by MakeTempFolder that lives as long as this object: the
// destructor removes it and all it holds, ignoring errors (close files in
// it first).  When it could not be made, ok() is false and path() empty.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix)
      : path_(MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string File(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
};

// Makes `folder` the current folder while it lives and brings back the
// former one at the end.  ok() is false, and nothing changed, when the
// folder could not be entered (an empty path included).  Declare it after
// the TempFolder it enters, so that it leaves before the folder goes.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) {
    std::error_code error;
    former_ = std::filesystem::current_path(error);
    if (error || folder.empty()) return;
    std::filesystem::current_path(folder, error);
    entered_ = !error;
  }
  ~CurrentFolder() {
    std::error_code ignored;
    if (entered_) std::filesystem::current_path(former_, ignored);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

  bool ok() const { return entered_; }

 private:
  std::filesystem::path former_;
  bool entered_ = false;
};

}  // namespace taldo::test_support

#endif  // TALDO_TESTS_SUPPORT_TEMP_FOLDER_H_
