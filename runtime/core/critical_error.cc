/*
 * Runs device operations under a Retry, Ignore, Fail or Abort decision. RunDeviceOperation calls
 * the operation, reads a critical type out of the extended error number and asks the current
 * handler, looping for as long as the answer is Retry. The installed handler is a plain global
 * pointer. While it is null, a static handler that always answers Fail is used, so the loop
 * returns at the first critical failure.
 */
#include "runtime/core/critical_error.h"

#include "runtime/core/end_sequence.h"
#include "runtime/core/error.h"

namespace taldo::core {
namespace {

// Without a screen there is nobody to ask: the error goes to the statement.
class FailHandler : public CriticalErrorHandler {
 public:
  CriticalAction Decide(const CriticalError&) override {
    return CriticalAction::kFail;
  }
};

FailHandler& DefaultHandler() {
  static FailHandler handler;
  return handler;
}

CriticalErrorHandler* installed = nullptr;

}  // namespace

void SetCriticalErrorHandler(CriticalErrorHandler* handler) {
  installed = handler;
}

CriticalErrorHandler& CurrentCriticalErrorHandler() {
  return installed != nullptr ? *installed : DefaultHandler();
}

bool CriticalActionOffered(CriticalDevice device, CriticalAction action) {
  if (device == CriticalDevice::kCharacter) return true;
  return action == CriticalAction::kRetry || action == CriticalAction::kAbort;
}

std::optional<int> CriticalTypeOf(platform::DosError error) {
  if (error.ok()) return std::nullopt;
  // Example: extended number 21 gives type 2. Numbers 18 and 32 fall outside 0..12 and give
  // nullopt, an ordinary error.
  int type = error.extended - kFirstCriticalExtendedError;
  if (type < 0 || type > kLastCriticalType) return std::nullopt;
  return type;
}

platform::DosError CriticalDosError(int code, int type) {
  return {code, kFirstCriticalExtendedError + type};
}

platform::DosError RunDeviceOperation(
    const CriticalError& what,
    const std::function<platform::DosError()>& operation) {
  for (;;) {
    platform::DosError result = operation();
    std::optional<int> type = CriticalTypeOf(result);
    if (!type) return result;
    // The copy keeps the device details from `what` and takes only the type from this failure.
    CriticalError error = what;
    error.type = *type;
    switch (CurrentCriticalErrorHandler().Decide(error)) {
      case CriticalAction::kRetry:
        continue;
      case CriticalAction::kIgnore:
        return platform::DosError::Ok();
      case CriticalAction::kFail:
        return result;
      case CriticalAction::kAbort:
        // CriticalErrorAbort is declared noreturn, so this case does not fall through to the
        // return below.
        CriticalErrorAbort();
    }
    return result;  // an answer outside the four choices counts as Fail
  }
}

void CriticalErrorAbort() {
  // The error code is set first because EndProgram is expected not to come back.
  SetErrorCode(error_code::kCriticalErrorAbort);
  EndProgram(0);
}

}  // namespace taldo::core
