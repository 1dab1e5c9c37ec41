// The control for the multi-machine tests: on mounts with the distributed
// file system's default caches, a station on one machine does not see what
// a station on the other wrote and committed.  If this test passes, the
// other tests would catch a shared folder that is not coherent.
#include <iostream>
#include <string>

#include "tests/e2e/killed_station_support.h"
#include "tests/network/two_machines.h"

namespace taldo::network {
namespace {

constexpr int kRounds = 20;

class CachedMountsTest : public TwoMachinesTest {
 protected:
  CachedMountsTest() : TwoMachinesTest("cached") {}
};

TEST_F(CachedMountsTest, CommittedUpdatesAreNotAlwaysSeenFromTheOtherMachine) {
  int stale = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const std::string row = "case_no,caption,status,date\r\nR" +
                            std::to_string(round) + ",Round,OPN,2026-03-02\r\n";
    ASSERT_EQ(Taldofile(kA, {"import"}, row), 0);
    std::string csv;
    const int status = Taldofile(kB, {"export"}, "", &csv);
    if (status != 0 || e2e::CsvRows(csv).size() != static_cast<size_t>(round)) {
      ++stale;
    }
  }
  std::cout << "[ cached mounts ] " << stale << " of " << kRounds
            << " exports on machine B missed machine A's last import\n";
  EXPECT_GT(stale, 0) << "the default caches looked coherent: the control "
                         "shows nothing";
}

}  // namespace
}  // namespace taldo::network
