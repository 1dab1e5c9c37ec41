// The folder an end-to-end test works in, and the shell tool run on it.
#ifndef TALDO_TESTS_E2E_E2E_FOLDER_H_
#define TALDO_TESTS_E2E_E2E_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_folder.h"

namespace taldo::e2e {

// Makes a new empty folder under $TMPDIR (or /tmp) whose name starts with
// `prefix`; an empty path when it cannot be made.
std::filesystem::path MakeTestFolder(std::string_view prefix);

// A test that works in a folder of its own (dir_), made before the test and
// removed with everything in it after the fixture's other members are gone
// (so after any program the test started has been stopped).
class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(std::string_view prefix)
      : folder_(prefix), dir_(folder_.path()) {}
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  test_support::TempFolder folder_;
  const std::filesystem::path dir_;
};

// Runs `taldofile --dir folder args...` with `input` on its standard input
// and waits for it; its exit status (-1 when it did not exit normally).  Its
// standard output goes to `*output` when given; standard error is dropped.
int RunTaldofile(const std::filesystem::path& folder,
                 std::vector<std::string> args, const std::string& input,
                 std::string* output = nullptr);

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_E2E_FOLDER_H_
