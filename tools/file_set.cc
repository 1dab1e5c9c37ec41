#include "tools/file_set.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/cases_file.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_control.h"
#include "runtime/files/file_name.h"
#include "runtime/files/key_file.h"
#include "runtime/files/key_format.h"
#include "runtime/files/key_rebuild.h"
#include "runtime/files/memo.h"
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
// How long a tool that lost the race to create the set waits for the winner
// to finish it.
constexpr int kCreationWaitSeconds = 30;

int KeyCount() { return static_cast<int>(app::CasesDeclaration().keys.size()); }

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

struct BusyWait {
  std::string data_path;
  int seconds = 0;
  std::string command;
  bool waiting = false;
  uint64_t since = 0;
};

BusyWait& TheBusyWait() {
  static BusyWait wait;
  return wait;
}

void OnBusyWait() {
  BusyWait& wait = TheBusyWait();
  if (!wait.waiting) {
    wait.waiting = true;
    wait.since = platform::CurrentClock().Ticks();
  }
  if (SecondsSince(wait.since) >= wait.seconds) {
    std::string marks = BusyMarks(wait.data_path);
    if (marks.empty()) marks = "a busy mark";
    Complain(wait.command + ": " + wait.data_path + " is marked busy by " +
             "another program (" + marks + "); gave up after " +
             std::to_string(wait.seconds) +
             " second(s).  If no program is using the file set, "
             "\"taldofile build\" clears the mark (it needs the files to "
             "itself).");
    platform::ExitImmediately(kExitCannotOpen);
  }
  platform::CurrentClock().SleepMs(kPollMs);
}

// The size of a regular file, -1 when there is none.
int64_t FileSize(const std::string& path) {
  platform::DosFile file;
  if (!platform::DosOpen(path, kReadShared, &file).ok()) return -1;
  uint64_t size = 0;
  const bool known = platform::DosFileSize(file, &size).ok();
  platform::DosClose(&file);
  return known ? static_cast<int64_t>(size) : -1;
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
  BusyWait& wait = TheBusyWait();
  wait.data_path = data_path;
  wait.seconds = seconds;
  wait.command = std::string(command);
  wait.waiting = false;
  files::SetWaitHooks({nullptr, &OnBusyWait});
}

int CreateSetOnce(const std::string& data_path) {
  if (platform::DosFileExists(data_path)) return 0;
  platform::DosFile claim;
  const platform::DosError claimed = platform::DosCreateNew(data_path, &claim);
  if (!claimed.ok()) {
    // Another tool has just claimed the name: it makes the set.
    if (claimed.extended == platform::kDosExtendedFileExists) return 0;
    Complain("cannot create " + data_path + ": " + CodeText(claimed.code) +
             (platform::DosIsLink(data_path)
                  ? " (a symbolic link is in its place)"
                  : ""));
    return claimed.code;
  }
  platform::DosClose(&claim);
  // The name is ours; a loser may hold it open for a moment while it looks
  // at the empty file, so a sharing clash is waited out.
  const uint64_t since = platform::CurrentClock().Ticks();
  for (;;) {
    files::FileControlBlock fcb(&app::CasesDeclaration());
    const files::CreateResult created =
        files::CreateFileSet(&fcb, data_path, files::CreateKeyFile);
    if (created.code == 0) return 0;
    const bool clash = created.code == platform::kDosAccessDenied &&
                       platform::LastDosError().extended ==
                           platform::kDosExtendedSharingViolation;
    if (!clash || SecondsSince(since) >= kCreationWaitSeconds) {
      Complain("cannot create " +
               (created.name.empty() ? data_path : created.name) + ": " +
               CodeText(created.code) +
               (LinkInSet(data_path).empty()
                    ? ""
                    : " (" + LinkInSet(data_path) + " is a symbolic link)"));
      // A create that failed before writing leaves only the claim behind.
      if (!created.stop) platform::DosDelete(data_path);
      return created.code;
    }
    platform::CurrentClock().SleepMs(kPollMs);
  }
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

bool SetBeingMade(const std::string& data_path, int share_code) {
  if (!SetBeingMadeCode(share_code)) return false;
  if (share_code == platform::kDosAccessDenied) {
    return platform::LastDosError().extended ==
           platform::kDosExtendedSharingViolation;
  }
  if (FileSize(data_path) == 0) return true;
  return FileSize(files::MemoFileName(data_path)) <
         static_cast<int64_t>(files::kMemoHeaderSize);
}

}  // namespace taldo::tools
