/*
 * Helpers for taldofile around the CASES file set: they derive the set's file names from the data
 * path and flag symbolic links among them, find the key file behind a SHARE error, read the
 * header's busy marks, and create a missing set once. BoundBusyWaits stores the path, time limit
 * and command in one process-wide BusyWait and installs OnBusyWait as the statements' wait hook,
 * which the statements then call on each poll of a busy mark. CreateSetOnce reads the same limit
 * when it waits for another creator. BoundBusyWaits must therefore run first; with the default
 * limit of 0 seconds, any wait gives up at once.
 */
#include "tools/file_set.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/cases_file.h"
#include "runtime/files/create_file_set.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_control.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_format.h"
#include "runtime/files/key_rebuild.h"
#include "runtime/files/memo.h"
#include "runtime/files/unfinished_set.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/process.h"
#include "runtime/platform/standard_streams.h"
#include "tools/commands.h"

namespace taldo::tools {

namespace {

constexpr uint8_t kReadShared =
    platform::kAccessRead | platform::kShareDenyNone;
// Pause between two looks at a busy header or a set being made.
constexpr int kPollMs = 20;

int KeyCount() { return static_cast<int>(app::CasesDeclaration().keys.size()); }

// The order is data, memo, key files 1 to KeyCount, listing, spill and journal, and LinksInSet
// reports links in this same order.
std::vector<std::string> SetNames(const std::string& data_path) {
  std::vector<std::string> names = {data_path, files::MemoFileName(data_path)};
  for (int i = 1; i <= KeyCount(); ++i) {
    names.push_back(files::KeyFileName(data_path, i));
  }
  names.push_back(files::ReplaceExtension(data_path, files::kListingExtension));
  names.push_back(files::ReplaceExtension(data_path, files::kSpillExtension));
  names.push_back(files::JournalFileName(data_path));
  return names;
}

// Seconds since `start_ticks` on the program's clock.
double SecondsSince(uint64_t start_ticks) {
  return static_cast<double>(platform::CurrentClock().Ticks() - start_ticks) /
         platform::kTicksPerSecond;
}

// One bounded wait. `seconds` is the limit; `waiting` and `since` record whether a wait has
// started and the tick at which it did.
struct BusyWait {
  std::string data_path;
  int seconds = 0;
  std::string command;
  bool waiting = false;
  uint64_t since = 0;
};

// A function-local static, so there is one wait record per process, made on first use.
BusyWait& TheBusyWait() {
  static BusyWait wait;
  return wait;
}

// The first call starts the clock and later calls measure from it. `waiting` is cleared only by
// BoundBusyWaits, so every wait of a run counts against the same start. Each call that stays under
// the limit sleeps kPollMs (20 ms), about fifty polls a second.
void OnBusyWait() {
  BusyWait& wait = TheBusyWait();
  if (!wait.waiting) {
    wait.waiting = true;
    wait.since = platform::CurrentClock().Ticks();
  }
  if (SecondsSince(wait.since) >= wait.seconds) {
    std::string marks = BusyMarks(wait.data_path);
    // The marks are read again from the header when giving up; they may have cleared or be
    // unreadable by then, hence the generic wording.
    if (marks.empty()) marks = "a busy mark";
    Complain(wait.command + ": " + wait.data_path + " is marked busy by " +
             "another program (" + marks + "); gave up after " +
             std::to_string(wait.seconds) +
             " second(s).  If no program is using the file set, "
             "\"taldofile build\" clears the mark (it needs the files to "
             "itself).");
    // The process ends here and never returns to the waiting statement.
    platform::ExitImmediately(kExitCannotOpen);
  }
  platform::CurrentClock().SleepMs(kPollMs);
}

}  // namespace

std::vector<std::string> LinksInSet(const std::string& data_path) {
  std::vector<std::string> links;
  for (const std::string& name : SetNames(data_path)) {
    if (platform::DosIsLink(name)) links.push_back(name);
  }
  return links;
}

std::string LinkInSet(const std::string& data_path) {
  const std::vector<std::string> links = LinksInSet(data_path);
  return links.empty() ? "" : links.front();
}

// Only the three rebuild codes are looked into. Each key file is opened on its own and closed
// again, and the first whose open gives the very same code is named.
std::string KeyFileToRebuild(const std::string& data_path, int code) {
  if (code != files::kKeyErrorMismatch && code != files::kKeyErrorInvalid &&
      code != files::kKeyErrorRebuild) {
    return "";
  }
  const files::FileDeclaration& decl = app::CasesDeclaration();
  for (int i = 0; i < KeyCount(); ++i) {
    const std::string path = files::KeyFileName(data_path, i + 1);
    files::KeyFile key;
    if (key.Open(path, kReadShared, decl.keys[i]) == code) return path;
    if (key.is_open()) key.Close();
  }
  return "";
}

// Reads the header without taking the header lock. A failed open, a short read or a failed decode
// all give "".
std::string BusyMarks(const std::string& data_path) {
  platform::DosFile file;
  if (!platform::DosOpen(data_path, kReadShared, &file).ok()) return "";
  uint8_t bytes[files::kFileHeaderSize];
  size_t got = 0;
  files::FileHeader header;
  const bool read =
      platform::DosRead(file, 0, bytes, sizeof bytes, &got).ok() &&
      got == sizeof bytes &&
      files::DecodeFileHeader(bytes, sizeof bytes, &header) == 0;
  platform::DosClose(&file);
  if (!read) return "";
  std::string marks;
  if (header.attributes & files::kAttrBusy) marks = "the busy bit";
  if (header.busy_mark != 0) {
    char mark[32];
    std::snprintf(mark, sizeof mark, "busy mark 0x%08X", header.busy_mark);
    marks += (marks.empty() ? "" : " and ") + std::string(mark);
  }
  return marks;
}

void BoundBusyWaits(const std::string& data_path, int seconds,
                    std::string_view command) {
  // Clearing `waiting` makes the next wait start its clock afresh under the new limit.
  BusyWait& wait = TheBusyWait();
  wait.data_path = data_path;
  wait.seconds = seconds;
  wait.command = std::string(command);
  wait.waiting = false;
  files::SetWaitHooks({nullptr, &OnBusyWait});
}

int CreateSetOnce(const std::string& data_path) {
  const files::FileDeclaration& decl = app::CasesDeclaration();
  // An existing set that is not unfinished is left alone and counts as success.
  if (platform::DosFileExists(data_path) &&
      !files::IsUnfinishedSet(decl, data_path)) {
    return 0;
  }
  // Another tool or station making the set holds the creation claim; it is
  // waited for as long as a busy mark would be (--wait).
  BusyWait& wait = TheBusyWait();
  const uint64_t since = platform::CurrentClock().Ticks();
  files::CreateOptions options;
  options.existing = files::ExistingSet::kKeep;
  // `wait` is captured by reference, so the limit is read at each poll. The clock for this wait
  // starts when CreateSetOnce begins, not at the first poll.
  options.keep_waiting = [&wait, since] {
    return SecondsSince(since) < wait.seconds;
  };
  files::FileControlBlock fcb(&decl);
  const files::CreateResult created =
      files::CreateFileSet(&fcb, data_path, files::CreateKeyFile, options);
  if (created.code == 0) return 0;
  // A lock violation means the other creator's claim lasted longer than the limit.
  if (created.code == platform::kDosExtendedLockViolation) {
    Complain(wait.command + ": another program is making the file set " +
             data_path + "; gave up after " + std::to_string(wait.seconds) +
             " second(s)");
    return created.code;
  }
  // A key or memo file that could not be made is 45 whatever the reason;
  // the system's last error tells a full disk.
  std::string why = FailureText(created.code);
  // Only this create error is refined, and only when the system's last error reads as a full disk.
  if (created.code == files::kErrorInCreate &&
      DosErrorText(platform::LastDosError()) == "disk full") {
    why = "disk full";
  }
  // The file that failed is named when known, otherwise the data path; a symbolic link in the set
  // is named as well.
  Complain("cannot create " +
           (created.name.empty() ? data_path : created.name) + ": " + why +
           (LinkInSet(data_path).empty()
                ? ""
                : " (" + LinkInSet(data_path) + " is a symbolic link)"));
  return created.code;
}

bool SetBeingMadeCode(int share_code) {
  return share_code == platform::kDosAccessDenied ||
         share_code == files::kOpenedReadOnly ||
         share_code == files::kInvalidDataFile ||
         share_code == files::kKeyErrorInvalid ||
         share_code == files::kKeyErrorRebuild ||
         share_code == files::kInvalidMemoFile ||
         share_code == files::kMemoFileNotFound;
}

// Reads LastDosError, so it must be called before any other DOS call can replace the error left by
// the failed SHARE. Only an access-denied result whose extended error is a sharing violation
// counts.
bool SetBeingMade(const std::string&, int share_code) {
  // A set appears whole (files/create_file_set.h); what can still be seen of
  // its making is a maker that holds the data file to itself for a moment.
  return share_code == platform::kDosAccessDenied &&
         platform::LastDosError().extended ==
             platform::kDosExtendedSharingViolation;
}

}  // namespace taldo::tools
