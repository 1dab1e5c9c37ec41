/*
 * Builds the CASES declaration once and checks a record for required fields. The order of the
 * AddField calls numbers the fields 1 to 8, and the keys refer to their components by those
 * numbers, so it must stay in step with the kField constants. The order of the AddKey calls gives
 * the key indexes kCaseNoKey to kAcctKey.
 */
#include "app/cases_file.h"

#include "runtime/core/byte_order.h"
#include "runtime/core/standard_date.h"

namespace taldo::app {
namespace {

using files::FileDeclaration;
using files::ValueKind;

constexpr uint8_t kKeyNoBlanks =
    files::kKeyFlagDuplicates | files::kKeyFlagCaseInsensitive;  // 0x30
constexpr uint8_t kKeyWithBlanks =
    kKeyNoBlanks | files::kKeyFlagBlanksEntered;  // 0x70

FileDeclaration BuildCases() {
  FileDeclaration d;
  d.name = "CASES.DAT";
  d.prefix = "CAS";
  d.second_prefix = "";
  d.record_name = "RECORD";
  d.memo_name = "REMARKS";
  d.attributes = kCasesAttributes;
  d.record_length = kCasesRecordLength;
  d.memo_length = kRemarksLength;
  d.second_memo_word = 0;

  // Every text field is a blank-padded string of the given length.
  auto text = [&d](const char* name, uint16_t length) {
    return files::AddField(&d, name, files::kTypeString, ValueKind::kString,
                           length);
  };
  text("CAS:CASE_NO", kCaseNoLength);
  text("CAS:CAPTION", kCaptionLength);
  text("CAS:JUDGE", kJudgeLength);
  text("CAS:STATUS", kStatusLength);
  files::AddField(&d, "CAS:DATE", files::kTypeLong, ValueKind::kLong,
                  kDateLength);
  text("CAS:ATTY", kAttyLength);
  text("CAS:ACCT", kAcctLength);
  text("CAS:ACTION_CODE", kActionCodeLength);

  files::AddKey(&d, "CAS:CASE_NO_KEY", kKeyNoBlanks,
                {kFieldCaseNo, kFieldDate});
  files::AddKey(&d, "CAS:CAPTION_KEY", kKeyNoBlanks,
                {kFieldCaption, kFieldDate});
  files::AddKey(&d, "CAS:DATE_KEY", kKeyNoBlanks, {kFieldDate, kFieldCaseNo});
  // The attorney and file-number keys use kKeyWithBlanks, so a case whose attorney or file number
  // is blank still gets an entry in these keys.
  files::AddKey(&d, "CAS:ATTY_KEY", kKeyWithBlanks,
                {kFieldAtty, kFieldDate, kFieldCaption});
  files::AddKey(&d, "CAS:ACCT_KEY", kKeyWithBlanks, {kFieldAcct, kFieldDate});
  return d;
}

}  // namespace

const FileDeclaration& CasesDeclaration() {
  // The declaration is built on the first call and never freed, so the returned reference stays
  // valid.
  static const FileDeclaration* declaration = new FileDeclaration(BuildCases());
  return *declaration;
}

std::vector<uint16_t> MissingRequiredFields(const uint8_t* data) {
  std::vector<uint16_t> missing;
  for (uint16_t field : kRequiredFields) {
    // A date counts as missing when DateParts rejects the stored 32-bit value, so zero or an
    // out-of-range date is reported.
    if (field == kFieldDate) {
      if (!core::DateParts(core::GetI32(data + kDateOffset))) {
        missing.push_back(field);
      }
      continue;
    }
    const TextFieldPlace p = TextFieldAt(field);
    bool blank = true;
    // The scan stops at the first non-blank byte. For example, a status of "A" followed by two
    // blanks is not missing.
    for (uint16_t i = 0; i < p.length && blank; ++i) {
      blank = data[p.offset + i] == ' ';
    }
    if (blank) missing.push_back(field);
  }
  return missing;
}

std::vector<uint8_t> CasesDeclarationImage() {
  return files::DeclarationImage(CasesDeclaration());
}

}  // namespace taldo::app
