// Pieces the statement sources share; not for the application.
#ifndef TALDO_RUNTIME_FILES_STATEMENTS_INTERNAL_H_
#define TALDO_RUNTIME_FILES_STATEMENTS_INTERNAL_H_

#include <cstdint>
#include <string_view>

#include "runtime/files/file_control.h"
#include "runtime/files/header_lock.h"

namespace taldo::files {

// Statement texts of the stops (fixed).
inline constexpr std::string_view kTextOpen = "ERROR IN OPEN";
inline constexpr std::string_view kTextShare = "ERROR IN SHARE";
inline constexpr std::string_view kTextClose = "ERROR IN CLOSE";
inline constexpr std::string_view kTextSet = "ERROR IN SET";
inline constexpr std::string_view kTextNext = "ERROR IN NEXT";
inline constexpr std::string_view kTextPrevious = "ERROR IN PREVIOUS";
inline constexpr std::string_view kTextSkip = "ERROR IN SKIP";
inline constexpr std::string_view kTextGet = "ERROR FROM GET";
inline constexpr std::string_view kTextPointer = "ERROR IN POINTER";
inline constexpr std::string_view kTextAdd = "ERROR IN ADD";
inline constexpr std::string_view kTextPut = "ERROR IN PUT";
inline constexpr std::string_view kTextDelete = "ERROR IN DELETE";
inline constexpr std::string_view kTextHold = "ERROR IN HOLD";
inline constexpr std::string_view kTextRelease = "ERROR IN RELEASE";
inline constexpr std::string_view kTextBuild = "ERROR IN BUILD";
inline constexpr std::string_view kTextCreate = "ERROR IN CREATE";

// Implicit open modes (fixed): SET and ADD, GET and HOLD, BUILD.
inline constexpr uint8_t kImplicitOpenForWrite = 1;
inline constexpr uint8_t kImplicitOpenForRead = 2;

// The OPEN steps for `operation` (kOpOpen, kOpShare, an implicit mode or
// kOpBuild, which opens no key files).  Returns the code; `*stop` tells
// whether the code is one that stops whatever the mode (then `*name` is the
// file to name, empty for the statement's text).
int OpenSteps(RecordFile* file, uint8_t operation, bool* stop,
              std::string* name);
// An implicit open of a closed file; every error stops with `text`.
void OpenImplicitly(RecordFile* file, uint8_t operation, std::string_view text);

// Reads record `number` for GET, NEXT or PREVIOUS under the header lock,
// honouring an armed hold (the wait of locking.h invariant 5): returns 0 with
// the record (and memo) read, 0 with fcb.record_prefix deleted for a deleted
// record (nothing else read), or 43 when the hold wait ran out.  `hold_armed`
// and `hold_wait` are what the statement disarmed at its start.
int ReadForStatement(RecordFile* file, uint32_t number, bool hold_armed,
                     int32_t hold_wait, std::string_view text);

// The first step of GET, NEXT and PREVIOUS: clear this station's hold on
// the current record and disarm HOLD.  Returns whether HOLD was armed.
bool ReleaseOwnHoldAndDisarm(RecordFile* file, int32_t* hold_wait,
                             std::string_view text);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_STATEMENTS_INTERNAL_H_
