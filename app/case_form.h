// CASE_FORM: the one place where cases are added, changed and deleted.
//
// A table sets UPDATE_REQUEST to 1 (add), 2 (change) or 3 (delete), reads
// the case into the record buffer of CASES for a change or delete, and calls
// the form through the procedure table.  On return UPDATE_REQUEST is 0 when
// the form wrote its change and unchanged when the user left without
// writing.
//
// Before it changes or deletes a case the form holds the record and reads it
// again.  If another station changed it meanwhile, the message line shows
// "CHANGED BY ANOTHER STATION", the form shows the other station's version
// and the user edits that one.  If the record no longer holds the case the
// form showed (another station deleted it, and may have added another case
// in the freed record since), a change writes nothing: the message line
// shows "DELETED BY ANOTHER STATION", the user's version stays on the form,
// and completing the form again adds it as a new case.  A delete of such a
// case counts as done.
//
// Window 16 x 36 in 0x4F, placed next to the current position, with a
// double-line frame in 0x4E.  Fields:
//   1  entry without picture at (3, 34): the way out backwards;
//   2..9  the case's fields (case number to firm file number);
//   10 the remarks, a text field of 2 x 20 over the memo REMARKS;
//   11 entry without picture at (13, 32): reaching it writes the case;
//   12 pause field at (13, 32), empty prompt: the confirmation of a delete.
#ifndef TALDO_APP_CASE_FORM_H_
#define TALDO_APP_CASE_FORM_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/screen/screen_def.h"

namespace taldo::app {

// The window and its colours (PC text attributes, fixed).
inline constexpr int kFormHeight = 16;
inline constexpr int kFormWidth = 36;
inline constexpr uint8_t kFormColour = 0x4F;       // bright white on red
inline constexpr uint8_t kFormFrameColour = 0x4E;  // yellow on red
inline constexpr uint8_t kFormHighlight = 0x4E;    // yellow on red

// The message line: a screen string at (3, 4) of the window.
inline constexpr int kFormMessageRow = 3;
inline constexpr int kFormMessageColumn = 4;

// Field numbers.
inline constexpr int kFormFieldBack = 1;
inline constexpr int kFormFieldCaseNo = 2;
inline constexpr int kFormFieldCaption = 3;
inline constexpr int kFormFieldJudge = 4;
inline constexpr int kFormFieldActionCode = 5;
inline constexpr int kFormFieldStatus = 6;
inline constexpr int kFormFieldDate = 7;
inline constexpr int kFormFieldAtty = 8;
inline constexpr int kFormFieldAcct = 9;
inline constexpr int kFormFieldRemarks = 10;
inline constexpr int kFormFieldWrite = 11;
inline constexpr int kFormFieldConfirm = 12;

// The fields' names in the reasons row 25 gives when a field refuses to
// complete ("Case Number is required").
inline constexpr std::string_view kNameCaseNo = "Case Number";
inline constexpr std::string_view kNameCaption = "Caption";
inline constexpr std::string_view kNameJudge = "Judge";
inline constexpr std::string_view kNameActionCode = "Action Code";
inline constexpr std::string_view kNameStatus = "Status";
inline constexpr std::string_view kNameDate = "Date";
inline constexpr std::string_view kNameAtty = "Attorney";
inline constexpr std::string_view kNameAcct = "File Number";
inline constexpr std::string_view kNameRemarks = "Remarks";

// The texts of the message line.
inline constexpr std::string_view kMessageAdd = "Record will be Added";
inline constexpr std::string_view kMessageChange = "Record will be Changed";
inline constexpr std::string_view kMessageDelete = "Press Enter to Delete";
inline constexpr std::string_view kMessageChangedElsewhere =
    "CHANGED BY ANOTHER STATION";
inline constexpr std::string_view kMessageDeletedElsewhere =
    "DELETED BY ANOTHER STATION";

// The form's text of the program stop (STOP_TEXT, STRING 32).
inline constexpr int kStopTextLength = 32;

// The form's screen structure (built once; bound to the record and memo
// buffers of CASES()).
const screen::ScreenDef& CaseFormScreen();

// Whether a record read again still holds the case the form showed.  The
// form keeps the status byte and the bytes (record and memo) of the version
// it showed; under the hold it reads the record by its number again and
// passes `status_then`, `status_now` and whether the bytes and the case
// numbers (compared as the case number key compares, without regard to the
// case of a-z) are the same.
//
// A record's data changes only by PUT, which adds the rewritten bit to its
// status, or by DELETE and a later ADD in the freed record, which writes the
// status afresh without it.  So the record holds another case (or the same
// case added again) when its case number differs, when it lost the
// rewritten bit, or when its bytes differ and it has no rewritten bit.  A
// case number is what names a case, so one that another station changed by
// PUT counts as another case as well: the user's edit is then not written
// over it (completing the form again adds it).  A delete and an ADD of
// byte-identical data into a record never rewritten, or a delete and an ADD
// followed by a PUT, cannot be told from no change or a plain change this
// way.
enum class RecordAgain {
  kSame,       // the case as the form showed it
  kChanged,    // the same case, changed by another station
  kOtherCase,  // not the case the form showed: deleted, maybe re-used
};
RecordAgain CompareRecordAgain(uint8_t status_then, uint8_t status_now,
                               bool same_bytes, bool same_case_no);

// STOP_TEXT after a write that failed with `message`: "Error: ", the
// message, a blank and what was being done by `update_request` (1 "Adding
// to cases", 2 "Changing cases", 3 "Deleting from cases"), cut to 32
// characters and without trailing blanks.
std::string CaseFormStopText(int update_request, std::string_view message);

}  // namespace taldo::app

#endif  // TALDO_APP_CASE_FORM_H_
