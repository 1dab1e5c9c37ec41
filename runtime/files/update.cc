// ADD, PUT, DELETE and the BUILD statement.  Each update keeps the order of
// locking.h invariant 3: lock; checks; memo; record; header; keys; commit;
// unlock (DELETE frees the memo after the header, so that a stop in between
// leaves an unused memo chain, never a live record pointing at freed blocks).
// From the first write to the end of the commit each update holds the
// signals that end a station from outside (platform::HoldFatalSignals), so a
// station closed or told to end meanwhile finishes the update first.  The
// writes themselves are held in memory until the commit gives them to the
// set's journal (update_writes.h, journal.h): a station that dies before the
// journal's sync leaves the set as it was, one that dies after it leaves an
// update that the next holder of the header lock finishes.
#include "runtime/core/error.h"
#include "runtime/files/file_name.h"
#include "runtime/files/journal.h"
#include "runtime/files/key_build.h"
#include "runtime/files/key_rebuild.h"
#include "runtime/files/locking.h"
#include "runtime/files/memo.h"
#include "runtime/files/sequence.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"
#include "runtime/files/update_writes.h"
#include "runtime/platform/signals.h"

namespace taldo::files {
namespace {

int Return(int code) {
  core::SetErrorCode(code);
  return code;
}

[[noreturn]] void Fail(RecordFile* file, int rc, std::string_view text,
                       const std::string& path = {}) {
  // The stop never returns to the update: a signal held for it is acted on
  // now, not after the stop's wait for a key.
  platform::DropFatalSignalHolds();
  StopNaming(*file, rc, path, text);
}

// Every key (not index) open and, in shared mode, refreshed.
void ReadyKeys(RecordFile* file, std::string_view text) {
  const FileDeclaration& decl = file->declaration();
  for (int i = 0; i < file->key_count(); ++i) {
    if (decl.keys[i].is_index()) continue;
    KeyFile* key = file->keys[i].get();
    if (!key->is_open()) {
      const int rc = key->Open(KeyFileName(file->fcb.path, i + 1),
                               file->fcb.data.mode, decl.keys[i]);
      if (rc != 0) Fail(file, rc, text, KeyFileName(file->fcb.path, i + 1));
      file->fcb.open_files->Add(key->path(), key->file().handle(),
                                platform::OpenFileKind::kKey);
      if (file->fcb.journal) {
        file->fcb.journal->Attach(JournalKeyTag(i + 1), key->file());
      }
    }
    if (file->fcb.shared()) {
      if (int rc = key->Refresh(); rc != 0) Fail(file, rc, text, key->path());
    }
  }
}

bool IsSequenceKey(const RecordFile& file, int index) {
  return file.fcb.sequence_mode == kSequenceKey &&
         file.fcb.sequence_key == index + 1;
}

// True when the key has an entry for the record (blank values only when the
// key enters them).  Blankness is decided on the record's fields, as ADDKEY
// decides it: a collating table may give another character a blank's weight.
bool KeyTakesRecord(const KeyDeclaration& key, const uint8_t* record) {
  return key.blanks_entered() || !IsBlankKey(key, record);
}

void CommitOrStop(RecordFile* file, UpdateWrites* writes,
                  std::string_view text) {
  // Writes held for the journal are always committed: they exist nowhere
  // else.
  if (!file->fcb.commits() && !file->fcb.journal) return;
  writes->Note(file->fcb.data);
  std::string path;
  if (int rc = writes->Commit(&path); rc != 0) Fail(file, rc, text, path);
}

// Whether a record in the buffer may be changed: 33 when none is, it is
// deleted, or another station holds it.  In shared mode the status byte is
// re-read; with `reread` the whole record is, and the keys' saved values are
// taken from it, so that entries another station moved meanwhile are the
// ones removed.
int CheckCurrent(RecordFile* file, std::string_view text, bool reread) {
  FileControlBlock& fcb = file->fcb;
  if (!Has(*file, kStateRecordPresent) || fcb.current_record == 0) {
    return kRecordNotAvailable;
  }
  if (fcb.shared() && reread) {
    if (int rc = ReadRecord(&fcb, fcb.current_record); rc != 0) {
      Fail(file, rc, text);
    }
    if (!fcb.record_prefix.deleted()) SaveKeyValues(file);
  } else if (fcb.shared()) {
    uint8_t status = 0;
    if (int rc = ReadStatus(&fcb, fcb.current_record, &status); rc != 0) {
      Fail(file, rc, text);
    }
    fcb.record_prefix.status = status;
  }
  if (fcb.record_prefix.deleted()) return kRecordNotAvailable;
  if (fcb.record_prefix.held() && !Has(*file, kStateHeldHere)) {
    return kRecordNotAvailable;
  }
  return 0;
}

}  // namespace

int Add(RecordFile& file) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  if (!fcb.is_open()) OpenImplicitly(&file, kImplicitOpenForWrite, kTextAdd);
  fcb.operation = kOpAdd;
  const StatementLock lock(&fcb);
  if (int rc = BeginStatement(&file); rc != 0) Fail(&file, rc, kTextAdd);
  const FileDeclaration& decl = file.declaration();

  // Checks.
  ReadyKeys(&file, kTextAdd);
  std::vector<std::vector<uint8_t>> values(file.key_count());
  for (int i = 0; i < file.key_count(); ++i) {
    if (decl.keys[i].is_index()) continue;
    values[i] = BuildKey(decl.keys[i], file.record());
    if (decl.keys[i].allows_duplicates()) continue;
    if (!KeyTakesRecord(decl.keys[i], file.record())) continue;
    bool exists = false;
    KeyFile* key = file.keys[i].get();
    if (int rc = key->tree().Exists(values[i].data(), &exists); rc != 0) {
      Fail(&file, rc, kTextAdd, key->path());
    }
    if (exists) return Return(kDuplicateKey);
  }
  const platform::HoldFatalSignals hold;
  UpdateWrites commit(&file);
  // Memo.
  fcb.record_prefix = RecordPrefix{};
  if (decl.has_memo() && fcb.memo.file.is_open()) {
    if (int rc = WriteMemo(&fcb.memo, &fcb.record_prefix, false); rc != 0) {
      Fail(&file, rc, kTextAdd, fcb.memo.path);
    }
    if (fcb.record_prefix.link != 0) commit.Note(fcb.memo.file);
  }
  // Record.
  uint32_t number = 0;
  if (int rc = WriteRecord(&fcb, 0, &number); rc != 0) {
    Fail(&file, rc, kTextAdd);
  }
  NoteRecordAdded(&fcb, number);
  fcb.current_record = number;
  // Header.
  fcb.stamp = RenewChangeStamp(fcb.stamp);
  if (int rc = WriteHeader(&fcb); rc != 0) Fail(&file, rc, kTextAdd);
  // Keys.
  TraversalFromState(&file);
  for (int i = 0; i < file.key_count(); ++i) {
    if (decl.keys[i].is_index()) continue;
    KeyFile* key = file.keys[i].get();
    if (int rc = key->Add(file.record(), number); rc != 0) {
      Fail(&file, rc, kTextAdd, key->path());
    }
    if (KeyTakesRecord(decl.keys[i], file.record())) commit.Note(key->file());
    if (IsSequenceKey(file, i)) {
      StateFromTraversal(&file);
      const KeyHeader& h = key->tree().header();
      ClearBits(&file, kStateEof | kStateBof);
      if (!Has(file, kStateAtEnd)) {
        if (fcb.key_position == h.last_record) SetBits(&file, kStateEof);
        if (fcb.key_position == h.first_record) SetBits(&file, kStateBof);
      }
    }
    key->SaveValue(file.record());
  }
  SetBits(&file, kStateRecordPresent);
  ClearBits(&file, kStateHeldHere);
  CommitOrStop(&file, &commit, kTextAdd);
  return 0;
}

int Put(RecordFile& file) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  if (!fcb.is_open()) return Return(kRecordNotAvailable);
  fcb.operation = kOpPut;
  const StatementLock lock(&fcb);
  if (int rc = BeginStatement(&file); rc != 0) Fail(&file, rc, kTextPut);
  if (int rc = CheckCurrent(&file, kTextPut, false); rc != 0) return Return(rc);
  const FileDeclaration& decl = file.declaration();
  ReadyKeys(&file, kTextPut);
  std::vector<bool> changed(file.key_count(), false);
  bool any_changed = false;
  for (int i = 0; i < file.key_count(); ++i) {
    if (decl.keys[i].is_index()) continue;
    KeyFile* key = file.keys[i].get();
    const std::vector<uint8_t> value = BuildKey(decl.keys[i], file.record());
    const bool takes = KeyTakesRecord(decl.keys[i], file.record());
    const bool took = decl.keys[i].blanks_entered() || !key->saved_blank();
    if (value == key->saved_value() && takes == took) continue;
    changed[i] = any_changed = true;
    if (decl.keys[i].allows_duplicates() || !takes) {
      continue;
    }
    bool exists = false;
    if (int rc = key->tree().Exists(value.data(), &exists); rc != 0) {
      Fail(&file, rc, kTextPut, key->path());
    }
    if (exists) return Return(kDuplicateKey);
  }
  fcb.record_prefix.status =
      static_cast<uint8_t>(fcb.record_prefix.status & ~kStatusHeld);
  ClearBits(&file, kStateHeldHere);
  const platform::HoldFatalSignals hold;
  UpdateWrites commit(&file);
  if (decl.has_memo() && fcb.memo.file.is_open()) {
    const bool memo_changed = MemoChanged(fcb.memo);
    if (int rc = RewriteMemo(&fcb.memo, &fcb.record_prefix, false); rc != 0) {
      Fail(&file, rc, kTextPut, fcb.memo.path);
    }
    if (memo_changed) commit.Note(fcb.memo.file);
  }
  uint32_t written = 0;
  if (int rc = WriteRecord(&fcb, fcb.current_record, &written); rc != 0) {
    Fail(&file, rc, kTextPut);
  }
  if (any_changed) {
    fcb.stamp = RenewChangeStamp(fcb.stamp);
    if (int rc = WriteHeader(&fcb); rc != 0) Fail(&file, rc, kTextPut);
  }
  TraversalFromState(&file);
  for (int i = 0; i < file.key_count(); ++i) {
    if (!changed[i]) continue;
    KeyFile* key = file.keys[i].get();
    if (int rc = key->DeleteSaved(fcb.current_record); rc != 0) {
      Fail(&file, rc, kTextPut, key->path());
    }
    if (int rc = key->Add(file.record(), fcb.current_record); rc != 0) {
      Fail(&file, rc, kTextPut, key->path());
    }
    commit.Note(key->file());
    if (IsSequenceKey(file, i)) {
      StateFromTraversal(&file);
      const KeyHeader& h = key->tree().header();
      ClearBits(&file, kStateEof | kStateBof);
      if (h.last_record == 0 || (h.last_record == fcb.key_position &&
                                 !Has(file, kStateNextTakesPosition))) {
        SetBits(&file, kStateEof);
      }
      if (h.first_record == 0 || (h.first_record == fcb.key_position &&
                                  !Has(file, kStatePreviousTakesPosition))) {
        SetBits(&file, kStateBof);
      }
    }
    key->SaveValue(file.record());
  }
  CommitOrStop(&file, &commit, kTextPut);
  return 0;
}

int Delete(RecordFile& file) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  if (!fcb.is_open()) return Return(kRecordNotAvailable);
  fcb.operation = kOpDelete;
  const StatementLock lock(&fcb);
  if (int rc = BeginStatement(&file); rc != 0) Fail(&file, rc, kTextDelete);
  if (int rc = CheckCurrent(&file, kTextDelete, true); rc != 0) {
    return Return(rc);
  }
  const FileDeclaration& decl = file.declaration();
  ReadyKeys(&file, kTextDelete);
  ClearBits(&file, kStateHeldHere);
  const platform::HoldFatalSignals hold;
  UpdateWrites commit(&file);
  const uint32_t number = fcb.current_record;
  uint32_t first_memo_block = 0;
  if (int rc = DeleteRecordSlot(&fcb, number, &first_memo_block); rc != 0) {
    Fail(&file, rc, kTextDelete);
  }
  if (fcb.sequence_mode == kSequenceRecords) {
    // The live range moved past the deleted record: a position beyond it is
    // at an end now.
    if (fcb.highest_live == 0 || fcb.key_position >= fcb.highest_live) {
      if (fcb.key_position != 0 && fcb.key_position >= number) {
        SetBits(&file, kStateEof);
      }
    }
    if (fcb.highest_live == 0 || fcb.key_position <= fcb.lowest_live) {
      if (fcb.key_position != 0 && fcb.key_position <= number) {
        SetBits(&file, kStateBof);
      }
    }
  }
  fcb.stamp = RenewChangeStamp(fcb.stamp);
  if (int rc = WriteHeader(&fcb); rc != 0) Fail(&file, rc, kTextDelete);
  if (decl.has_memo() && fcb.memo.file.is_open() && first_memo_block != 0) {
    if (int rc = FreeMemoChain(&fcb.memo, first_memo_block, false); rc != 0) {
      Fail(&file, rc, kTextDelete, fcb.memo.path);
    }
    commit.Note(fcb.memo.file);
  }
  TraversalFromState(&file);
  for (int i = 0; i < file.key_count(); ++i) {
    if (decl.keys[i].is_index()) continue;
    KeyFile* key = file.keys[i].get();
    if (int rc = key->DeleteSaved(number); rc != 0) {
      Fail(&file, rc, kTextDelete, key->path());
    }
    if (decl.keys[i].blanks_entered() || !key->saved_blank()) {
      commit.Note(key->file());
    }
    if (IsSequenceKey(file, i)) StateFromTraversal(&file);
  }
  ClearBits(&file, kStateRecordPresent);
  CommitOrStop(&file, &commit, kTextDelete);
  return 0;
}

namespace {

int BuildStatement(RecordFile* file, int only_key) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file->fcb;
  if (fcb.is_open() && fcb.shared()) {
    StopStatement(*file, kExclusiveAccessRequired, kTextBuild);
  }
  if (!fcb.is_open()) OpenImplicitly(file, kOpBuild, kTextBuild);
  fcb.operation = kOpBuild;
  const std::string log = LogFileName(fcb.path);
  if (platform::DosFileExists(log)) {
    StopStatement(*file, kLogoutAlreadyActive, kTextBuild);
  }
  // BUILD writes around the journal: everything in it goes to disk first.
  if (fcb.journal) {
    int replayed = 0;
    int rc = fcb.journal->Recover(true, &replayed);
    if (rc == 0) rc = fcb.journal->Checkpoint();
    if (rc != 0) StopNaming(*file, rc, fcb.journal->failed_path(), kTextBuild);
    // What was replayed changed the counts the rebuild goes by.
    if (replayed > 0) {
      if (rc = RefreshHeader(&fcb, false); rc != 0) {
        StopStatement(*file, rc, kTextBuild);
      }
    }
  }
  RebuildHooks hooks;
  hooks.close_key = [file](int index) {
    KeyFile* key = file->keys[index].get();
    if (!key->is_open()) return;
    file->fcb.open_files->Remove(key->file().handle());
    if (file->fcb.journal) file->fcb.journal->Detach(JournalKeyTag(index + 1));
    key->Close();
  };
  hooks.reopen_key = [file](int index) {
    const KeyDeclaration& decl = file->declaration().keys[index];
    const std::string path = decl.is_index()
                                 ? IndexFileName(file->fcb.path, index + 1)
                                 : KeyFileName(file->fcb.path, index + 1);
    KeyFile* key = file->keys[index].get();
    const int rc = key->Open(path, file->fcb.data.mode, decl);
    if (rc == 0) {
      file->fcb.open_files->Add(path, key->file().handle(),
                                decl.is_index() ? platform::OpenFileKind::kIndex
                                                : platform::OpenFileKind::kKey);
      if (file->fcb.journal && !decl.is_index()) {
        file->fcb.journal->Attach(JournalKeyTag(index + 1), key->file());
      }
    }
    return rc;
  };
  const RebuildResult result = RebuildKeys(&fcb, only_key, hooks);
  AttachTraversal(file);
  ClearBits(file, kStateRecordPresent);
  if (result.stop) StopNaming(*file, result.code, result.name, kTextBuild);
  return Return(result.code);
}

}  // namespace

int Build(RecordFile& file) { return BuildStatement(&file, -1); }

int Build(KeyRef key) {
  if (key.index < 0 || key.index >= key.file->key_count()) {
    StopStatement(*key.file, kInvalidRecordDeclaration, kTextBuild);
  }
  return BuildStatement(key.file, key.index);
}

}  // namespace taldo::files
