// NEXT and PREVIOUS: one routine, mirrored by direction.
#include "runtime/core/error.h"
#include "runtime/files/key_build.h"
#include "runtime/files/sequence.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"

namespace taldo::files {
namespace {

struct Direction {
  bool forward;
  uint8_t operation;
  uint16_t end_bit;      // EOF for NEXT, BOF for PREVIOUS
  uint16_t take_bit;     // 0x0020 for NEXT, 0x0040 for PREVIOUS
  uint16_t restore_bit;  // set with end_bit when no entry is left
  std::string_view text;
};

constexpr Direction kForward{true,
                             kOpNext,
                             kStateEof,
                             kStateNextTakesPosition,
                             kStatePreviousTakesPosition,
                             "ERROR IN NEXT"};
constexpr Direction kBackward{false,
                              kOpPrevious,
                              kStateBof,
                              kStatePreviousTakesPosition,
                              kStateNextTakesPosition,
                              "ERROR IN PREVIOUS"};

int Return(int code) {
  core::SetErrorCode(code);
  return code;
}

// One step of the record number order (step 5).  False past either end.
bool StepRecords(RecordFile* file, const Direction& d, uint32_t* pos) {
  FileControlBlock& fcb = file->fcb;
  if (Has(*file, kStateAtEnd)) {
    ClearBits(file, kStateAtEnd | d.take_bit);
    *pos = d.forward ? 1 : fcb.highest_live;
  } else if (Has(*file, d.take_bit)) {
    ClearBits(file, d.take_bit);
  } else {
    *pos = d.forward ? *pos + 1 : *pos - 1;
  }
  return *pos >= 1 && *pos <= fcb.record_count;
}

// One step of key order (step 6).  `first_pass` allows finding the position
// again.  False when no further entry exists.
bool StepKey(RecordFile* file, KeyFile* key, const Direction& d,
             bool first_pass, bool changed) {
  KeyTree& tree = key->tree();
  if (tree.header().entries == 0) return false;
  if (Has(*file, kStateAtEnd)) {
    ClearBits(file, kStateAtEnd | kStateNextTakesPosition | d.take_bit |
                        kStatePositionFromSet | kStateOwnInsertion);
    KeyPosition at;
    const int rc = d.forward ? tree.FirstEntry(&at) : tree.LastEntry(&at);
    if (rc != 0) {
      EndStatement(file);
      StopNaming(*file, rc, key->path(), d.text);
    }
    LoadPosition(file, key, at, d.text);
    return true;
  }
  if (first_pass && (changed || Has(*file, kStateOwnInsertion))) {
    const int result = FindPositionAgain(file, key, d.text);
    const bool exact = result == kSearchFound;
    if (Has(*file, kStatePositionFromSet)) {
      if (d.forward) {
        SetBits(file, kStateNextTakesPosition);
      } else if (exact) {
        SetBits(file, kStatePreviousTakesPosition);
      }
    } else {
      ClearBits(file, kStateOwnInsertion);
      if (d.forward) {
        ClearBits(file, kStateNextTakesPosition);
        if (!exact) SetBits(file, kStateNextTakesPosition);
      } else {
        ClearBits(file, kStatePreviousTakesPosition);
      }
    }
  }
  ClearBits(file, kStatePositionFromSet);
  KeyTraversal& t = file->traversal;
  if (Has(*file, d.take_bit)) {
    ClearBits(file, d.take_bit);
    if (t.index < 0 || t.index >= t.buffer.count()) {
      // The position lies past the last entry: only PREVIOUS finds one.
      if (d.forward) return false;
    } else {
      file->fcb.key_position = t.key_position;
      return true;
    }
  }
  bool moved = false;
  const int rc =
      d.forward ? tree.NextEntry(&t, &moved) : tree.PreviousEntry(&t, &moved);
  if (rc != 0) {
    EndStatement(file);
    StopNaming(*file, rc, key->path(), d.text);
  }
  if (moved) file->fcb.key_position = t.key_position;
  return moved;
}

int Read(RecordFile& file, const Direction& d) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  if (!fcb.is_open()) {
    SetBits(&file, d.end_bit);
    return Return(kRecordNotAvailable);
  }
  fcb.operation = d.operation;
  const bool changed = RefreshAndNoteChange(&file, d.text);
  int32_t hold_wait = -1;
  const bool armed = ReleaseOwnHoldAndDisarm(&file, &hold_wait, d.text);
  if (fcb.highest_live == 0) {
    SetBits(&file, d.end_bit);
    EndStatement(&file);
    return Return(kRecordNotAvailable);
  }
  ClearBits(&file,
            kStateEof | kStateBof | kStateRecordPresent | kStateHeldHere);
  // NEXT clears 0x0040 and PREVIOUS 0x0020 at this point (the mirror bits).
  ClearBits(&file, d.restore_bit);

  KeyFile* key = nullptr;
  if (fcb.sequence_mode == kSequenceKey) {
    key = SequenceKey(&file);
    if (key == nullptr) {
      EndStatement(&file);
      StopStatement(file, kFileNotOpen, d.text);
    }
    if (changed) {
      if (int rc = key->Refresh(); rc != 0) {
        EndStatement(&file);
        StopNaming(file, rc, key->path(), d.text);
      }
    }
  } else if (fcb.sequence_mode != kSequenceRecords) {
    EndStatement(&file);
    StopStatement(file, kInvalidRecordDeclaration, d.text);
  }

  const uint32_t old_position = fcb.key_position;
  const KeyTraversal old_traversal = file.traversal;
  uint32_t pos = fcb.key_position;
  bool first_pass = true;
  for (;;) {
    const bool found = key != nullptr
                           ? StepKey(&file, key, d, first_pass, changed)
                           : StepRecords(&file, d, &pos);
    first_pass = false;
    if (key != nullptr) pos = fcb.key_position;
    if (!found || pos < 1 || pos > fcb.record_count) {
      fcb.key_position = old_position;
      file.traversal = old_traversal;
      SetBits(&file, d.end_bit | d.restore_bit);
      EndStatement(&file);
      return Return(kRecordNotAvailable);
    }
    fcb.key_position = pos;
    const int rc = ReadForStatement(&file, pos, armed, hold_wait, d.text);
    if (rc != 0) {
      // Left where it was, so that the same NEXT can be tried again.
      fcb.key_position = old_position;
      file.traversal = old_traversal;
      EndStatement(&file);
      return Return(rc);
    }
    if (!fcb.record_prefix.deleted()) break;
  }

  if (key != nullptr) {
    const KeyHeader& h = key->tree().header();
    if (pos == (d.forward ? h.last_record : h.first_record)) {
      SetBits(&file, d.end_bit);
    }
    file.position_record = pos;
    file.position_value = BuildKey(key->declaration(), file.record());
  } else if (pos == (d.forward ? fcb.highest_live : fcb.lowest_live)) {
    SetBits(&file, d.end_bit);
  }
  SetBits(&file, kStateRecordPresent);
  ClearBits(&file, kStateNextTakesPosition);
  fcb.current_record = pos;
  SaveKeyValues(&file);
  EndStatement(&file);
  return 0;
}

}  // namespace

int Next(RecordFile& file) { return Read(file, kForward); }
int Previous(RecordFile& file) { return Read(file, kBackward); }

}  // namespace taldo::files
