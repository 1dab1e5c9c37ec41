// SET, SKIP, EOF, BOF, POINTER and the sequence position helpers.
#include "runtime/files/sequence.h"

#include <algorithm>

#include "runtime/core/error.h"
#include "runtime/files/change_stamp.h"
#include "runtime/files/journal.h"
#include "runtime/files/key_build.h"
#include "runtime/files/read_only_statement.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"

namespace taldo::files {
namespace {

// Key-file failures stop with the key file's path in the message rather than the data file's.
[[noreturn]] void StopOnKey(RecordFile* file, int rc, KeyFile* key,
                            std::string_view text) {
  StopNaming(*file, rc, key->path(), text);
}

// The key file of `index` for a statement: open, refreshed in shared mode.
KeyFile* KeyForStatement(RecordFile* file, int index, std::string_view text) {
  // An index outside the declared keys stops the statement as an invalid declaration.
  if (index < 0 || index >= file->key_count()) {
    StopStatement(*file, kInvalidRecordDeclaration, text);
  }
  KeyFile* key = file->keys[index].get();
  if (!key->is_open()) StopOnKey(file, kFileNotOpen, key, text);
  // Only shared files are refreshed here, so that entries written by other stations are seen.
  if (file->fcb.shared()) {
    if (int rc = key->Refresh(); rc != 0) StopOnKey(file, rc, key, text);
  }
  return key;
}

// The value of `value_key`'s components in the record buffer, fitted to the
// sequence key's length.
std::vector<uint8_t> ValueFor(RecordFile* file, int value_key, KeyFile* key) {
  if (value_key < 0 || value_key >= file->key_count()) {
    StopStatement(*file, kInvalidRecordDeclaration, kTextSet);
  }
  std::vector<uint8_t> value =
      BuildKey(file->declaration().keys[value_key], file->record());
  // The built value is padded with zero bytes or cut to the key's length; a 6-byte value on an
  // 8-byte key gains two zero bytes.
  value.resize(static_cast<size_t>(key->tree().key_length()), 0);
  return value;
}

// kEnd takes no argument, kNumber a record number or ordinal, kValue a key value built from the
// record buffer, and kValueAndRecord that value plus a record number.
enum class SetForm { kEnd, kNumber, kValue, kValueAndRecord };

// sequence_key is -1 for record order; fcb.sequence_key stores it plus one, so record order stores
// 0.
int SetStatement(RecordFile* file, int sequence_key, SetForm form,
                 int value_key, uint32_t n) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file->fcb;
  if (!fcb.is_open()) OpenImplicitly(file, kImplicitOpenForWrite, kTextSet);
  fcb.operation = kOpSet;
  fcb.sequence_mode = sequence_key < 0 ? kSequenceRecords : kSequenceKey;
  fcb.sequence_key = static_cast<uint16_t>(sequence_key + 1);
  // The read-only guard is built before the statement lock, so it is destroyed after it and keeps
  // its shared byte until the lock is gone.
  const ReadOnlyStatement read_only(file);
  const StatementLock lock(&fcb);
  if (int rc = BeginStatement(file); rc != 0) {
    StopStatement(*file, rc, kTextSet);
  }
  // The stamp is remembered so that a later SKIP, NEXT or PREVIOUS can notice a change by another
  // station.
  fcb.stamp_seen = CompareValue(fcb.stamp);
  ClearBits(file, kStateEof | kStateBof | kStateNextTakesPosition |
                      kStatePreviousTakesPosition | kStateAtEnd |
                      kStateOwnInsertion);
  const uint16_t both_take =
      kStateNextTakesPosition | kStatePreviousTakesPosition;

  if (sequence_key >= 0) {
    KeyFile* key = KeyForStatement(file, sequence_key, kTextSet);
    AttachTraversal(file);
    KeyTree& tree = key->tree();
    const uint32_t entries = tree.header().entries;
    KeyPosition at;
    int rc = 0;
    // An empty key sets both end flags and clears the traversal and position entry, so every later
    // step finds nothing.
    if (entries == 0) {
      SetBits(file, kStateEof | kStateBof | both_take);
      fcb.key_position = 0;
      file->traversal = KeyTraversal{};
      file->position_record = 0;
      file->position_value.clear();
    } else if (form == SetForm::kEnd) {
      SetBits(file, kStateAtEnd | both_take);
    } else if (form == SetForm::kNumber) {
      // Out-of-range ordinals are clamped. With 10 entries, n = 15 sets EOF and uses entry 10, and
      // n = 0 sets BOF and uses entry 1.
      if (n > entries) {
        SetBits(file, kStateEof);
        n = entries;
      } else if (n == 0) {
        SetBits(file, kStateBof);
        n = 1;
      }
      rc = tree.EntryAtOrdinal(n, &at);
      if (rc != 0) StopOnKey(file, rc, key, kTextSet);
      LoadPosition(file, key, at, kTextSet);
      SetBits(file, both_take);
    } else {
      const std::vector<uint8_t> value = ValueFor(file, value_key, key);
      const uint32_t record = form == SetForm::kValueAndRecord ? n : 0;
      rc = tree.Search(value.data(), record, &at);
      if (rc != 0) StopOnKey(file, rc, key, kTextSet);
      // A value beyond every entry sits on the last entry with EOF, and only PREVIOUS takes that
      // position.
      if (at.result == kSearchPastEnd) {
        rc = tree.LastEntry(&at);
        if (rc != 0) StopOnKey(file, rc, key, kTextSet);
        LoadPosition(file, key, at, kTextSet);
        SetBits(file, kStateEof | kStatePreviousTakesPosition);
      } else {
        LoadPosition(file, key, at, kTextSet);
        const bool exact = at.result == kSearchFound;
        // A value that is not found but lands on the key's first record is still before
        // everything, so BOF is set.
        if (!exact && at.record == tree.header().first_record) {
          SetBits(file, kStateBof);
        }
        SetBits(file, kStateNextTakesPosition);
        if (exact) SetBits(file, kStatePreviousTakesPosition);
      }
      // The position entry keeps the value searched for.
      file->position_value = value;
      // key_position now holds the record of the loaded entry, which LoadPosition copied from the
      // traversal.
      file->position_record = fcb.key_position;
    }
  } else if (fcb.highest_live == 0) {
    fcb.key_position = 0;
    SetBits(file, kStateEof | kStateBof);
  } else if (form == SetForm::kEnd) {
    SetBits(file, kStateAtEnd | both_take);
    fcb.key_position = 1;
  } else if (form == SetForm::kNumber) {
    // Record numbers are clamped to record_count. With 50 records, n = 80 becomes 50 with EOF, and
    // n = 0 becomes 1 with BOF.
    if (n > fcb.record_count) {
      n = fcb.record_count;
      SetBits(file, kStateEof);
    } else if (n == 0) {
      n = 1;
      SetBits(file, kStateBof);
    }
    fcb.key_position = n;
    SetBits(file, both_take);
  } else {
    // In record order the value key's tree only finds the starting record number; no traversal is
    // kept.
    KeyFile* key = KeyForStatement(file, value_key, kTextSet);
    const std::vector<uint8_t> value = ValueFor(file, value_key, key);
    const uint32_t record = form == SetForm::kValueAndRecord ? n : 0;
    KeyPosition at;
    if (int rc = key->tree().Search(value.data(), record, &at); rc != 0) {
      StopOnKey(file, rc, key, kTextSet);
    }
    if (at.result == kSearchPastEnd) {
      // Beyond the key's last entry: the position is past the highest live
      // record, so NEXT finds nothing and PREVIOUS takes the highest.
      fcb.key_position = fcb.highest_live;
      SetBits(file, kStateEof | kStatePreviousTakesPosition);
    } else {
      const bool exact = at.result == kSearchFound;
      fcb.key_position = at.record;
      SetBits(file, kStateNextTakesPosition);
      if (exact) SetBits(file, kStatePreviousTakesPosition);
      // Only an inexact match on the lowest live record counts as before the first record.
      if (!exact && at.record == fcb.lowest_live) SetBits(file, kStateBof);
    }
  }
  // This flag lets FindPositionAgain fall back to searching by value alone.
  SetBits(file, kStatePositionFromSet);
  return 0;
}

}  // namespace

void LoadPosition(RecordFile* file, KeyFile* key, const KeyPosition& at,
                  std::string_view text) {
  // The tree fills the traversal from the search result; the control block then copies its node,
  // index and record number.
  if (int rc = key->tree().LoadTraversal(at, &file->traversal); rc != 0) {
    StopOnKey(file, rc, key, text);
  }
  file->fcb.key_position = file->traversal.key_position;
  file->fcb.traversal_node_number = file->traversal.node;
  // The index is narrowed to a byte in the control block.
  file->fcb.traversal_index = static_cast<uint8_t>(file->traversal.index);
  PositionEntryFromTraversal(file);
}

void PositionEntryFromTraversal(RecordFile* file) {
  const KeyTraversal& t = file->traversal;
  file->position_record = t.key_position;
  // An index past the buffer (a position after the last entry) updates only the record number and
  // keeps the previous value.
  if (t.index >= 0 && t.index < t.buffer.count()) {
    const uint8_t* k = t.buffer.key(t.index);
    file->position_value.assign(k, k + t.buffer.key_length());
  }
}

int FindPositionAgain(RecordFile* file, KeyFile* key, std::string_view text) {
  KeyTree& tree = key->tree();
  std::vector<uint8_t> value = file->position_value;
  value.resize(static_cast<size_t>(tree.key_length()), 0);
  KeyPosition at;
  // The position is searched by value and record number first. A SET position past the end is
  // searched again with record 0, by value only.
  int rc = tree.Search(value.data(), file->position_record, &at);
  if (rc == 0 && at.result == kSearchPastEnd &&
      Has(*file, kStatePositionFromSet)) {
    rc = tree.Search(value.data(), 0, &at);
  }
  if (rc != 0) StopOnKey(file, rc, key, text);
  // After another station emptied the tree there is no entry to load, so the traversal is reset.
  if (tree.header().entries == 0) {
    file->traversal = KeyTraversal{};
    file->fcb.key_position = 0;
    return at.result;
  }
  if (int rc2 = tree.LoadTraversal(at, &file->traversal); rc2 != 0) {
    StopOnKey(file, rc2, key, text);
  }
  file->fcb.key_position = file->traversal.key_position;
  return at.result;
}

void AttachTraversal(RecordFile* file) {
  for (int i = 0; i < file->key_count(); ++i) {
    // sequence_key is one-based, so key i is the sequence key when it equals i + 1.
    const bool sequence = file->fcb.sequence_mode == kSequenceKey &&
                          file->fcb.sequence_key == i + 1;
    // Every other tree gets nullptr, so only the sequence key's tree moves the traversal.
    file->keys[i]->tree().set_traversal(sequence ? &file->traversal : nullptr);
  }
}

bool RefreshAndNoteChange(RecordFile* file, std::string_view text) {
  // Exclusive files never report a change.
  if (!file->fcb.shared()) return false;
  if (int rc = RefreshHeader(&file->fcb, true); rc != 0) {
    StopStatement(*file, rc, text);
  }
  const uint32_t seen = CompareValue(file->fcb.stamp);
  // The new stamp is remembered only when it differs, so each change is reported once.
  if (seen == file->fcb.stamp_seen) return false;
  file->fcb.stamp_seen = seen;
  return true;
}

int Set(RecordFile& file) {
  return SetStatement(&file, -1, SetForm::kEnd, 0, 0);
}
int Set(RecordFile& file, uint32_t record) {
  return SetStatement(&file, -1, SetForm::kNumber, 0, record);
}
int Set(RecordFile& file, KeyRef value_key) {
  return SetStatement(&file, -1, SetForm::kValue, value_key.index, 0);
}
int Set(RecordFile& file, KeyRef value_key, uint32_t record) {
  return SetStatement(&file, -1, SetForm::kValueAndRecord, value_key.index,
                      record);
}
int Set(KeyRef key) {
  return SetStatement(key.file, key.index, SetForm::kEnd, 0, 0);
}
int Set(KeyRef key, uint32_t ordinal) {
  return SetStatement(key.file, key.index, SetForm::kNumber, 0, ordinal);
}
int Set(KeyRef key, KeyRef value_key) {
  return SetStatement(key.file, key.index, SetForm::kValue, value_key.index, 0);
}
int Set(KeyRef key, KeyRef value_key, uint32_t record) {
  return SetStatement(key.file, key.index, SetForm::kValueAndRecord,
                      value_key.index, record);
}

int Skip(RecordFile& file, int32_t count) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  // SKIP of 0 or on a closed file does nothing and returns 0.
  if (!fcb.is_open() || count == 0) return 0;
  fcb.operation = kOpSkip;
  const ReadOnlyStatement read_only(&file);
  const StatementLock lock(&fcb);
  const bool changed = RefreshAndNoteChange(&file, kTextSkip);
  if (fcb.highest_live == 0) {
    SetBits(&file, kStateEof | kStateBof);
    return 0;
  }
  ClearBits(&file, kStateEof | kStateBof | kStateNextTakesPosition |
                       kStatePreviousTakesPosition);
  const bool forward = count > 0;
  // The step count is widened to 64 bits, so negating INT32_MIN cannot overflow.
  int64_t steps = forward ? count : -static_cast<int64_t>(count);
  if (fcb.sequence_mode == kSequenceKey) {
    KeyFile* key = SequenceKey(&file);
    // A missing sequence key ends the statement quietly, with 0.
    if (key == nullptr) return 0;
    if (changed) {
      if (int rc = key->Refresh(); rc != 0)
        StopOnKey(&file, rc, key, kTextSkip);
    }
    KeyTree& tree = key->tree();
    if (tree.header().entries == 0) {
      SetBits(&file, kStateEof | kStateBof);
      return 0;
    }
    // From the end position the first step lands on the first or last entry, so it uses up one
    // step.
    if (Has(file, kStateAtEnd)) {
      ClearBits(&file, kStateAtEnd | kStatePositionFromSet);
      KeyPosition at;
      const int rc = forward ? tree.FirstEntry(&at) : tree.LastEntry(&at);
      if (rc != 0) StopOnKey(&file, rc, key, kTextSkip);
      LoadPosition(&file, key, at, kTextSkip);
      --steps;
    } else if (fcb.shared() || Has(file, kStateOwnInsertion)) {
      FindPositionAgain(&file, key, kTextSkip);
      ClearBits(&file, kStateOwnInsertion);
    }
    for (; steps > 0; --steps) {
      bool moved = false;
      const int rc = forward ? tree.NextEntry(&file.traversal, &moved)
                             : tree.PreviousEntry(&file.traversal, &moved);
      if (rc != 0) StopOnKey(&file, rc, key, kTextSkip);
      // Stepping stops at the end of the key; leftover steps are dropped.
      if (!moved) break;
    }
    if (file.traversal.index >= file.traversal.buffer.count()) {
      // Found again past the end: the last entry is the position.
      bool moved = false;
      tree.PreviousEntry(&file.traversal, &moved);
    }
    fcb.key_position = file.traversal.key_position;
    PositionEntryFromTraversal(&file);
    // A single entry is both first and last, so EOF and BOF can both be set.
    if (fcb.key_position == tree.header().last_record) {
      SetBits(&file, kStateEof);
    }
    if (fcb.key_position == tree.header().first_record) {
      SetBits(&file, kStateBof);
    }
  } else {
    uint32_t pos = fcb.key_position;
    if (Has(file, kStateAtEnd)) {
      ClearBits(&file, kStateAtEnd | kStatePositionFromSet);
      // Starting just outside the live range makes the first step land on its edge. With
      // lowest_live 3 going forward, pos starts at 2 and steps to 3.
      pos = forward ? fcb.lowest_live - 1 : fcb.highest_live + 1;
    }
    while (steps > 0) {
      if (forward && pos >= fcb.highest_live) break;
      if (!forward && pos <= fcb.lowest_live) break;
      pos = forward ? pos + 1 : pos - 1;
      uint8_t status = 0;
      if (int rc = ReadStatus(&fcb, pos, &status); rc != 0) {
        StopStatement(file, rc, kTextSkip);
      }
      // Deleted records are passed over without using a step. For SKIP 2 from 3 with record 4
      // deleted: 4 (2 left), 5 (1 left), 6 (0 left).
      if (!(status & kStatusDeleted)) --steps;
    }
    // Clamping keeps the position inside the live range even when no step was taken.
    pos = std::clamp(pos, fcb.lowest_live, fcb.highest_live);
    fcb.key_position = pos;
    if (pos == fcb.highest_live) SetBits(&file, kStateEof);
    if (pos == fcb.lowest_live) SetBits(&file, kStateBof);
  }
  return 0;
}

namespace {

// Whether the header as this station last read or wrote it is still the
// file's: the journal shows no update since (locking.h, invariant 8).  The
// journal's state is read under the lock just before the header, and this
// station's own updates move both.
bool HeaderStillCurrent(FileControlBlock& fcb) {
  // A file without a journal is never counted as current, so EOF and BOF reread its header.
  return fcb.journal && fcb.journal->StillAt(fcb.journal->mark());
}

int EndFlag(RecordFile& file, uint16_t bit) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  // A closed file reports an end.
  if (!fcb.is_open()) return 1;
  if (fcb.shared() && !HeaderStillCurrent(fcb)) {
    // The stale header is reread under the read-only guard; false is passed where
    // RefreshAndNoteChange passes true.
    const ReadOnlyStatement read_only(&file);
    if (int rc = RefreshHeader(&fcb, false); rc != 0) {
      StopStatement(file, rc,
                    bit == kStateEof ? "ERROR IN EOF" : "ERROR IN BOF");
    }
  }
  // A file with no live record is at both ends, whatever the flags say.
  if (fcb.highest_live == 0) return 1;
  return Has(file, bit) ? 1 : 0;
}

}  // namespace

int Eof(RecordFile& file) { return EndFlag(file, kStateEof); }
int Bof(RecordFile& file) { return EndFlag(file, kStateBof); }

uint32_t Pointer(RecordFile& file) {
  core::SetErrorCode(0);
  // Without a present record the pointer is 0, even when current_record still holds an old number.
  if (!file.fcb.is_open() || !Has(file, kStateRecordPresent)) return 0;
  return file.fcb.current_record;
}

uint32_t Pointer(KeyRef key) {
  core::SetErrorCode(0);
  RecordFile* file = key.file;
  // The key form returns the current record's ordinal in that key's order. It takes the full
  // statement locks because it reads the tree.
  if (!file->fcb.is_open() || file->fcb.current_record == 0) return 0;
  const ReadOnlyStatement read_only(file);
  const StatementLock lock(&file->fcb);
  if (int rc = BeginStatement(file); rc != 0) {
    StopStatement(*file, rc, kTextPointer);
  }
  KeyFile* k = KeyForStatement(file, key.index, kTextPointer);
  uint32_t ordinal = 0;
  if (int rc = k->tree().OrdinalOfRecord(file->fcb.current_record, &ordinal);
      rc != 0) {
    StopOnKey(file, rc, k, kTextPointer);
  }
  return ordinal;
}

}  // namespace taldo::files
