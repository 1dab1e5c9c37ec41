// The folder an end-to-end test works in, and the shell tool run on it.
#ifndef TALDO_TESTS_E2E_E2E_FOLDER_H_
#define TALDO_TESTS_E2E_E2E_FOLDER_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace taldo::e2e {

// Makes a new empty folder under $TMPDIR (or /tmp) whose name starts with
// `prefix`; an empty path when it cannot be made.
std::filesystem::path MakeTestFolder(std::string_view prefix);

// Runs `taldofile --dir folder args...` with `input` on its standard input
// and waits for it; its exit status (-1 when it did not exit normally).  Its
// standard output goes to `*output` when given; standard error is dropped.
int RunTaldofile(const std::filesystem::path& folder,
                 std::vector<std::string> args, const std::string& input,
                 std::string* output = nullptr);

}  // namespace taldo::e2e

#endif  // TALDO_TESTS_E2E_E2E_FOLDER_H_
