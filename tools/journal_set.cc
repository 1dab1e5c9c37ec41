/*
 * Opens the CASES data file shared, holds its header lock for as long as a LockedSet lives, and
 * under that lock replays and checkpoints the set's journal. Open must return 0 before
 * RecoverAndCheckpoint is called, since that method uses the data file handle and path that Open
 * stores in fcb_. The destructor undoes Open in reverse order: it releases the header lock, then
 * closes the data file.
 */
#include "tools/journal_set.h"

#include <memory>

#include "app/cases_file.h"
#include "runtime/files/data_file.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal.h"
#include "runtime/platform/dos_file.h"
#include "tools/commands.h"

namespace taldo::tools {

std::vector<std::string> JournalSetPaths(const std::string& data_path) {
  return files::JournalSetPaths(app::CasesDeclaration(), data_path);
}

LockedSet::LockedSet() : fcb_(&app::CasesDeclaration()) {}

LockedSet::~LockedSet() {
  // A LockedSet whose Open failed at DosOpen, or was never called, has no open data file and
  // nothing to release.
  if (!fcb_.data.is_open()) return;
  files::ReleaseHeaderLock(&fcb_);
  platform::DosClose(&fcb_.data);
}

int LockedSet::Open(const std::string& data_path, const std::string& command) {
  const platform::DosError error =
      platform::DosOpen(data_path, platform::kModeShared, &fcb_.data);
  if (!error.ok()) {
    std::string why;
    if (platform::DosIsLink(data_path)) {
      why = " (a symbolic link; refused)";
    } else if (error.extended == platform::kDosExtendedSharingViolation) {
      why = " (a station has the files to itself)";
    } else if (error.no_locks()) {
      why = " (its file system gives no byte-range locks)";
    }
    Complain(command + ": cannot open " + data_path + ": " +
             CodeText(error.code) + why);
    return kExitCannotOpen;
  }
  fcb_.path = data_path;
  fcb_.open_state = files::kOpenShared;
  if (const int rc = files::TakeHeaderLock(&fcb_); rc != 0) {
    Complain(command + ": cannot take the header lock of " + data_path + ": " +
             CodeText(rc));
    return kExitCannotOpen;
  }
  return 0;
}

// All three outputs are reset first, so every return, including the early 0 for a set without a
// journal, leaves them describing this call only.
int LockedSet::RecoverAndCheckpoint(int* replayed, std::string* failed) {
  *replayed = 0;
  failed->clear();
  refusal_.clear();
  const std::string path = files::JournalFileName(fcb_.path);
  // Stations make the journal under the header lock, which is held here: a
  // set without one has nothing waiting in it.  Anything else under its name
  // that cannot be opened stops the stations too, and is reported.
  platform::DosFile probe;
  const platform::DosError found =
      platform::DosOpen(path, platform::kModeShared, &probe);
  if (found.code == platform::kDosFileNotFound) return 0;
  if (!found.ok()) {
    // Recorded as the last DOS error, which FailureText reads to tell a full disk apart from other
    // failures.
    platform::SetLastDosError(found);
    *failed = path;
    return found.code;
  }
  // The probe only tells whether the journal exists and can be opened; it is closed before
  // Journal::Open opens the file itself.
  platform::DosClose(&probe);
  std::unique_ptr<files::Journal> journal;
  int code = files::Journal::Open(path, JournalSetPaths(fcb_.path),
                                  platform::kModeShared, &journal);
  if (code != 0) {
    *failed = path;
    return code;
  }
  journal->Attach(files::kJournalDataTag, fcb_.data);
  journal->SetRecordLayout(files::RecordLayoutForJournal(&fcb_));
  code = journal->Recover(false, replayed);
  // A checkpoint runs only after a successful recovery, and only when the journal still holds
  // entries.
  if (code == 0 && journal->has_entries()) code = journal->Checkpoint();
  if (code != 0) {
    *failed = journal->failed_path();
    refusal_ = journal->refusal();
  }
  return code;
}

}  // namespace taldo::tools
