/*
 * The fixture behind the multi-machine tests mounts the same volume twice through a helper script,
 * one mount folder per machine, and runs the program inside each. SetUp skips unless the
 * environment names the state folder and script, then mounts both and makes a fresh folder named
 * after the test through A's mount, so dir_[kB] reaches the same folder through B's mount.
 * mounted_ follows each script result, and TearDown uses it to clean up and unmount.
 */
#include "tests/network/two_machines.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_folder.h"

namespace taldo::network {

namespace fs = std::filesystem;

namespace {

// Indexed by Machine: the suffix of each mount folder and the name shown in failure messages.
const char* const kMachineNames[] = {"a", "b"};

// Whether process `pid` still runs (a zombie left for its parent to reap
// does not).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The last ')' closes the command name even when the name holds one; the state letter sits two
  // past it, as in "42 (prog) Z", where index 9 is ')' and index 11 is 'Z'.
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() &&
         line[paren + 2] != 'Z';
}

}  // namespace

void TwoMachinesTest::SetUp() {
  const char* state = std::getenv("TALDO_GLUSTER_STATE");
  const char* script = std::getenv("TALDO_GLUSTER_SCRIPT");
  if (state == nullptr || script == nullptr) {
    GTEST_SKIP() << "no GlusterFS volume: run these tests through "
                    "tests/network/gluster_volume.sh run (ctest -L network)";
  }
  state_ = state;
  script_ = script;
  const std::string test =
      ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (Machine m : {kA, kB}) {
    mount_[m] = fs::path(state_) / "mnt" / (test + "-" + kMachineNames[m]);
    ASSERT_TRUE(Mount(m)) << "cannot mount the volume for machine "
                          << kMachineNames[m];
    dir_[m] = mount_[m] / test;
  }
  // Clears what an earlier run left, since create_directory returns false for a folder that
  // already exists.
  fs::remove_all(dir_[kA]);
  ASSERT_TRUE(fs::create_directory(dir_[kA]));
}

void TwoMachinesTest::TearDown() {
  for (Machine m : {kA, kB}) {
    if (!mounted_[m]) continue;
    std::error_code ignored;
    fs::remove_all(dir_[m], ignored);
    // Both mounts show the same folder, so it is removed once, through the first machine still
    // mounted.
    break;
  }
  for (Machine m : {kA, kB}) {
    if (!mount_[m].empty()) Unmount(m);
  }
}

bool TwoMachinesTest::Script(const std::vector<std::string>& args,
                             std::string* output) {
  int out[2];
  if (pipe(out) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> words{"/bin/bash", script_};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's copy of the write end must be closed, or the read loop never sees end of file.
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool TwoMachinesTest::Mount(Machine m) {
  // TearDown relies on this flag to pick a mount that can still remove the folder.
  mounted_[m] = Script({"mount", state_, volume_, mount_[m].string()}, nullptr);
  return mounted_[m];
}

void TwoMachinesTest::Unmount(Machine m) {
  Script({"unmount", state_, mount_[m].string()}, nullptr);
  mounted_[m] = false;
}

void TwoMachinesTest::KillClient(Machine m) {
  const fs::path pid_file = fs::path(state_) / "run" /
                            ("mount-" + mount_[m].filename().string() + ".pid");
  pid_t pid = 0;
  // With no pid file, pid stays 0 and the assertion below stops the test.
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0) << "no client pid in " << pid_file;
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // Gone once the kernel has let go of it.
  for (int i = 0; i < 1000 && Running(pid); ++i) usleep(10000);
}

int TwoMachinesTest::Taldofile(Machine m, std::vector<std::string> args,
                               const std::string& input, std::string* output) {
  return e2e::RunTaldofile(dir_[m], std::move(args), input, output);
}

std::string TwoMachinesTest::Export(Machine m) {
  std::string csv;
  EXPECT_EQ(Taldofile(m, {"export"}, "", &csv), 0)
      << "export through machine " << kMachineNames[m];
  return csv;
}

void TwoMachinesTest::ExpectCheckClean(Machine m) {
  std::string report;
  EXPECT_EQ(Taldofile(m, {"check"}, "", &report), 0)
      << "check through machine " << kMachineNames[m] << ":\n"
      << report;
}

}  // namespace taldo::network
