// What one durable update costs in a given folder, typically a folder that
// several machines share over a network file system, with the set's journal
// and without it.
//
//   bench_shared_folder_bench --dir FOLDER [--cases N] [--ops K]
//                             [--label TEXT] [--steady]
//
// Twice, each time in a new sub-folder of FOLDER: a CASES set of N generated
// cases (default 2000) is loaded with the record primitives and its keys are
// made by BUILD (neither is timed); the set is SHAREd and K ADDs (default
// 200) are timed, each statement alone with the data syncs it issued, then K
// PUTs of a non-key field (the judge) of cases picked at random.  The first
// time the updates go through the journal: one sync of the journal per
// update, and now and then a checkpoint, whose cost counts in the figures of
// the update that ran it.  The second time the file system refuses the
// journal with access denied, as a folder does that does not let a station
// make one, so every update syncs each file it wrote.  One table compares the
// two; the sub-folders are removed at the end.
//
// The two folders run one after the other, not by turns: with the journal an
// update leaves its in-place writes unsynced, and a sync in the other folder
// on the same disk may carry them out with its own, which would charge the
// journal's deferred writes to the updates without it.
//
// A new set's journal grows with every entry until its first checkpoint;
// from then on it keeps its size, and an entry's sync finds the file's
// blocks and size as they were.  With --steady, untimed ADDs run first until
// the journal has checkpointed once (and as many in the other folder), so
// that the timed updates meet the journal as a set in daily use has it.
// The CLOSE at the end checkpoints the journal: its cost, and the share of
// it that falls to each ADD and PUT, are printed below the table.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "app/cases_file.h"
#include "bench/durable_updates.h"
#include "bench/generated_cases.h"
#include "runtime/files/file_name.h"
#include "runtime/files/statements.h"
#include "runtime/platform/forwarding_file_system.h"
#include "runtime/platform/sync_counter.h"

namespace {

namespace fs = std::filesystem;
namespace bench = taldo::bench;
namespace files = taldo::files;
namespace platform = taldo::platform;
namespace app = taldo::app;
using platform::DosError;

constexpr uint32_t kSeed = 20261214;

// A file system on which no file of the journal's name can be made or
// opened: each such call is refused with access denied.  Every other call
// goes to the file system in use when it was made.
class NoJournalFileSystem : public platform::ForwardingFileSystem {
 public:
  explicit NoJournalFileSystem(std::string journal_name)
      : ForwardingFileSystem(&platform::CurrentFileSystem()),
        journal_name_(std::move(journal_name)) {}

  DosError Open(const std::string& path, uint8_t mode,
                platform::DosFile* out) override {
    if (IsJournal(path)) return Refused();
    return base().Open(path, mode, out);
  }
  DosError Create(const std::string& path, platform::DosFile* out) override {
    if (IsJournal(path)) return Refused();
    return base().Create(path, out);
  }
  DosError CreateNew(const std::string& path, platform::DosFile* out) override {
    if (IsJournal(path)) return Refused();
    return base().CreateNew(path, out);
  }

 private:
  bool IsJournal(const std::string& path) const {
    return fs::path(path).filename() == journal_name_;
  }
  static DosError Refused() { return DosError::Of(platform::kDosAccessDenied); }

  std::string journal_name_;
};

// The figures of one sub-folder.
struct Run {
  bench::UpdateKind add;
  bench::UpdateKind put;
  bool journal_made = false;  // the journal file was there after CLOSE
  int warm_adds = 0;          // untimed ADDs before the timed ones
  double close_us = 0;        // the CLOSE that ends the run
  uint64_t close_syncs = 0;
  std::string error;  // why the run stopped; empty when it did not
};

// Untimed ADDs: `count` of them, or when `count` is negative as many as
// it takes the journal at `journal_path` to checkpoint once.  How many ran.
int WarmUp(files::RecordFile& cases, const std::string& journal_path,
           bench::Generator* gen, int count) {
  int added = 0;
  for (uint32_t end = 0; count < 0 ? added < 100000 : added < count;) {
    bench::FillRecord(gen->Next(), cases.record(), &cases.memo());
    if (files::Add(cases) != 0) break;
    ++added;
    const uint32_t before = end;
    end = bench::JournalEnd(journal_path);
    if (count < 0 && end < before) break;
  }
  return added;
}

// In a new folder `sub`: the set, `warm_adds` untimed ADDs (see WarmUp),
// then the timed ADDs and PUTs.  Without `journal` the refusing file system
// is installed for the whole run, load and BUILD included, so that no
// journal is ever made there.
Run RunIn(const std::string& sub, bool journal, int n, int ops, int warm_adds) {
  Run run;
  std::error_code error;
  fs::create_directories(sub, error);
  if (!error) fs::current_path(sub, error);
  std::string path;
  if (error || files::BuildFileName(app::CasesDeclaration().name, &path) != 0) {
    run.error = "cannot work in " + sub;
    return run;
  }
  const std::string journal_path = files::JournalFileName(path);
  NoJournalFileSystem refusing(fs::path(journal_path).filename().string());
  std::optional<platform::ScopedFileSystem> installed;
  if (!journal) installed.emplace(&refusing);
  bench::Generator gen(kSeed);
  files::RecordFile cases(&app::CasesDeclaration());
  if (!bench::BulkLoad(path, n, &gen)) {
    run.error = "the load failed";
  } else if (files::Build(cases) != 0) {
    run.error = "BUILD failed";
  }
  files::Close(cases);
  if (run.error.empty() && files::Share(cases) != 0) run.error = "SHARE failed";
  if (!run.error.empty()) return run;

  if (warm_adds != 0) {
    run.warm_adds = WarmUp(cases, journal_path, &gen, warm_adds);
  }
  run.add.name = "ADD";
  for (int i = 0; i < ops; ++i) {
    bench::FillRecord(gen.Next(), cases.record(), &cases.memo());
    bench::TimeUpdate(journal_path, &run.add,
                      [&] { return files::Add(cases); });
  }
  run.put.name = "PUT";
  std::mt19937 rng(kSeed + 1);
  for (int i = 0; i < ops; ++i) {
    files::Get(cases, 1 + rng() % static_cast<uint32_t>(n));
    bench::PutText(cases.record(), app::kJudgeOffset, app::kJudgeLength,
                   "J " + std::to_string(i));
    bench::TimeUpdate(journal_path, &run.put,
                      [&] { return files::Put(cases); });
  }
  const uint64_t syncs = platform::SyncCount();
  const auto start = std::chrono::steady_clock::now();
  files::Close(cases);
  run.close_us = std::chrono::duration<double, std::micro>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  run.close_syncs = platform::SyncCount() - syncs;
  run.journal_made = fs::exists(journal_path, error);
  return run;
}

// One row of the table; `with` is the same kind's row with the journal, or
// null for that row itself.
void Row(const char* what, const bench::UpdateKind& kind,
         const bench::UpdateKind* with) {
  const double count = static_cast<double>(kind.all_us.size());
  char ratio[16] = "";
  if (with != nullptr && with->all_us.Mean() > 0) {
    std::snprintf(ratio, sizeof ratio, "%.2f",
                  kind.all_us.Mean() / with->all_us.Mean());
  }
  std::printf("%-48s %8.2f %8.2f %8.2f %8.2f %8s%s\n", what,
              kind.all_us.Mean() / 1000, kind.all_us.Median() / 1000,
              kind.all_us.Percentile(0.9) / 1000,
              count > 0 ? static_cast<double>(kind.syncs) / count : 0.0, ratio,
              kind.failed == 0 ? "" : "  SOME FAILED");
}

int Usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s --dir FOLDER [--cases N] [--ops K] [--label TEXT] "
               "[--steady]\n",
               self);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, label;
  int n = 2000;
  int ops = 200;
  bool steady = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--steady") {
      steady = true;
    } else if (i + 1 >= argc) {
      return Usage(argv[0]);
    } else if (a == "--dir") {
      dir = argv[++i];
    } else if (a == "--cases") {
      n = std::atoi(argv[++i]);
    } else if (a == "--ops") {
      ops = std::atoi(argv[++i]);
    } else if (a == "--label") {
      label = argv[++i];
    } else {
      return Usage(argv[0]);
    }
  }
  std::error_code error;
  if (dir.empty() || n < 1 || ops < 1) return Usage(argv[0]);
  if (!fs::is_directory(dir, error)) {
    std::fprintf(stderr, "%s: %s is not a folder\n", argv[0], dir.c_str());
    return 66;
  }
  dir = fs::absolute(dir, error).string();
  // Sub-folders of a name no other run has, so that two runs in one shared
  // folder keep apart.
  const std::string stem = dir + "/shared_folder_bench." +
                           std::to_string(std::random_device{}() % 1000000);
  const std::string with_sub = stem + ".journal";
  const std::string without_sub = stem + ".no_journal";

  std::fprintf(stderr, "with the journal...\n");
  const Run with = RunIn(with_sub, true, n, ops, steady ? -1 : 0);
  std::fprintf(stderr, "without the journal...\n");
  const Run without = with.error.empty()
                          ? RunIn(without_sub, false, n, ops, with.warm_adds)
                          : Run{};
  fs::current_path(dir, error);
  fs::remove_all(with_sub, error);
  fs::remove_all(without_sub, error);
  for (const Run* run : {&with, &without}) {
    if (!run->error.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[0], run->error.c_str());
      return 1;
    }
  }

  std::printf(
      "\ndurable updates%s%s: %d cases, %d of each update, each "
      "statement its own commit\n",
      label.empty() ? "" : " on ", label.c_str(), n, ops);
  std::printf("%-48s %8s %8s %8s %8s %8s\n", "", "mean", "median", "p90",
              "syncs", "without");
  std::printf("%-48s %8s %8s %8s %8s %8s\n", "", "ms", "ms", "ms", "/update",
              "/ with");
  Row("ADD with journal", with.add, nullptr);
  Row("ADD without journal (each file synced)", without.add, &with.add);
  Row("PUT non-key with journal", with.put, nullptr);
  Row("PUT non-key without journal (each file synced)", without.put, &with.put);
  std::printf(
      "with the journal, %zu ADDs and %zu PUTs ran a checkpoint "
      "(counted in their figures)\n",
      with.add.checkpoints.size(), with.put.checkpoints.size());
  if (with.warm_adds > 0) {
    std::printf(
        "before the timed updates, %d untimed ADDs in each folder "
        "(the journal's first checkpoint)\n",
        with.warm_adds);
  }
  std::printf("CLOSE with the journal (its checkpoint): %.2f ms, %llu syncs\n",
              with.close_us / 1000,
              static_cast<unsigned long long>(with.close_syncs));
  for (const bench::UpdateKind* kind : {&with.add, &with.put}) {
    const double per = kind->UpdatesPerCheckpoint();
    if (per <= 0) continue;
    std::printf(
        "  %s: %.0f journal bytes each, a checkpoint every %.0f of "
        "them alone: %.3f ms and %.3f syncs each\n",
        kind->name.c_str(), kind->entry_bytes.Mean(), per,
        with.close_us / 1000 / per,
        static_cast<double>(with.close_syncs) / per);
  }
  if (!with.journal_made || without.journal_made) {
    std::printf("NOTE: the journal was %s with the journal and %s without\n",
                with.journal_made ? "made" : "NOT made",
                without.journal_made ? "MADE" : "not made");
  }
  return 0;
}
