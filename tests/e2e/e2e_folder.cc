/*
 * Runs the taldofile tool for end-to-end tests in a child process, feeding its standard input from
 * tool.in and taking its standard output from tool.out, both kept in the test's folder and removed
 * afterwards.
 */
#include "tests/e2e/e2e_folder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

namespace taldo::e2e {

namespace fs = std::filesystem;

fs::path MakeTestFolder(std::string_view prefix) {
  return test_support::MakeTempFolder(prefix);
}

int RunTaldofile(const fs::path& folder, std::vector<std::string> args,
                 const std::string& input, std::string* output) {
  const fs::path in = folder / "tool.in";
  const fs::path out = folder / "tool.out";
  std::ofstream(in, std::ios::binary) << input;
  args.insert(args.begin(), {"--dir", folder.string()});
  const pid_t pid = fork();
  if (pid == 0) {
    const int from = open(in.c_str(), O_RDONLY);
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_WRONLY);
    dup2(from, 0);
    dup2(to, 1);
    dup2(null, 2);
    std::string program = TALDOFILE_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Only reached if execv fails; _exit avoids running the copied parent's exit handlers, and 127
    // becomes the returned status.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) {
    std::ifstream f(out, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    *output = text.str();
  }
  fs::remove(in);
  fs::remove(out);
  // A child killed by a signal returns -1 rather than an exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace taldo::e2e
