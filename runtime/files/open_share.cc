// OPEN, SHARE, CLOSE and the implicit opens.
#include <string>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/files/data_file_dump.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal.h"
#include "runtime/files/memo.h"
#include "runtime/files/read_only_statement.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"
#include "runtime/files/unfinished_set.h"
#include "runtime/files/update_writes.h"

namespace taldo::files {
namespace {

using platform::DosError;
using platform::OpenFileKind;

std::string KeyPath(const RecordFile& file, int index) {
  const KeyDeclaration& key = file.declaration().keys[index];
  return key.is_index() ? IndexFileName(file.fcb.path, index + 1)
                        : KeyFileName(file.fcb.path, index + 1);
}

// Closes whatever the OPEN steps opened so far and forgets the file.
void Unwind(RecordFile* file) {
  FileControlBlock& fcb = file->fcb;
  fcb.journal.reset();
  fcb.read_cache.reset();
  fcb.data_view.Reset();
  for (auto& key : file->keys) {
    if (!key->is_open()) continue;
    fcb.open_files->Remove(key->file().handle());
    key->Close();
  }
  if (fcb.memo.file.is_open()) {
    fcb.open_files->Remove(fcb.memo.file.handle());
    CloseMemoFile(&fcb.memo);
  }
  ReleaseHeaderLock(&fcb);
  if (fcb.data.is_open()) {
    fcb.open_files->Remove(fcb.data.handle());
    platform::DosClose(&fcb.data);
  }
  fcb.open_state = kOpenClosed;
  fcb.sequence_mode = kSequenceNone;
}

// An open refused because the folder's file system gives no byte-range
// locks: neither the header lock nor a sharing mode could be enforced there,
// so the run-time's own code, naming the folder, says so.
int NoByteLocks(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  core::SetErrorSubject(core::error_code::kNoByteLocks, folder);
  return core::error_code::kNoByteLocks;
}

bool ReadAll(const platform::DosFile& file, uint64_t offset, uint8_t* out,
             size_t size) {
  size_t got = 0;
  return platform::DosRead(file, offset, out, size, &got).ok() && got == size;
}

// Reads the field descriptors and key descriptors that follow the header and
// compares the keys with the declaration (steps 8 and 11).
int CheckDescriptors(RecordFile* file, bool* stop, std::string* name) {
  FileControlBlock& fcb = file->fcb;
  const FileDeclaration& decl = file->declaration();
  uint64_t offset = kFileHeaderSize;
  std::vector<uint8_t> fields(size_t{fcb.field_count} * kFieldDescriptorSize);
  if (!fields.empty() &&
      !ReadAll(fcb.data, offset, fields.data(), fields.size())) {
    *stop = true;
    *name = fcb.path;
    return kInvalidRecordDeclaration;
  }
  offset += fields.size();
  std::vector<uint8_t> parts;
  for (size_t i = 0; i < decl.keys.size(); ++i) {
    uint8_t head[kKeyDescriptorSize];
    size_t components = 0;
    bool read = ReadAll(fcb.data, offset, head, sizeof head);
    KeyDescriptor found;
    if (read) {
      found = DecodeKeyDescriptorHead(head, &components);
      parts.assign(components * kKeyComponentSize, 0);
      read = parts.empty() || ReadAll(fcb.data, offset + sizeof head,
                                      parts.data(), parts.size());
    }
    if (!read) {
      *stop = true;
      *name = KeyPath(*file, static_cast<int>(i));
      return kKeyErrorInvalid;
    }
    offset += sizeof head + components * kKeyComponentSize;
    const KeyDeclaration& key = decl.keys[i];
    if (!key.is_index() &&
        (found.length != key.length() || (found.flags & kKeyFlagsCompared) !=
                                             (key.flags & kKeyFlagsCompared))) {
      *stop = true;
      *name = KeyPath(*file, static_cast<int>(i));
      return kKeyErrorDeclaration;
    }
  }
  return 0;
}

// Writes the declaration's creatable bit into the file (step 14).
void WriteCreatableBit(RecordFile* file) {
  FileControlBlock& fcb = file->fcb;
  if (fcb.read_only()) return;
  const uint16_t wanted = file->declaration().attributes & kAttrCreatable;
  if ((fcb.attributes & kAttrCreatable) == wanted) return;
  const StatementLock lock(&fcb);
  if (fcb.shared() && RefreshHeader(&fcb, true) != 0) return;
  fcb.attributes =
      static_cast<uint16_t>((fcb.attributes & ~kAttrCreatable) | wanted);
  UpdateWrites writes(file);
  writes.Note(fcb.data);
  std::string path;
  if (WriteHeader(&fcb) == 0) writes.Commit(&path);
}

// Opens the set's journal, making it when missing (under the header lock that
// OpenSteps took for a shared set, so that two stations do not both make
// it; it is given back here), before anything else of the set is
// read: alone with the set (OPEN) every committed entry is replayed now;
// shared, the header lock's first holder replays what a dead writer left
// (ReadHeader).  The journal opens the memo and key files it replays into
// itself.  A station that may only read keeps no journal, nor does one
// whose folder does not let it make one.
int OpenJournal(RecordFile* file, std::string* name) {
  FileControlBlock& fcb = file->fcb;
  if (fcb.read_only()) return 0;
  const StatementLock lock(&fcb);
  const std::string path = JournalFileName(fcb.path);
  int code = Journal::Open(path, JournalSetPaths(file->declaration(), fcb.path),
                           fcb.data.mode, &fcb.journal);
  if (code == platform::kDosAccessDenied &&
      platform::LastDosError().extended == platform::kDosAccessDenied &&
      !platform::DosFileExists(path) && !platform::DosIsLink(path)) {
    code = 0;
  } else if (code != 0) {
    *name = path;
  } else {
    fcb.journal->Attach(kJournalDataTag, fcb.data);
    fcb.journal->SetRecordLayout(RecordLayoutForJournal(&fcb));
    if (!fcb.shared()) code = fcb.journal->Recover(true);
    if (code != 0) *name = fcb.journal->failed_path();
  }
  return code;
}

int Finish(int code, bool stop, const std::string& name, std::string_view text,
           RecordFile* file) {
  if (stop) StopNaming(*file, code, name, text);
  core::SetErrorCode(code);
  return code;
}

// Gives the journal the station's own handles of the set's files.
void AttachToJournal(RecordFile* file) {
  FileControlBlock& fcb = file->fcb;
  if (!fcb.journal) return;
  fcb.journal->Attach(kJournalDataTag, fcb.data);
  fcb.journal->Attach(kJournalMemoTag, fcb.memo.file);
  for (int i = 0; i < file->key_count(); ++i) {
    KeyFile* key = file->keys[i].get();
    if (key->is_open() && !file->declaration().keys[i].is_index()) {
      fcb.journal->Attach(JournalKeyTag(i + 1), key->file());
    }
  }
}

}  // namespace

int OpenSteps(RecordFile* file, uint8_t operation, bool* stop,
              std::string* name) {
  *stop = false;
  name->clear();
  FileControlBlock& fcb = file->fcb;
  ConnectOpenFilesToDumpFile();
  if (fcb.is_open()) return kFileAlreadyOpenCode;
  fcb.operation = operation == kOpShare ? kOpShare : kOpOpen;

  std::string path;
  int code = BuildFileName(fcb.declaration->name, &path);
  if (code == kInvalidFileExtension) *stop = true;
  if (code != 0) return code;

  // Step 3 and 4: the DOS mode, then the same sharing with read access.
  uint8_t mode =
      operation == kOpShare ? platform::kModeShared : platform::kModeExclusive;
  bool read_only = false;
  platform::DosFile data;
  DosError error = platform::DosOpen(path, mode, &data);
  if (error.no_locks()) return NoByteLocks(path);
  if (!error.ok()) {
    const uint8_t read_mode =
        static_cast<uint8_t>(mode & ~platform::kAccessMask);
    if (!platform::DosOpen(path, read_mode, &data).ok()) return error.code;
    mode = read_mode;
    read_only = true;
  }
  code = fcb.open_files->Add(path, data.handle(), OpenFileKind::kFile);
  if (code != 0) {
    platform::DosClose(&data);
    return code;
  }
  fcb.path = path;
  fcb.data = data;
  fcb.open_state = static_cast<uint8_t>(
      (operation == kOpShare ? kOpenShared : kOpenExclusive) |
      (read_only ? kOpenReadOnly : 0));
  const ReadOnlyStatement read_only_open(file);
  // A station that writes a shared set takes the header lock at every
  // statement, and a lock that cannot be had stops the statement: find out
  // now, with the lock the journal is opened under, that locks work here.
  if (fcb.shared() && !fcb.read_only()) {
    if (code = TakeHeaderLock(&fcb); code != 0) {
      if (platform::LastDosError().no_locks()) code = NoByteLocks(path);
      Unwind(file);
      return code;
    }
  }
  code = OpenJournal(file, name);
  if (code != 0 && platform::DosIsLink(JournalFileName(path))) {
    // A link under the journal's name, dangling or not, is refused as a
    // link among the key files is: the open fails and nothing stops.
    Unwind(file);
    name->clear();
    return code;
  }
  if (code != 0) {
    *stop = true;
    return code;
  }

  // Step 6 and 7: the header, read under the lock in shared mode.
  uint8_t bytes[kFileHeaderSize];
  code = ReadHeader(&fcb, bytes, fcb.shared(), false);
  FileHeader header;
  if (code == 0) code = DecodeFileHeader(bytes, sizeof bytes, &header);
  if (code == 0) code = CheckHeader(header, *fcb.declaration);
  if (code == 0) {
    uint64_t size = 0;
    error = platform::DosFileSize(fcb.data, &size);
    code = error.ok() ? CheckHeaderAgainstSize(header, size) : error.code;
  }
  if (code == kInvalidRecordDeclaration) {
    *stop = true;
    *name = path;
  }
  if (code == 0) {
    CopyHeader(header, &fcb);
    fcb.current_record = 0;
    fcb.key_position = 0;
    fcb.sequence_mode = kSequenceNone;
    fcb.sequence_key = 0;
    fcb.state = kStateAfterOpen;
    file->position_record = 0;
    file->position_value.clear();
    file->traversal = KeyTraversal{};
    code = CheckDescriptors(file, stop, name);
  }
  // Step 9: the memo file.
  if (code == 0 && fcb.declaration->has_memo()) {
    if (fcb.memo.buffer.size() != fcb.memo_length) {
      *stop = true;
      *name = path;
      code = kInvalidRecordDeclaration;
    } else {
      code = OpenMemoFile(&fcb.memo, MemoFileName(path), mode);
      if (code == 0) {
        fcb.open_files->Add(fcb.memo.path, fcb.memo.file.handle(),
                            OpenFileKind::kMemo);
      }
    }
  }
  // Step 12: the key files.
  for (int i = 0; code == 0 && i < file->key_count(); ++i) {
    const KeyDeclaration& key = fcb.declaration->keys[i];
    if (key.is_index() || operation == kOpBuild) continue;
    const std::string key_path = KeyPath(*file, i);
    code = file->keys[i]->Open(key_path, mode, key);
    if (code == 0) {
      fcb.open_files->Add(key_path, file->keys[i]->file().handle(),
                          OpenFileKind::kKey);
    } else if (code == kKeyErrorDeclaration) {
      // Flags that differ from the declaration stop, naming the key file.
      Unwind(file);
      *stop = true;
      *name = key_path;
    }
  }
  if (code == 0) AttachToJournal(file);
  if (code != 0) {
    if (*stop) return code;
    Unwind(file);
    return UnfinishedSetIsMissing(*fcb.declaration, path, code);
  }
  fcb.open_files->SetState(fcb.data.handle(), fcb.shared() ? 'S' : 'O', ' ',
                           read_only ? 'R' : ' ');
  WriteCreatableBit(file);
  return read_only ? kOpenedReadOnly : 0;
}

void OpenImplicitly(RecordFile* file, uint8_t operation,
                    std::string_view text) {
  bool stop = false;
  std::string name;
  const int code = OpenSteps(file, operation, &stop, &name);
  if (code == 0 || code == kOpenedReadOnly) return;
  StopNaming(*file, code, name, text);
}

int Open(RecordFile& file) {
  core::SetErrorCode(0);
  bool stop = false;
  std::string name;
  const int code = OpenSteps(&file, kOpOpen, &stop, &name);
  return Finish(code, stop, name, kTextOpen, &file);
}

int Share(RecordFile& file) {
  core::SetErrorCode(0);
  bool stop = false;
  std::string name;
  const int code = OpenSteps(&file, kOpShare, &stop, &name);
  return Finish(code, stop, name, kTextShare, &file);
}

int Close(RecordFile& file) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  if (!fcb.is_open()) {
    core::SetErrorCode(kFileNotOpen);
    return kFileNotOpen;
  }
  // The header lock is kept from the refresh to the checkpoint: the held
  // bit and the journal are written under it, as every write of the set.
  // A close cannot fail for a lock it did not get: what it writes then is
  // left alone (a held bit stays until the abandon interval clears it, the
  // journal until the next station checkpoints).
  const StatementLock lock(&fcb);
  bool locked = true;
  if (fcb.shared()) {
    SetBits(&file, kStateNoBusyWait);
    RefreshHeader(&fcb, true);
    ClearBits(&file, kStateNoBusyWait);
    // A header that could not be read still leaves the lock to be had.
    locked = TakeHeaderLock(&fcb) == 0;
  }
  if (locked && Has(file, kStateHeldHere) && fcb.current_record != 0) {
    uint8_t status = 0;
    if (ReadStatus(&fcb, fcb.current_record, &status) == 0) {
      fcb.record_prefix.status = status;
      ClearHeldBit(&fcb, fcb.current_record);
    }
  }
  ClearBits(&file, kStateHeldHere | kStateHoldArmed);
  // The last station to leave finds every file synced and the journal empty
  // (any station leaving checkpoints: it costs a sync or two, once).
  if (fcb.journal && locked) {
    if (fcb.journal->Recover(false) == 0 && fcb.journal->has_entries()) {
      fcb.journal->Checkpoint();
    }
  }
  ReleaseHeaderLock(&fcb);
  bool removed = fcb.open_files->Remove(fcb.data.handle());
  if (fcb.memo.file.is_open()) {
    removed = fcb.open_files->Remove(fcb.memo.file.handle()) && removed;
  }
  for (auto& key : file.keys) {
    if (key->is_open()) fcb.open_files->Remove(key->file().handle());
  }
  Unwind(&file);
  if (!removed) StopStatement(file, kStopCloseFailed, kTextClose);
  return 0;
}

}  // namespace taldo::files
