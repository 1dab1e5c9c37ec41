// The declaration of the case file CASES: one record per scheduled court
// action, a 40-character memo of remarks and five keys.  The record file
// manager creates, opens and checks the file from this declaration.
//
// Record layout (62 bytes; STRING fields blank padded, never terminated):
//   #  FIELD             TYPE    OFFSET LENGTH
//   1  CAS:CASE_NO       STRING  0      12
//   2  CAS:CAPTION       STRING  12     15
//   3  CAS:JUDGE         STRING  27     10
//   4  CAS:STATUS        STRING  37     3
//   5  CAS:DATE          LONG    40     4    standard date
//   6  CAS:ATTY          STRING  44     3
//   7  CAS:ACCT          STRING  47     13
//   8  CAS:ACTION_CODE   STRING  60     2
//
// Keys (all allow duplicates and ignore the case of a-z):
//   #  KEY               COMPONENTS                       LENGTH FLAGS
//   1  CAS:CASE_NO_KEY   CASE_NO, DATE                    16     0x30
//   2  CAS:CAPTION_KEY   CAPTION, DATE                    19     0x30
//   3  CAS:DATE_KEY      DATE, CASE_NO                    16     0x30
//   4  CAS:ATTY_KEY      ATTY, DATE, CAPTION              22     0x70
//   5  CAS:ACCT_KEY      ACCT, DATE                       17     0x70
// Keys 4 and 5 enter records whose key value is blank; 1 to 3 do not.
//
// A new data file is 462 bytes: the 85-byte header and a 377-byte
// declaration block (8 field descriptors of 27 bytes, four key descriptors
// of 31 bytes and one of 37).  Each record then takes 67 bytes.
#ifndef TALDO_APP_CASES_FILE_H_
#define TALDO_APP_CASES_FILE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/files/file_declaration.h"

namespace taldo::app {

// Record layout (fixed: it is the file's).
inline constexpr uint16_t kCasesRecordLength = 62;
inline constexpr uint16_t kCaseNoOffset = 0;
inline constexpr uint16_t kCaseNoLength = 12;
inline constexpr uint16_t kCaptionOffset = 12;
inline constexpr uint16_t kCaptionLength = 15;
inline constexpr uint16_t kJudgeOffset = 27;
inline constexpr uint16_t kJudgeLength = 10;
inline constexpr uint16_t kStatusOffset = 37;
inline constexpr uint16_t kStatusLength = 3;
inline constexpr uint16_t kDateOffset = 40;
inline constexpr uint16_t kDateLength = 4;
inline constexpr uint16_t kAttyOffset = 44;
inline constexpr uint16_t kAttyLength = 3;
inline constexpr uint16_t kAcctOffset = 47;
inline constexpr uint16_t kAcctLength = 13;
inline constexpr uint16_t kActionCodeOffset = 60;
inline constexpr uint16_t kActionCodeLength = 2;

// The memo REMARKS, also seen as two lines of 20 (REMARKS_LINE).
inline constexpr uint16_t kRemarksLength = 40;
inline constexpr uint16_t kRemarksLineLength = 20;
inline constexpr int kRemarksLines = 2;

// Attribute word: memo present, reuse deleted records, creatable.
inline constexpr uint16_t kCasesAttributes = 0x00A8;

// Field numbers (1-based, declaration order).
inline constexpr uint16_t kFieldCaseNo = 1;
inline constexpr uint16_t kFieldCaption = 2;
inline constexpr uint16_t kFieldJudge = 3;
inline constexpr uint16_t kFieldStatus = 4;
inline constexpr uint16_t kFieldDate = 5;
inline constexpr uint16_t kFieldAtty = 6;
inline constexpr uint16_t kFieldAcct = 7;
inline constexpr uint16_t kFieldActionCode = 8;

// Where each text field lies in the record, in field number order (fixed:
// the record layout).
struct TextFieldPlace {
  uint16_t field;
  uint16_t offset;
  uint16_t length;
};
inline constexpr TextFieldPlace kTextFieldPlaces[] = {
    {kFieldCaseNo, kCaseNoOffset, kCaseNoLength},
    {kFieldCaption, kCaptionOffset, kCaptionLength},
    {kFieldJudge, kJudgeOffset, kJudgeLength},
    {kFieldStatus, kStatusOffset, kStatusLength},
    {kFieldAtty, kAttyOffset, kAttyLength},
    {kFieldAcct, kAcctOffset, kAcctLength},
    {kFieldActionCode, kActionCodeOffset, kActionCodeLength},
};

// The place of the text field `field`; the date field has none.
constexpr TextFieldPlace TextFieldAt(uint16_t field) {
  for (const TextFieldPlace& p : kTextFieldPlaces) {
    if (p.field == field) return p;
  }
  return {field, 0, 0};
}

// The fields every case must have: the case form will not complete them
// blank (the date not without a valid date), and taldofile import refuses
// a row that lacks one.  A text field is missing when it is all blanks; the
// date when it is no standard date from 1801 to 2099.
inline constexpr uint16_t kRequiredFields[] = {kFieldCaseNo, kFieldCaption,
                                               kFieldStatus, kFieldDate};

constexpr bool IsRequiredField(uint16_t field) {
  for (uint16_t required : kRequiredFields) {
    if (required == field) return true;
  }
  return false;
}

// The required fields that the record `data` (62 bytes) lacks, in field
// number order; empty for a complete case.
std::vector<uint16_t> MissingRequiredFields(const uint8_t* data);

// Key numbers (0-based index into the declaration's keys; the key ordinal
// that names the key file is one more).
inline constexpr int kCaseNoKey = 0;
inline constexpr int kCaptionKey = 1;
inline constexpr int kDateKey = 2;
inline constexpr int kAttyKey = 3;
inline constexpr int kAcctKey = 4;

// The declaration of CASES (built once; lives for the whole program).
const files::FileDeclaration& CasesDeclaration();

// Its declaration image: the 377-byte block CREATE copies into the file.
std::vector<uint8_t> CasesDeclarationImage();

}  // namespace taldo::app

#endif  // TALDO_APP_CASES_FILE_H_
