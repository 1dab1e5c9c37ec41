/*
 * Takes and gives back the byte lock on the data file's header, retrying while another station
 * holds it. In debug builds it also checks that a shared set is written only while this lock is
 * held.
 */
#include "runtime/files/header_lock.h"

#include <cassert>
#include <optional>

#include "runtime/core/wait_notice.h"
#include "runtime/platform/dos_file.h"

namespace taldo::files {

int TakeHeaderLock(FileControlBlock* fcb) {
  // Read-only files never lock, and a take while the lock is already held does nothing, so taking
  // it again is harmless.
  if (fcb->read_only() || fcb->header_locked) return 0;
  std::optional<core::WaitNotice> notice;
  for (;;) {
    const platform::DosError error =
        platform::DosLockByte(fcb->data, kHeaderLockOffset);
    if (error.ok()) {
      fcb->header_locked = true;
      return 0;
    }
    // Noted as the last DOS error by DosLockByte.
    if (error.extended != platform::kDosExtendedLockViolation) {
      return error.code;
    }
    // Another station's update: a long one is shown, and a break answered.
    if (!notice) {
      // The notice is created only on the first refused try, so none appears when the byte is free
      // at once.
      notice.emplace(core::WaitReason::kHeaderLock, fcb->declaration->name);
    }
    notice->Turn();
    const WaitHooks& hooks = CurrentWaitHooks();
    if (hooks.poll_break) hooks.poll_break();
    platform::DosYield();
  }
}

void ReleaseHeaderLock(FileControlBlock* fcb) {
  if (!fcb->header_locked || fcb->read_only()) return;
  fcb->header_locked = false;
  platform::DosUnlockByte(fcb->data, kHeaderLockOffset);
}

void AssertMayWriteSet([[maybe_unused]] const FileControlBlock& fcb) {
  assert(MayWriteSet(fcb) && "a shared file written without the header lock");
}

}  // namespace taldo::files
