// GET, HOLD, RELEASE and STALEWAIT.
#include <algorithm>
#include <cstdint>

#include "runtime/core/error.h"
#include "runtime/core/keyboard_break_poll.h"
#include "runtime/files/key_build.h"
#include "runtime/files/read_only_statement.h"
#include "runtime/files/statements.h"
#include "runtime/files/statements_internal.h"

namespace taldo::files {
namespace {

// The longest abandon interval kept exactly; longer ones are cut to it so
// that the interval in tenths stays within its 32 bits.
constexpr int32_t kMaxStaleSeconds = INT32_MAX / 10;

// Sets the shared error code and returns it, so a statement's result and the error code it leaves
// always agree.
int Return(int code) {
  core::SetErrorCode(code);
  return code;
}

// The key file of `key` ready for a search: open, and refreshed in shared
// mode.  Failures stop.
KeyFile* ReadyKey(RecordFile* file, int index, std::string_view text) {
  if (index < 0 || index >= file->key_count()) {
    StopStatement(*file, kInvalidRecordDeclaration, text);
  }
  KeyFile* key = file->keys[index].get();
  // A key file that is not open stops with kKeyErrorNotOpen. Refresh runs only when the file is
  // shared, and a failed refresh also stops, naming the key file's path.
  int rc = key->is_open() ? 0 : kKeyErrorNotOpen;
  if (rc == 0 && file->fcb.shared()) rc = key->Refresh();
  if (rc != 0) StopNaming(*file, rc, key->path(), text);
  return key;
}

enum class GetBy { kRecord, kKeyValue, kOrdinal };

int GetStatement(RecordFile* file, GetBy by, int key_index, uint32_t n) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file->fcb;
  if (!fcb.is_open()) OpenImplicitly(file, kImplicitOpenForRead, kTextGet);
  fcb.operation = kOpGet;
  const ReadOnlyStatement read_only(file);
  const StatementLock lock(&fcb);
  if (int rc = BeginStatement(file); rc != 0) {
    StopStatement(*file, rc, kTextGet);
  }
  // This station's hold ends under the lock, as every write of the file.
  int32_t hold_wait = -1;
  // The armed flag and wait taken here are passed to ReadForStatement below, so a HOLD set before
  // this GET applies to the record it reads.
  const bool armed = ReleaseOwnHoldAndDisarm(file, &hold_wait, kTextGet);
  // Cleared before the lookup so that a GET which fails leaves no record marked present or held
  // here.
  ClearBits(file, kStateRecordPresent | kStateHeldHere);

  uint32_t number = n;
  // With no live records the key search is skipped, and the range check below reports
  // kRecordNotFound.
  if (by != GetBy::kRecord && fcb.highest_live != 0) {
    KeyFile* key = ReadyKey(file, key_index, kTextGet);
    KeyPosition at;
    int rc = 0;
    if (by == GetBy::kKeyValue) {
      const std::vector<uint8_t> value =
          BuildKey(key->declaration(), file->record());
      rc = key->tree().Search(value.data(), 0, &at);
      // Only an exact match gives a record. Any other search result gives 0, which the range check
      // turns into kRecordNotFound.
      number = at.result == kSearchFound ? at.record : 0;
    } else {
      rc = key->tree().EntryAtOrdinal(n, &at);
      number = at.record;
    }
    if (rc != 0) StopNaming(*file, rc, key->path(), kTextGet);
  }
  // Record 0 and numbers past record_count are both not found; with record_count 10, n = 11
  // returns kRecordNotFound.
  if (fcb.highest_live == 0 || number < 1 || number > fcb.record_count) {
    return Return(kRecordNotFound);
  }
  const int rc = ReadForStatement(file, number, armed, hold_wait, kTextGet);
  if (rc != 0) return Return(rc);
  // A deleted record reads without error but counts as not found, and kStateRecordPresent stays
  // clear.
  if (fcb.record_prefix.deleted()) return Return(kRecordNotFound);
  SetBits(file, kStateRecordPresent);
  fcb.current_record = number;
  SaveKeyValues(file);
  return 0;
}

}  // namespace

int Get(RecordFile& file, uint32_t record) {
  return GetStatement(&file, GetBy::kRecord, 0, record);
}

int Get(RecordFile& file, KeyRef key) {
  // A key of another file stops the statement rather than returning a code.
  if (key.file != &file) StopStatement(file, kStopNotAFile, kTextGet);
  return GetStatement(&file, GetBy::kKeyValue, key.index, 0);
}

int Get(KeyRef key, uint32_t ordinal) {
  return GetStatement(key.file, GetBy::kOrdinal, key.index, ordinal);
}

int Hold(RecordFile& file, std::optional<int32_t> seconds) {
  core::SetErrorCode(0);
  if (!file.fcb.is_open()) {
    OpenImplicitly(&file, kImplicitOpenForRead, kTextHold);
  }
  // A negative wait is clamped to 0 and no value gives -1, so Hold(f, -5) stores 0. HOLD itself
  // reads nothing; it only arms the file.
  file.fcb.hold_wait =
      seconds.has_value() ? std::max<int32_t>(*seconds, 0) : -1;
  SetBits(&file, kStateHoldArmed);
  return 0;
}

int Release(RecordFile& file) {
  core::SetErrorCode(0);
  FileControlBlock& fcb = file.fcb;
  if (!fcb.is_open()) return Return(kRecordNotAvailable);
  const StatementLock lock(&fcb);
  if (int rc = BeginStatement(&file); rc != 0) {
    StopStatement(file, rc, kTextRelease);
  }
  // The hold is disarmed even when there is no current record to release.
  ClearBits(&file, kStateHoldArmed | kStateHeldHere);
  if (!Has(file, kStateRecordPresent) || fcb.current_record == 0) {
    return Return(kRecordNotAvailable);
  }
  // The held bit is cleared on disk only when the record's prefix shows it held.
  if (fcb.record_prefix.held()) {
    if (int rc = ClearHeldBit(&fcb, fcb.current_record); rc != 0) {
      StopStatement(file, rc, kTextRelease);
    }
  }
  return 0;
}

int StaleWait(std::optional<int32_t> seconds) {
  core::SetErrorCode(0);
  int32_t tenths = 0;
  // A wait of 0 becomes 1 tenth, and no value or a negative one gives 0.
  if (seconds.has_value() && *seconds == 0) tenths = 1;
  if (seconds.has_value() && *seconds > 0) {
    // 5 seconds gives 50 tenths. Anything above kMaxStaleSeconds (214748364) gives 2147483640,
    // which keeps the interval inside int32_t.
    tenths =
        *seconds > kMaxStaleSeconds ? kMaxStaleSeconds * 10 : *seconds * 10;
  }
  SetAbandonInterval(tenths);
  return 0;
}

void InstallBreakPollInWaits() {
  WaitHooks hooks = CurrentWaitHooks();
  // Only poll_break is replaced; the other hooks are kept from CurrentWaitHooks.
  hooks.poll_break = [] { core::PollKeyboardBreak(); };
  SetWaitHooks(std::move(hooks));
}

}  // namespace taldo::files
