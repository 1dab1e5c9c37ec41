// Critical device errors: a disk or character device (the printer) that
// fails during input or output.
//
// The failing operation does not return its error straight away.  It asks
// the installed CriticalErrorHandler what to do:
//   Retry   the operation is repeated;
//   Ignore  the program carries on as if the operation had succeeded;
//   Fail    the error goes back to the statement, which sets its error code;
//   Abort   the program ends: error code 71 "CRITICAL ERROR ABORT", exit
//           status 0, through the end sequence.
// The prompt that shows the choices belongs to the screen layer, which
// installs its handler at start-up.  Without one (no screen yet, tools,
// tests) the default handler answers Fail, so nothing waits for a key that
// nobody can type and nothing ends the program unasked.
//
// A platform operation marks a failure as critical by its extended error
// number: 19 + the critical error type, as the system numbers them (19 write
// protect ... 31 general failure).  Other failures (a full disk, a missing
// file) are ordinary errors and go back to the statement at once.
#ifndef TALDO_RUNTIME_CORE_CRITICAL_ERROR_H_
#define TALDO_RUNTIME_CORE_CRITICAL_ERROR_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/platform/dos_error.h"

namespace taldo::core {

enum class CriticalDevice : uint8_t {
  kDisk,       // offers Retry and Abort
  kCharacter,  // a character device, the printer: all four choices
};

// Critical error types (fixed: the system's numbers).
namespace critical_type {
inline constexpr int kWriteProtected = 0;
inline constexpr int kUnknownUnit = 1;
inline constexpr int kNotReady = 2;
inline constexpr int kUnknownCommand = 3;
inline constexpr int kCrcError = 4;
inline constexpr int kBadRequestLength = 5;
inline constexpr int kSeekError = 6;
inline constexpr int kUnknownMedia = 7;
inline constexpr int kSectorNotFound = 8;
inline constexpr int kOutOfPaper = 9;
inline constexpr int kWriteFault = 10;
inline constexpr int kReadFault = 11;
inline constexpr int kGeneralFailure = 12;
}  // namespace critical_type

// Fixed: the extended error number of critical type t is this + t.
inline constexpr int kFirstCriticalExtendedError = 19;
inline constexpr int kLastCriticalType = critical_type::kGeneralFailure;

// The choices, with the numbers the system's handler returns (fixed).
enum class CriticalAction : uint8_t {
  kIgnore = 0,
  kRetry = 1,
  kAbort = 2,
  kFail = 3,
};

// Fixed: the 8-character name of the printer device.
inline constexpr char kPrinterDeviceName[] = "PRN     ";

// What failed, as the prompt tells it.
struct CriticalError {
  CriticalDevice device = CriticalDevice::kCharacter;
  // Disk errors: the drive letter and whether the failure was a write.
  char drive = 'C';
  bool writing = true;
  // Character devices: the device's 8-character name ("PRN     ").
  std::string device_name = kPrinterDeviceName;
  int type = critical_type::kGeneralFailure;  // 0..12
  // A disk's file allocation table in memory is damaged (its own texts).
  bool allocation_table = false;
};

// Decides one critical error.  Implementations may show a prompt and read
// keys; they must not call into the application.
class CriticalErrorHandler {
 public:
  virtual ~CriticalErrorHandler() = default;
  virtual CriticalAction Decide(const CriticalError& error) = 0;
};

// Installs `handler` (not owned; it must outlive its installation).  Null
// puts the default handler back.
void SetCriticalErrorHandler(CriticalErrorHandler* handler);
CriticalErrorHandler& CurrentCriticalErrorHandler();

// True when the prompt offers `action` for `device`: disks only Retry and
// Abort, character devices all four.
bool CriticalActionOffered(CriticalDevice device, CriticalAction action);

// The critical type that `error` carries in its extended number, or nullopt
// for an ordinary failure.
std::optional<int> CriticalTypeOf(platform::DosError error);
// The error a platform operation reports for a critical failure of `type`:
// `code` as the basic number, 19 + type as the extended one.
platform::DosError CriticalDosError(int code, int type);

// Runs `operation` under the critical-error rules above.  Returns Ok when it
// succeeded or the handler answered Ignore, the operation's error when it
// failed in an ordinary way or the handler answered Fail.  Retry runs it
// again.  Abort never returns.  `what` describes the device; its `type` is
// taken from each failure.
platform::DosError RunDeviceOperation(
    const CriticalError& what,
    const std::function<platform::DosError()>& operation);

// Ends the program after an Abort answer: error code 71, the end sequence,
// exit status 0.
[[noreturn]] void CriticalErrorAbort();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_CRITICAL_ERROR_H_
