// The durable-update figures of the file benchmark.  The updates run in
// rounds: one single-fdatasync floor sample, one ADD, one PUT of a key field,
// one PUT of a non-key field, one DELETE; so every kind, and the floor, meet
// the same disk whatever else the machine does meanwhile.  Each update is
// timed on its own, with the data syncs it issued (platform::SyncCount) and
// the bytes its entry took in the set's journal (read from the journal's
// state block after the statement, outside the timing).  An update after
// which the journal is empty again and which synced more than once ran the
// checkpoint; the others are plain updates.  From these:
//
//   - the checkpoint's cost: the time of an update that ran one less the
//     mean time of plain updates of its kind, and the syncs it added;
//   - how often it runs: the journal checkpoints once its entries pass
//     kJournalCheckpointBytes, so updates of one kind alone fill it every
//     floor(kJournalCheckpointBytes / entry bytes) + 1 updates;
//   - the steady cost of an update: a plain update plus its share of a
//     checkpoint, in microseconds and in syncs.
//
// Times are compared with the floor samples of the same rounds and with the
// durable inserts of sqlite3 timed between the rounds.
#ifndef TALDO_BENCH_DURABLE_UPDATES_H_
#define TALDO_BENCH_DURABLE_UPDATES_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "runtime/files/journal.h"
#include "runtime/files/journal_format.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/sync_counter.h"

namespace taldo::bench {

// Order statistics of a list of figures.
class Samples {
 public:
  void Add(double value) { values_.push_back(value); }
  void Append(const Samples& other) {
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
  }
  size_t size() const { return values_.size(); }
  double Mean() const {
    if (values_.empty()) return 0;
    return std::accumulate(values_.begin(), values_.end(), 0.0) /
           static_cast<double>(values_.size());
  }
  // The value below which a fraction `p` of the figures lie (nearest rank).
  double Percentile(double p) const {
    if (values_.empty()) return 0;
    std::vector<double> sorted = values_;
    std::sort(sorted.begin(), sorted.end());
    const size_t at =
        static_cast<size_t>(p * static_cast<double>(sorted.size()));
    return sorted[std::min(at, sorted.size() - 1)];
  }
  double Median() const { return Percentile(0.5); }

 private:
  std::vector<double> values_;
};

// Where the next entry of the journal at `path` goes (the state's `end`),
// 0 when the state cannot be read.
inline uint32_t JournalEnd(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t bytes[files::kJournalStateSize];
  in.seekg(static_cast<std::streamoff>(files::kJournalStateOffset));
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return 0;
  files::JournalState state;
  return files::DecodeJournalState(bytes, &state) ? state.end : 0;
}

// One 512-byte overwrite followed by fdatasync, timed: the least a durable
// update can cost on this disk.  The file is written whole and synced first,
// so every timed sync finds its blocks allocated and its size known.
class FloorProbe {
 public:
  explicit FloorProbe(std::string path) : path_(std::move(path)) {
    if (!platform::DosCreate(path_, &file_).ok()) return;
    for (int i = 0; i < 8; ++i) {
      platform::DosWrite(file_, i * 512, block_, sizeof block_);
    }
    platform::DosCommit(file_);
  }
  ~FloorProbe() {
    if (!file_.is_open()) return;
    platform::DosClose(&file_);
    platform::DosDelete(path_);
  }
  FloorProbe(const FloorProbe&) = delete;
  FloorProbe& operator=(const FloorProbe&) = delete;

  void Sample(Samples* us) {
    if (!file_.is_open()) return;
    block_[0] = static_cast<uint8_t>(++count_);
    const auto start = std::chrono::steady_clock::now();
    platform::DosWrite(file_, (count_ % 8) * 512, block_, sizeof block_);
    platform::DosCommit(file_);
    us->Add(std::chrono::duration<double, std::micro>(
                std::chrono::steady_clock::now() - start)
                .count());
  }

 private:
  std::string path_;
  platform::DosFile file_;
  uint8_t block_[512] = {};
  uint32_t count_ = 0;
};

// The figures of one kind of update.
struct UpdateKind {
  std::string name;
  Samples all_us;    // every update
  Samples plain_us;  // updates that ran no checkpoint
  Samples plain_syncs;
  Samples entry_bytes;  // journal bytes of a plain update
  std::vector<std::pair<double, double>> checkpoints;  // (us, syncs)
  uint64_t syncs = 0;  // all the syncs of this kind
  int failed = 0;

  // Updates between two checkpoints when only this kind runs.
  double UpdatesPerCheckpoint() const {
    const double bytes = entry_bytes.Mean();
    if (bytes <= 0) return 0;
    return static_cast<double>(
               static_cast<uint64_t>(files::kJournalCheckpointBytes / bytes)) +
           1;
  }
};

// What a checkpoint added to the update that ran it, over every kind.
struct CheckpointCost {
  Samples us;
  Samples syncs;
};

inline CheckpointCost CheckpointCostOf(const std::vector<UpdateKind>& kinds) {
  CheckpointCost cost;
  for (const UpdateKind& k : kinds) {
    for (const auto& [us, syncs] : k.checkpoints) {
      cost.us.Add(us - k.plain_us.Mean());
      cost.syncs.Add(syncs - k.plain_syncs.Mean());
    }
  }
  return cost;
}

// Times `update` (one statement, returning 0 or an error code) and files
// the figures under `kind`.  `journal` is the path of the set's journal.
template <typename Update>
void TimeUpdate(const std::string& journal, UpdateKind* kind, Update update) {
  using Clock = std::chrono::steady_clock;
  const uint32_t end_before = JournalEnd(journal);
  const uint64_t syncs_before = platform::SyncCount();
  const auto start = Clock::now();
  if (update() != 0) ++kind->failed;
  const double us =
      std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  const uint64_t syncs = platform::SyncCount() - syncs_before;
  const uint32_t end_after = JournalEnd(journal);
  kind->syncs += syncs;
  kind->all_us.Add(us);
  if (end_after == files::kJournalFirstEntry && syncs > 1) {
    kind->checkpoints.emplace_back(us, static_cast<double>(syncs));
  } else {
    kind->plain_us.Add(us);
    kind->plain_syncs.Add(static_cast<double>(syncs));
    if (end_after > end_before) kind->entry_bytes.Add(end_after - end_before);
  }
}

// Prints the tables of `kinds` against the floor samples `floor_us` and the
// durable inserts of sqlite3 `sqlite_us` (empty when it did not run).
inline void PrintDurableUpdates(const std::vector<UpdateKind>& kinds,
                                const Samples& floor_us,
                                const Samples& sqlite_us) {
  const CheckpointCost cost = CheckpointCostOf(kinds);
  const double floor = floor_us.Mean();
  const double sqlite_rate = sqlite_us.size() > 0 ? 1e6 / sqlite_us.Mean() : 0;
  std::printf(
      "\ndurable updates, each statement its own commit; steady = mean plain "
      "update + its share of a checkpoint when only this kind runs\n");
  std::printf("%-18s %8s %8s %8s %8s %8s %8s %8s %7s\n", "", "median", "p90",
              "mean", "steady", "x floor", "syncs", "rate", "x sqlite");
  std::printf("%-18s %8s %8s %8s %8s %8s %8s %8s %7s\n", "", "us", "us", "us",
              "us", "mean", "/update", "/s", "rate");
  std::printf("%-18s %8.0f %8.0f %8.0f %8s %8.2f %8s %8.0f\n",
              "fdatasync floor", floor_us.Median(), floor_us.Percentile(0.9),
              floor, "", 1.0, "1", 1e6 / floor);
  for (const UpdateKind& k : kinds) {
    const double per = k.UpdatesPerCheckpoint();
    const double share = per > 0 ? 1 / per : 0;
    const double steady = k.plain_us.Mean() + cost.us.Mean() * share;
    const double syncs = k.plain_syncs.Mean() + cost.syncs.Mean() * share;
    char versus[16] = "-";
    if (sqlite_rate > 0) {
      std::snprintf(versus, sizeof versus, "%.2f", 1e6 / steady / sqlite_rate);
    }
    std::printf("%-18s %8.0f %8.0f %8.0f %8.0f %8.2f %8.3f %8.0f %7s%s\n",
                k.name.c_str(), k.plain_us.Median(), k.plain_us.Percentile(0.9),
                k.plain_us.Mean(), steady, steady / floor, syncs, 1e6 / steady,
                versus, k.failed == 0 ? "" : "  SOME FAILED");
  }
  if (sqlite_rate > 0) {
    std::printf("%-18s %8.0f %8.0f %8.0f %8s %8.2f %8s %8.0f %7.2f\n",
                "sqlite3 INSERT", sqlite_us.Median(), sqlite_us.Percentile(0.9),
                sqlite_us.Mean(), "", sqlite_us.Mean() / floor, "", sqlite_rate,
                1.0);
  }
  std::printf(
      "\ncheckpoint (past %u journal bytes, and at CLOSE): %zu seen, "
      "%.0f us each (median %.0f), %.1f syncs each\n",
      files::kJournalCheckpointBytes, cost.us.size(), cost.us.Mean(),
      cost.us.Median(), cost.syncs.Mean());
  std::printf("%-18s %8s %10s %10s %10s %10s\n", "", "entry", "updates",
              "its share", "its share", "ran");
  std::printf("%-18s %8s %10s %10s %10s %10s\n", "", "bytes", "/ckpt", "us",
              "syncs", "ckpts");
  for (const UpdateKind& k : kinds) {
    const double per = k.UpdatesPerCheckpoint();
    const double share = per > 0 ? 1 / per : 0;
    std::printf("%-18s %8.0f %10.0f %10.1f %10.3f %4zu/%-5zu\n", k.name.c_str(),
                k.entry_bytes.Mean(), per, cost.us.Mean() * share,
                cost.syncs.Mean() * share, k.checkpoints.size(),
                k.all_us.size());
  }
}

}  // namespace taldo::bench

#endif  // TALDO_BENCH_DURABLE_UPDATES_H_
