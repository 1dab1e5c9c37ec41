// The wait for a record held by another station (GET, NEXT and PREVIOUS with
// HOLD armed), and the hold bookkeeping those reads share.
#include <optional>

#include "runtime/core/error.h"
#include "runtime/core/wait_notice.h"
#include "runtime/files/statements_internal.h"
#include "runtime/platform/clock.h"

namespace taldo::files {
namespace {

// Tenths of a second per tick: ticks x 100 div 182 (fixed).
constexpr uint64_t kTenthsPerTickNumerator = 100;
constexpr uint64_t kTenthsPerTickDenominator = 182;

uint64_t TenthsSince(uint64_t start_ticks) {
  const uint64_t now = platform::CurrentClock().Ticks();
  const uint64_t ticks = now >= start_ticks ? now - start_ticks : 0;
  return ticks * kTenthsPerTickNumerator / kTenthsPerTickDenominator;
}

// Reads record `number` (prefix, data when live, memo).  DOS failures stop.
void ReadOrStop(RecordFile* file, uint32_t number, std::string_view text) {
  const int rc = ReadRecord(&file->fcb, number);
  if (rc != 0) StopStatement(*file, rc, text);
}

}  // namespace

bool ReleaseOwnHoldAndDisarm(RecordFile* file, int32_t* hold_wait,
                             std::string_view text) {
  FileControlBlock& fcb = file->fcb;
  if (Has(*file, kStateHeldHere) && fcb.current_record != 0) {
    uint8_t status = 0;
    int rc = ReadStatus(&fcb, fcb.current_record, &status);
    if (rc == 0) {
      fcb.record_prefix.status = status;
      rc = ClearHeldBit(&fcb, fcb.current_record);
    }
    if (rc != 0) StopStatement(*file, rc, text);
  }
  ClearBits(file, kStateHeldHere);
  const bool armed = Has(*file, kStateHoldArmed);
  ClearBits(file, kStateHoldArmed);
  *hold_wait = fcb.hold_wait;
  return armed;
}

int ReadForStatement(RecordFile* file, uint32_t number, bool hold_armed,
                     int32_t hold_wait, std::string_view text) {
  FileControlBlock& fcb = file->fcb;
  ReadOrStop(file, number, text);
  bool wait_running = false;
  uint64_t wait_start = 0;
  file->hold_timer_running = false;
  std::optional<core::WaitNotice> notice;
  while (hold_armed && !fcb.record_prefix.deleted() &&
         fcb.record_prefix.held()) {
    // Held by another station: poll until it is free, the hold wait runs
    // out, or the holder counts as gone.  The lock is given up meanwhile and
    // taken again before the next look.
    ReleaseHeaderLock(&fcb);
    if (!notice)
      notice.emplace(core::WaitReason::kHeldRecord, file->declaration().name);
    notice->Turn();
    if (hold_wait >= 0) {
      if (!wait_running) {
        wait_running = true;
        wait_start = platform::CurrentClock().Ticks();
      } else if (TenthsSince(wait_start) >=
                 static_cast<uint64_t>(hold_wait) * 10) {
        return kRecordAlreadyHeld;
      }
    }
    const int32_t interval = AbandonInterval();
    bool cleared = false;
    if (interval > 0) {
      if (!file->hold_timer_running) {
        file->hold_timer_running = true;
        file->hold_timer_ticks = platform::CurrentClock().Ticks();
      } else if (TenthsSince(file->hold_timer_ticks) >=
                 static_cast<uint64_t>(interval)) {
        cleared = true;
        file->hold_timer_ticks = platform::CurrentClock().Ticks();
      }
    }
    const WaitHooks& hooks = CurrentWaitHooks();
    if (hooks.poll_break) hooks.poll_break();
    if (fcb.shared()) {
      const int rc = RefreshHeader(&fcb, true);
      if (rc != 0) StopStatement(*file, rc, text);
    }
    if (cleared) {
      // The holder is taken to be gone: clear its mark on disk.
      uint8_t status = 0;
      int rc = ReadStatus(&fcb, number, &status);
      if (rc == 0 && (status & kStatusHeld)) {
        fcb.record_prefix.status = status;
        rc = ClearHeldBit(&fcb, number);
      }
      if (rc != 0) StopStatement(*file, rc, text);
    }
    ReadOrStop(file, number, text);
  }
  if (fcb.record_prefix.deleted()) return 0;
  if (hold_armed) {
    const int rc = SetHeldBit(&fcb, number);
    if (rc != 0) StopStatement(*file, rc, text);
    SetBits(file, kStateHeldHere);
  }
  ReadMemoOrStop(file, text);
  return 0;
}

}  // namespace taldo::files
