// A station that announces each update and acknowledges it once done
// (prog_acked_updates), killed with SIGKILL again and again, half the times
// from outside and half by its own processor-time timer: after each kill
// every acknowledged update is seen, the one in flight is seen done or not
// at all, and the set passes taldofile check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/acked_updates_model.h"
#include "tests/e2e/e2e_folder.h"
#include "tests/e2e/killed_station_support.h"

namespace taldo::e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Who looks at the set after each kill.
enum class Looker {
  kStationOpenAllAlong,  // this process, sharing the set from the start
  kNewProcess,           // taldofile check, then taldofile export
};

class KilledUpdates : public FolderTest {
 protected:
  KilledUpdates() : FolderTest("taldo-killed-updates") {}

  // prog_acked_updates killed again and again, half the times from here
  // after a random delay, half by itself after random processor time; after
  // each kill the looker must see every acknowledged update.
  void Run(Looker looker) {
    ASSERT_EQ(RunTaldofile(dir_, {"import"},
                           "case_no,caption,status,date\r\n"
                           "A0,CAPTION 0,OPN,2026-03-02\r\n"),
              0);
    std::map<uint32_t, std::string> model{{1, "A0"}};
    uint32_t next = 1;
    std::optional<OwnStation> station;
    if (looker == Looker::kStationOpenAllAlong) {
      station.emplace(dir_);
      ASSERT_TRUE(station->shared());
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int kills = std::max(1, Kills() / 2);
    KillTally tally;
    for (int kill = 0; kill < kills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      std::vector<std::string> args{std::to_string(next)};
      const bool by_itself = kill % 2 == 1;
      if (by_itself) {
        args.insert(args.end(), {"--kill-after-cpu",
                                 std::to_string(500 + random() % 3000)});
      }
      tally.Start(dir_);
      Child child(std::string(TALDO_TEST_PROGRAM_DIR) + "/prog_acked_updates",
                  args, dir_, "");
      ASSERT_TRUE(child.started());
      if (!by_itself) {
        // A few updates, then a kill somewhere in the next ones.
        const Clock::time_point start = Clock::now();
        std::string line;
        for (int oks = 1 + static_cast<int>(random() % 4); oks > 0;) {
          ASSERT_TRUE(child.ReadLine(&line)) << child.output();
          if (line.rfind("OK", 0) == 0) --oks;
        }
        const auto per_update = (Clock::now() - start) / 4;
        std::this_thread::sleep_for(
            std::chrono::microseconds(random() % (1 + per_update / 1us)));
        child.Kill();
      }
      const int status = child.Wait();
      ASSERT_NE(status, -1) << "the station did not end";
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "status " << status << ": " << child.output();
      tally.Add(dir_);
      Unacknowledged pending;
      ASSERT_TRUE(FollowUpdates(child.output(), &model, &pending, &next));

      std::vector<CaseRow> rows;
      if (looker == Looker::kStationOpenAllAlong) {
        ASSERT_TRUE(station->Read(&rows));
        if (kill % kCheckEvery == 0) ExpectCheckClean(dir_);
      } else {
        if (kill % kCheckEvery == 0) ExpectCheckClean(dir_);
        ASSERT_TRUE(ExportedRows(dir_, &rows));
      }
      std::map<uint32_t, std::string> seen;
      ASSERT_TRUE(ByRecord(rows, &seen));
      Settle(pending, seen, &model);
      ASSERT_EQ(seen, model);
      if (HasFailure()) return;
    }
    std::cout << "[ killed updates ] " << tally.Text() << "; " << next
              << " cases added\n";
    ExpectCheckClean(dir_);
  }
};

TEST_F(KilledUpdates, StationOpenAllAlongSeesEveryAcknowledgedUpdate) {
  Run(Looker::kStationOpenAllAlong);
}

// A kill between two writes in place leaves a set that a new station opens
// only by replaying the journal first; the check that comes before it
// judges the set as that replay will leave it.
TEST_F(KilledUpdates, NewStationSeesEveryAcknowledgedUpdate) {
  Run(Looker::kNewProcess);
}

}  // namespace
}  // namespace taldo::e2e
