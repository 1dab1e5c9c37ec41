// taldofile backup: a consistent copy of the file set in another folder,
// made while stations may be running.
//
// The data file's header lock is held from before the journal is finished
// until the last copy is written, so no station updates in between: the
// copies are the set as one moment left it, every update in place.  Each
// copy is written under a temporary name (NAME.tmp, made exclusively, so no
// link is followed), synced, and only when all of them are there are they
// renamed over the folder's files and the folder synced: a backup that
// fails or is killed before the renames leaves the folder's earlier backup
// as it was.
#include <string>
#include <vector>

#include "runtime/files/file_name.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/file_system.h"
#include "runtime/platform/folder_identity.h"
#include "tools/commands.h"
#include "tools/journal_set.h"

namespace taldo::tools {

namespace {

constexpr uint8_t kReadShared =
    platform::kAccessRead | platform::kShareDenyNone;
constexpr size_t kCopyChunkBytes = size_t{256} << 10;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ErrorText(const platform::DosError& error) {
  return DosErrorText(error);
}

// Copies what `from` holds into a new file `to`, synced, with the access of
// the file `replaces` that it is to be renamed over (when there is one).
// "" or the reason it failed.
std::string CopyInto(const platform::DosFile& from, const std::string& to,
                     const std::string& replaces) {
  platform::DosFile out;
  platform::DosError error = platform::DosCreateNew(to, &out);
  if (error.extended == platform::kDosExtendedFileExists ||
      platform::DosIsLink(to)) {
    // Left by a backup that stopped before its renames, or planted: the
    // name is removed (a link as the link), never written through.
    platform::DosDelete(to);
    error = platform::DosCreateNew(to, &out);
  }
  if (!error.ok()) {
    return "cannot create " + to + ": " + ErrorText(error) +
           (platform::DosIsLink(to) ? " (a symbolic link is in its place)"
                                    : "");
  }
  error = platform::CurrentFileSystem().CopyAccess(out, replaces);
  if (!error.ok()) {
    platform::DosClose(&out);
    return "cannot give " + to + " the permissions of " + replaces + ": " +
           ErrorText(error);
  }
  std::vector<uint8_t> chunk(kCopyChunkBytes);
  uint64_t at = 0;
  for (;;) {
    size_t got = 0;
    error = platform::DosRead(from, at, chunk.data(), chunk.size(), &got);
    if (!error.ok()) {
      platform::DosClose(&out);
      return "cannot read for " + to + ": " + ErrorText(error);
    }
    if (got == 0) break;
    error = platform::DosWrite(out, at, chunk.data(), got);
    if (!error.ok()) {
      platform::DosClose(&out);
      return "cannot write " + to + ": " + ErrorText(error);
    }
    at += got;
  }
  error = platform::DosCommit(out);
  platform::DosClose(&out);
  if (!error.ok()) return "cannot sync " + to + ": " + ErrorText(error);
  return "";
}

}  // namespace

int BackupCommand(const std::string& folder) {
  const std::string path = CasesPath();
  if (path.empty()) return kExitCannotOpen;
  platform::FolderIdentity target, own;
  if (!platform::IdentifyFolder(folder, &target).ok()) {
    Complain("backup: " + folder + " is not an existing folder");
    return kExitUsage;
  }
  if (platform::IdentifyFolder(FolderOf(path), &own).ok() && own == target) {
    Complain("backup: " + folder +
             " is the file set's own folder; name another folder");
    return kExitUsage;
  }
  const std::vector<std::string> tags = JournalSetPaths(path);
  // A set in use in the target folder is not replaced under its stations.
  {
    const std::string there = folder + "/" + BaseName(path);
    platform::DosFile probe;
    const platform::DosError error = platform::DosOpen(
        there, platform::kAccessRead | platform::kShareDenyWrite, &probe);
    if (error.ok()) platform::DosClose(&probe);
    if (error.extended == platform::kDosExtendedSharingViolation) {
      Complain("backup: " + there +
               " is open on a station; a backup does not replace a file set "
               "in use");
      return kExitCannotOpen;
    }
  }

  LockedSet set;
  if (int status = set.Open(path, "backup"); status != 0) return status;
  int replayed = 0;
  std::string failed;
  if (int rc = set.RecoverAndCheckpoint(&replayed, &failed); rc != 0) {
    Complain("backup: recovery failed: " + (failed.empty() ? path : failed) +
             ": " + FailureText(rc) + "; nothing was copied");
    return kExitCannotOpen;
  }

  struct Copy {
    std::string target, temporary;
  };
  std::vector<Copy> made;
  auto give_up = [&made](const std::string& why) {
    for (const Copy& c : made) platform::DosDelete(c.temporary);
    Complain("backup: " + why + "; the folder was left as it was");
    return kExitCannotOpen;
  };
  for (const std::string& source : tags) {
    if (source.empty()) continue;
    const std::string target = folder + "/" + BaseName(source);
    const Copy copy{target, target + ".tmp"};
    platform::DosFile from = set.data();
    bool opened = false;
    if (source != path) {
      const platform::DosError error =
          platform::DosOpen(source, kReadShared, &from);
      if (!error.ok()) {
        return give_up("cannot open " + source + ": " + ErrorText(error));
      }
      opened = true;
    }
    const std::string why = CopyInto(from, copy.temporary, copy.target);
    if (opened) platform::DosClose(&from);
    if (!why.empty()) {
      platform::DosDelete(copy.temporary);
      return give_up(why);
    }
    made.push_back(copy);
  }
  // A journal in the folder belongs to files about to be replaced: left
  // there, it would be replayed over the new copies.
  const std::string old_journal =
      folder + "/" + BaseName(files::JournalFileName(path));
  if (platform::DosFileExists(old_journal) ||
      platform::DosIsLink(old_journal)) {
    if (const platform::DosError error = platform::DosDelete(old_journal);
        !error.ok()) {
      return give_up("cannot remove " + old_journal + ": " + ErrorText(error));
    }
  }
  for (const Copy& c : made) {
    if (const platform::DosError error =
            platform::DosRename(c.temporary, c.target);
        !error.ok()) {
      Complain("backup: cannot rename " + c.temporary + " to " + c.target +
               ": " + ErrorText(error) + "; the backup is not whole");
      return kExitCannotOpen;
    }
  }
  if (const platform::DosError error = platform::DosSyncFolder(folder);
      !error.ok()) {
    Complain("backup: cannot sync the folder " + folder + ": " +
             ErrorText(error));
    return kExitCannotOpen;
  }
  Complain("backup: " + std::to_string(made.size()) + " files of " + path +
           " copied to " + folder +
           (replayed > 0 ? " (" + std::to_string(replayed) +
                               " update(s) recovered first)"
                         : ""));
  return kExitOk;
}

}  // namespace taldo::tools
