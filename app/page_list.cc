/*
 * Gives names to the CASES record buffer (CasesFields) and to the page list's 64-byte entry
 * (PageList), and copies between the two. A CasesFields is built where it is used and views
 * CASES().record() at the offsets from cases_file.h. FromRecord fills the entry from the record;
 * KeyFieldsToRecord writes back only the chosen key fields.
 */
#include "app/page_list.h"

#include <algorithm>
#include <span>

#include "app/case_table_layout.h"
#include "app/cases_file.h"
#include "app/globals.h"

namespace taldo::app {
namespace {

uint8_t* Record() { return CASES().record(); }

}  // namespace

// Each view is bound to the record buffer's address when the object is constructed.
CasesFields::CasesFields()
    : case_no(Record() + kCaseNoOffset, kCaseNoLength),
      caption(Record() + kCaptionOffset, kCaptionLength),
      judge(Record() + kJudgeOffset, kJudgeLength),
      status(Record() + kStatusOffset, kStatusLength),
      date(Record() + kDateOffset),
      atty(Record() + kAttyOffset, kAttyLength),
      acct(Record() + kAcctOffset, kAcctLength),
      action_code(Record() + kActionCodeOffset, kActionCodeLength) {}

// Each of the eight fields gets `mode`; only kBlank also fills the memo buffer with blanks.
void CasesFields::Clear(core::ClearMode mode) const {
  for (const core::Var* f : {static_cast<const core::Var*>(&case_no),
                             static_cast<const core::Var*>(&caption),
                             static_cast<const core::Var*>(&judge),
                             static_cast<const core::Var*>(&status),
                             static_cast<const core::Var*>(&date),
                             static_cast<const core::Var*>(&atty),
                             static_cast<const core::Var*>(&acct),
                             static_cast<const core::Var*>(&action_code)}) {
    f->Clear(mode);
  }
  if (mode == core::ClearMode::kBlank) {
    std::vector<uint8_t>& memo = CASES().memo();
    std::fill(memo.begin(), memo.end(), static_cast<uint8_t>(' '));
  }
}

// Matches single bits only: a mask of two bits, or zero, gives case_no.
const core::Var& CasesFields::Field(uint8_t key_field) const {
  switch (key_field) {
    case kKeyCaption:
      return caption;
    case kKeyDate:
      return date;
    case kKeyAtty:
      return atty;
    case kKeyAcct:
      return acct;
    default:
      return case_no;
  }
}

// The list is given the 64 entry bytes as its entry buffer, the bytes the named views above read
// and write.
PageList::PageList() : list_(std::span<uint8_t>(bytes, kPageEntrySize)) {}

// With 11 entries Get(12) and Get(0) return false.
bool PageList::Get(int n) {
  list_.Get(n);
  return list_.Position() == n && n >= 1;
}

// Takes seven record fields plus the record number; action_code has no slot in the entry.
void PageList::FromRecord(uint32_t record) {
  const CasesFields cas;
  record_no.Set(static_cast<int32_t>(record));
  case_no.Set(cas.case_no);
  caption.Set(cas.caption);
  judge.Set(cas.judge);
  status.Set(cas.status);
  atty.Set(cas.atty);
  acct.Set(cas.acct);
  date.Set(cas.date);
}

// Only the five key fields can be written back; kKeyDate | kKeyAtty sets date and atty and leaves
// the rest of the record untouched.
void PageList::KeyFieldsToRecord(uint8_t key_fields) const {
  const CasesFields cas;
  if (key_fields & kKeyCaseNo) cas.case_no.Set(case_no);
  if (key_fields & kKeyCaption) cas.caption.Set(caption);
  if (key_fields & kKeyDate) cas.date.Set(date);
  if (key_fields & kKeyAtty) cas.atty.Set(atty);
  if (key_fields & kKeyAcct) cas.acct.Set(acct);
}

}  // namespace taldo::app
