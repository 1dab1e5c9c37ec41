#include "runtime/files/create_file_set.h"

#include <vector>

#include "runtime/files/change_stamp.h"
#include "runtime/files/data_file.h"
#include "runtime/files/data_file_header.h"
#include "runtime/files/file_name.h"
#include "runtime/files/memo.h"
#include "runtime/files/unfinished_set.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/dos_file.h"
#include "runtime/platform/file_system.h"

namespace taldo::files {
namespace {

using platform::DosError;
using platform::DosFile;

// Pause between two tries for a claim another creator holds.
constexpr int kClaimPollMs = 10;
// Rounds of open-or-make of the claim file before giving up, a millisecond
// apart (about a second): a round loses only to a name that appears or
// vanishes at that moment, or to the create handle of a claimant that has
// just made the file.
constexpr int kClaimOpenRounds = 1000;
// The data file is opened so while CREATE replaces it: no station may have
// it open, and none can open it until the new one is in place.
constexpr uint8_t kModeAlone =
    platform::kAccessReadWrite | platform::kShareDenyAll;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Anything at all has the name: a file, a link (even a dangling one).
bool NameTaken(const std::string& path) {
  return platform::DosFileExists(path) || platform::DosIsLink(path);
}

// The exclusive lock on kClaimByte of the claim file, held from Take until
// Release or destruction.
class CreationClaim {
 public:
  CreationClaim() = default;
  ~CreationClaim() { Release(); }
  CreationClaim(const CreationClaim&) = delete;
  CreationClaim& operator=(const CreationClaim&) = delete;

  // 0 once the claim is held; 33 when `options.keep_waiting` gave up; the
  // DOS error when the claim file can be neither opened nor made.
  int Take(const std::string& data_path, const CreateOptions& options) {
    data_path_ = data_path;
    path_ = ClaimFileName(data_path);
    int code = OpenOrMake();
    if (code != 0) return code;
    for (;;) {
      const DosError error = platform::DosLockByte(file_, kClaimByte);
      if (error.ok()) return 0;
      if (error.extended != platform::kDosExtendedLockViolation) {
        platform::DosClose(&file_);
        return error.code;
      }
      if (options.keep_waiting) {
        if (!options.keep_waiting()) {
          platform::DosClose(&file_);
          return error.code;
        }
      } else if (const WaitHooks& hooks = CurrentWaitHooks();
                 hooks.poll_break) {
        hooks.poll_break();
      }
      platform::CurrentClock().SleepMs(kClaimPollMs);
    }
  }

  // Lets go of the claim.  While a set is in place (`data_path` exists) the
  // claim file goes too, unless another creator has it open; a claim file
  // is never removed while no set exists (create_file_set.h).
  void Release() {
    if (!file_.is_open()) return;
    platform::DosClose(&file_);
    if (NameTaken(data_path_)) platform::DosDelete(path_);
  }

 private:
  int OpenOrMake() {
    DosError error;
    for (int round = 0; round < kClaimOpenRounds; ++round) {
      error = platform::DosOpen(path_, platform::kModeShared, &file_);
      if (error.ok()) break;
      // Another claimant's create handle, for the moment it is open.
      if (error.extended == platform::kDosExtendedSharingViolation) {
        platform::CurrentClock().SleepMs(1);
        continue;
      }
      if (error.code != platform::kDosFileNotFound) break;
      // Made, then opened again like any other claimant's: the handle of
      // a create denies others, and the claim must not.
      DosFile made;
      error = platform::DosCreateNew(path_, &made);
      if (error.ok()) {
        platform::DosClose(&made);
      } else if (error.extended != platform::kDosExtendedFileExists) {
        return error.code;
      }
    }
    return error.code;
  }

  std::string data_path_;
  std::string path_;
  DosFile file_;
};

// The names the memo and key files of the set take in place.
std::vector<std::string> OwnNames(const FileDeclaration& decl,
                                  const std::string& path,
                                  const KeyFileCreator& create_key) {
  std::vector<std::string> names;
  if (decl.has_memo()) names.push_back(MemoFileName(path));
  int ordinal = 0;
  for (const KeyDeclaration& key : decl.keys) {
    ++ordinal;
    if (!key.is_index() && create_key) {
      names.push_back(KeyFileName(path, ordinal));
    }
  }
  return names;
}

// Removes what a dead creator may have left under a temporary name.  A
// missing file is fine.
int ClearName(const std::string& path) {
  const DosError error = platform::DosDelete(path);
  if (error.ok() || error.code == platform::kDosFileNotFound) return 0;
  return error.code;
}

// The temporary files of the set, made and written: the data file's header
// and declaration block in one write, the key files through `create_key`,
// the memo file with its header.  `*made` lists the key ordinals whose files
// were made.  Errors name the set's own file concerned.
CreateResult MakeTemporarySet(FileControlBlock* fcb, const std::string& path,
                              const std::string& temp,
                              const KeyFileCreator& create_key,
                              std::vector<int>* made) {
  const FileDeclaration& decl = *fcb->declaration;
  std::vector<std::pair<std::string, std::string>> names = {
      {temp, path}, {MemoFileName(temp), MemoFileName(path)}};
  for (int ordinal = 1; ordinal <= static_cast<int>(decl.keys.size());
       ++ordinal) {
    names.push_back({KeyFileName(temp, ordinal), KeyFileName(path, ordinal)});
  }
  for (const auto& [temporary, own] : names) {
    if (int code = ClearName(temporary); code != 0) return {code, false, own};
  }

  DosFile data;
  DosError error = platform::DosCreateNew(temp, &data);
  if (!error.ok()) return {error.code, false, path};
  fcb->path = temp;
  fcb->data = data;
  InitFromDeclaration(fcb);
  fcb->stamp = RenewChangeStamp(fcb->stamp);
  std::vector<uint8_t> bytes(kFileHeaderSize);
  EncodeFileHeader(WrittenHeader(*fcb), bytes.data());
  const std::vector<uint8_t> block = DeclarationBlockOnDisk(decl);
  bytes.insert(bytes.end(), block.begin(), block.end());
  error = platform::DosWrite(fcb->data, 0, bytes.data(), bytes.size());
  platform::DosClose(&fcb->data);
  if (!error.ok()) return {error.code, true, path};

  int ordinal = 0;
  for (const KeyDeclaration& key : decl.keys) {
    ++ordinal;
    if (key.is_index() || !create_key) continue;
    if (!create_key(temp, key, ordinal)) {
      return {kErrorInCreate, true, KeyFileName(path, ordinal)};
    }
    made->push_back(ordinal);
  }
  if (decl.has_memo() && CreateMemoFile(MemoFileName(temp)) != 0) {
    return {kErrorInCreate, true, MemoFileName(path)};
  }
  return {};
}

// Syncs every temporary file of the set at once.  A failure stops, naming
// the set's own file.
CreateResult SyncTemporarySet(const FileDeclaration& decl,
                              const std::string& path, const std::string& temp,
                              const std::vector<int>& keys) {
  std::vector<std::pair<std::string, std::string>> names = {{temp, path}};
  if (decl.has_memo()) {
    names.push_back({MemoFileName(temp), MemoFileName(path)});
  }
  for (int ordinal : keys) {
    names.push_back({KeyFileName(temp, ordinal), KeyFileName(path, ordinal)});
  }
  std::vector<DosFile> files;
  CreateResult result;
  for (const auto& [temporary, own] : names) {
    DosFile file;
    const DosError error =
        platform::DosOpen(temporary, platform::kModeShared, &file);
    if (!error.ok()) {
      result = {error.code, true, own};
      break;
    }
    files.push_back(file);
  }
  if (result.code == 0) {
    const std::vector<DosError> synced =
        platform::CurrentFileSystem().SyncAll(files);
    for (size_t i = 0; i < synced.size(); ++i) {
      if (!synced[i].ok()) {
        result = {synced[i].code, true, names[i].second};
        break;
      }
    }
  }
  for (DosFile& file : files) platform::DosClose(&file);
  return result;
}

}  // namespace

std::string TemporaryDataFileName(const std::string& data_path) {
  const size_t slash = data_path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return data_path.substr(0, name) + kTemporaryPrefix + data_path.substr(name);
}

std::string ClaimFileName(const std::string& data_path) {
  return ReplaceExtension(TemporaryDataFileName(data_path), kClaimExtension);
}

CreateResult CreateFileSet(FileControlBlock* fcb, const std::string& path,
                           const KeyFileCreator& create_key,
                           const CreateOptions& options) {
  const FileDeclaration& decl = *fcb->declaration;
  if (!decl.creatable()) return {kNoCreateAttribute, false, path};
  if (!IsValidDeclaration(decl)) {
    return {kInvalidRecordDeclaration, true, path};
  }
  const std::string log = LogFileName(path);
  if (platform::DosFileExists(log)) return {kLogoutAlreadyActive, true, log};

  CreationClaim claim;
  if (int code = claim.Take(path, options); code != 0) {
    // A wait given up names the claim; a folder that lets no claim be made
    // names the set.
    const bool waited = code == platform::kDosExtendedLockViolation;
    return {code, false, waited ? ClaimFileName(path) : path};
  }
  // Held deny-all while it is replaced: a set no station has open.
  DosFile old;
  const bool replacing = NameTaken(path);
  if (replacing) {
    // A set a creator of old left unfinished is made again like a missing
    // one (unfinished_set.h): it holds nothing to keep.
    if (options.existing == ExistingSet::kKeep &&
        !IsUnfinishedSet(decl, path)) {
      claim.Release();
      CreateResult found;
      found.found_made = true;
      return found;
    }
    const DosError error = platform::DosOpen(path, kModeAlone, &old);
    if (!error.ok()) return {error.code, false, path};
  }
  struct CloseOld {
    DosFile* file;
    ~CloseOld() {
      if (file->is_open()) platform::DosClose(file);
    }
  } close_old{&old};

  // A link planted under a key or memo file's name is refused, as making
  // that file in place refused it (45, a stop), rather than renamed over.
  for (const std::string& name : OwnNames(decl, path, create_key)) {
    if (platform::DosIsLink(name)) return {kErrorInCreate, true, name};
  }

  // A journal left beside an earlier set of the same name belongs to that
  // set: replayed into this one it would write the old set's records here.
  // No station can have the new set open yet, so the journal made at its
  // first OPEN is the new set's own.
  const std::string journal = JournalFileName(path);
  if (int code = ClearName(journal); code != 0) return {code, true, journal};

  const std::string temp = TemporaryDataFileName(path);
  std::vector<int> keys;
  CreateResult result = MakeTemporarySet(fcb, path, temp, create_key, &keys);
  if (result.code == 0) result = SyncTemporarySet(decl, path, temp, keys);
  if (result.code != 0) return result;

  // Into place: the memo and key files over whatever has their names, the
  // data file last.
  std::vector<std::pair<std::string, std::string>> moves;
  if (decl.has_memo()) {
    moves.push_back({MemoFileName(temp), MemoFileName(path)});
  }
  for (int ordinal : keys) {
    moves.push_back({KeyFileName(temp, ordinal), KeyFileName(path, ordinal)});
  }
  for (const auto& [from, to] : moves) {
    const DosError error = platform::DosRename(from, to);
    if (!error.ok()) return {error.code, true, to};
  }
  const DosError placed =
      replacing ? platform::DosRename(temp, path)
                : platform::CurrentFileSystem().RenameNew(temp, path);
  if (!placed.ok()) return {placed.code, true, path};
  const DosError synced = platform::DosSyncFolder(FolderOf(path));
  if (!synced.ok()) return {synced.code, true, path};
  fcb->path = path;
  platform::DosClose(&old);
  claim.Release();
  return {};
}

}  // namespace taldo::files
