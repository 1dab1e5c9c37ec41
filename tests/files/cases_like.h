// A declaration with the case file's layout for the file-manager tests (the
// application's own declaration lives in a layer above this one): CASE_NO 12,
// CAPTION 15, JUDGE 10, STATUS 3, DATE long, ATTY 3, ACCT 13, ACTION_CODE 2; a
// 40-character memo; five keys.
#ifndef TALDO_TESTS_FILES_CASES_LIKE_H_
#define TALDO_TESTS_FILES_CASES_LIKE_H_

#include <cstdint>
#include <string>

#include "runtime/files/file_declaration.h"

namespace taldo::files {

// Writes `s` into the text field of `length` bytes at `offset` of a record,
// filled out with blanks.
inline void PutText(uint8_t* record, int offset, int length,
                    const std::string& s) {
  for (int i = 0; i < length; ++i) {
    record[offset + i] =
        i < static_cast<int>(s.size()) ? static_cast<uint8_t>(s[i]) : ' ';
  }
}

inline FileDeclaration CasesLike(uint8_t case_no_flags = 0x30) {
  FileDeclaration d;
  d.name = "CASES.DAT";
  d.prefix = "CAS";
  d.record_name = "RECORD";
  d.memo_name = "REMARKS";
  d.attributes = 0x00A8;
  d.record_length = 62;
  d.memo_length = 40;
  auto text = [&d](const char* name, uint16_t length) {
    AddField(&d, name, kTypeString, ValueKind::kString, length);
  };
  text("CAS:CASE_NO", 12);
  text("CAS:CAPTION", 15);
  text("CAS:JUDGE", 10);
  text("CAS:STATUS", 3);
  AddField(&d, "CAS:DATE", kTypeLong, ValueKind::kLong, 4);
  text("CAS:ATTY", 3);
  text("CAS:ACCT", 13);
  text("CAS:ACTION_CODE", 2);
  AddKey(&d, "CAS:CASE_NO_KEY", case_no_flags, {1, 5});
  AddKey(&d, "CAS:CAPTION_KEY", 0x30, {2, 5});
  AddKey(&d, "CAS:DATE_KEY", 0x30, {5, 1});
  AddKey(&d, "CAS:ATTY_KEY", 0x70, {6, 5, 2});
  AddKey(&d, "CAS:ACCT_KEY", 0x70, {7, 5});
  return d;
}

}  // namespace taldo::files

#endif  // TALDO_TESTS_FILES_CASES_LIKE_H_
