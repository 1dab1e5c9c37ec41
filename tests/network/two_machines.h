// Two machines sharing one folder: two mounts of a GlusterFS volume on this
// machine, each with a client process of its own, so that what a station on
// one mount writes reaches a station on the other only through the
// distributed file system, and killing one mount's client is a machine that
// dies.  The volume is brought up by tests/network/gluster_volume.sh ("run"),
// which tells where in TALDO_GLUSTER_STATE; without it every test skips.
#ifndef TALDO_TESTS_NETWORK_TWO_MACHINES_H_
#define TALDO_TESTS_NETWORK_TWO_MACHINES_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace taldo::network {

enum Machine { kA = 0, kB = 1 };

class TwoMachinesTest : public ::testing::Test {
 protected:
  // `volume`: "coherent" (the set-up stations need) or "cached" (the
  // file system's default caches).
  explicit TwoMachinesTest(std::string volume = "coherent")
      : volume_(std::move(volume)) {}
  void SetUp() override;
  void TearDown() override;

  // The test's folder as machine `m` sees it.
  const std::filesystem::path& dir(Machine m) const { return dir_[m]; }

  // Mounts the volume for machine `m` again (after Unmount or KillClient).
  bool Mount(Machine m);
  // Lets go of machine `m`'s mount (its client stopped, the mount point
  // detached).
  void Unmount(Machine m);
  // Kills machine `m`'s file system client without warning: the machine is
  // gone for the server (its locks are let go of, its unsent writes lost).
  void KillClient(Machine m);

  // Runs taldofile on machine `m`'s view of the folder; its exit status,
  // its standard output in `*output` when given.
  int Taldofile(Machine m, std::vector<std::string> args,
                const std::string& input, std::string* output = nullptr);
  // taldofile export through machine `m` (every column, record order).
  std::string Export(Machine m);
  // taldofile check through machine `m` finds nothing wrong.
  void ExpectCheckClean(Machine m);

 private:
  bool Script(const std::vector<std::string>& args, std::string* output);

  std::string volume_;
  std::string state_;
  std::string script_;
  std::filesystem::path mount_[2];
  std::filesystem::path dir_[2];
  bool mounted_[2] = {false, false};
};

}  // namespace taldo::network

#endif  // TALDO_TESTS_NETWORK_TWO_MACHINES_H_
