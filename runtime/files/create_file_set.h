// The making of a new file set (CREATE): the data file with its header and
// declaration block, one key file per key and the memo file, made so that a
// set appears whole or not at all.
//
// A set exists when its data file exists; the data file's name is the last
// thing a creation puts in place.  The files are first made under
// temporary names (the set's names with kTemporaryPrefix in front of the
// file name), written, synced together, and then renamed into place: the
// memo and key files first, the data file last, and the folder synced.  So
// a process killed or a power loss at any instant leaves either no data file
// (the next creation makes the set again, reusing or replacing what the
// dead one left) or a whole set whose every file is on disk.
//
// Creators take turns through the creation claim: an exclusive lock on
// kClaimByte of the claim file (the set's name with kTemporaryPrefix and the
// extension kClaimExtension), taken before anything is looked at and held
// until the data file is in place and the folder synced.  The lock goes with
// its holder's death, so a killed creator never blocks the next one.  Under
// the claim:
//   1. the creator looks again for the data file: a set made meanwhile by
//      another station is left alone (kKeep) or, for CREATE (kReplace), held
//      deny-all while it is replaced, so that no station has it open;
//   2. only then are key and memo files renamed over whatever has their
//      names; while no data file exists nothing of a set is in use there,
//      and a set held deny-all is in use by no station either;
//   3. the data file is renamed with RenameNew (never replacing) when no set
//      existed, so that even a creator that ignores the claim cannot have
//      its finished set replaced.
// The claim file is removed when its holder lets go while a set is in place
// (unless another creator has it open: the last one removes it); one left
// where no set exists stays for the next creator.  Never removed while no
// set exists, it cannot be replaced under a waiting creator by a new one, so
// two creators can never hold claims on two different files.
#ifndef TALDO_RUNTIME_FILES_CREATE_FILE_SET_H_
#define TALDO_RUNTIME_FILES_CREATE_FILE_SET_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/files/file_control.h"
#include "runtime/files/file_declaration.h"

namespace taldo::files {

// Put in front of the data file's name for the files of a set being made.
inline constexpr char kTemporaryPrefix[] = "~";
// Extension of the claim file.
inline constexpr char kClaimExtension[] = ".NEW";
// The byte of the claim file whose exclusive lock is the claim.
inline constexpr uint64_t kClaimByte = 0;

// The temporary name of the data file of the set `data_path` while it is
// made; the temporary key and memo files take it with their extensions.
std::string TemporaryDataFileName(const std::string& data_path);
// The claim file of the set `data_path`.
std::string ClaimFileName(const std::string& data_path);

// Makes the key file of one key; true on success.
using KeyFileCreator = std::function<bool(
    const std::string& data_path, const KeyDeclaration& key, int ordinal)>;

// What to do when the data file exists once the claim is held.
enum class ExistingSet {
  kReplace,  // make a new, empty set in its place (the CREATE statement)
  kKeep,     // leave it as it is: another station has just made it (but
             // one a creator of old left unfinished, unfinished_set.h, is
             // made again)
};

struct CreateOptions {
  ExistingSet existing = ExistingSet::kReplace;
  // Called between two tries while another creator holds the claim; false
  // gives up (the result is 33, lock violation, naming the claim file).
  // Empty: wait for as long as the other creator takes, answering a
  // keyboard break through the wait hooks (data_file.h).
  std::function<bool()> keep_waiting;
};

struct CreateResult {
  int code = 0;
  bool stop = false;  // the program stops with `code` and `name`
  std::string name;   // the file concerned
  // kKeep found the set made by another station and left it as it was.
  bool found_made = false;
};

// CREATE after the file name is built and the file is closed: checks the
// creatable bit (54, returned), the declaration (47, a stop) and a ".LOG"
// file (59, a stop), takes the claim, then makes the set as described
// above.  A symbolic link under a key or memo file's name stops with 45,
// naming it.  A data file another station has open (kReplace) gives its DOS
// error (5/32), returned, and nothing changes.  A failure to make, write or
// sync a temporary file is a stop naming that file (a key file or the memo
// file that cannot be made: 45); the set's own names are then unchanged.  A
// failure to rename into place or to sync the folder stops naming the data
// file.  On success `fcb` holds the new set's header fields and its path;
// its data file is not open (OPEN follows).
CreateResult CreateFileSet(FileControlBlock* fcb, const std::string& path,
                           const KeyFileCreator& create_key,
                           const CreateOptions& options = {});

// CREATE for a set that should exist: makes it when no data file exists,
// else leaves the set another station made in the meantime.  The statement
// form for a program's start (SHARE found no set).  Returns the error code
// as Create does (the current error code is set); the file is left closed
// either way, for the SHARE that follows.
int CreateIfMissing(RecordFile& file);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_CREATE_FILE_SET_H_
