// Runs a program of the project (taldofile) as a child process with files as
// its standard input, output and error, and collects them: what the tool
// tests share.
#ifndef TALDO_TESTS_SUPPORT_PROGRAM_RUN_H_
#define TALDO_TESTS_SUPPORT_PROGRAM_RUN_H_

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace taldo::test_support {

struct ToolResult {
  int exit_status = -1;  // -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const std::filesystem::path& path,
                      const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs `program` with `args`, `input` on standard input, and waits for it;
// the three streams go through files in `scratch`.  `in_child`, when given,
// runs in the child just before the program is started (to change what the
// program will find: limits, mounts).
inline ToolResult RunProgram(const std::filesystem::path& scratch,
                             const std::string& program,
                             std::vector<std::string> args,
                             const std::string& input = "",
                             const std::function<void()>& in_child = {}) {
  const std::filesystem::path in = scratch / "stdin", out = scratch / "stdout",
                              err = scratch / "stderr";
  WriteFile(in, input);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fds[3] = {open(in.c_str(), O_RDONLY),
                        open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                        open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
    for (int i = 0; i < 3; ++i) dup2(fds[i], i);
    if (in_child) in_child();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

}  // namespace taldo::test_support

#endif  // TALDO_TESTS_SUPPORT_PROGRAM_RUN_H_
