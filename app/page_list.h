// The page list of a case table: the cases of the page on display, entry 1
// the top row, at most 11 entries (12 for a moment while a row is pushed
// off).  It is an in-memory list (runtime/core/list.h) worked through its
// entry buffer, whose fields are named below.
//
// Entry layout (program memory, not a file):
//   OFFSET SIZE MEANING
//   0      4    record number LONG      the case's record number in CASES
//   4      12   case number   STRING 12 CAS:CASE_NO
//   16     15   caption       STRING 15 CAS:CAPTION
//   31     10   judge         STRING 10 CAS:JUDGE
//   41     3    status        STRING 3  CAS:STATUS
//   44     3    attorney      STRING 3  CAS:ATTY
//   47     13   file number   STRING 13 CAS:ACCT
//   60     4    date          LONG      CAS:DATE
//
// Also here: named views over the record buffer of CASES, which the tables
// fill and read field by field.
#ifndef TALDO_APP_PAGE_LIST_H_
#define TALDO_APP_PAGE_LIST_H_

#include <cstdint>

#include "runtime/core/list.h"
#include "runtime/core/value.h"
#include "runtime/core/value_vars.h"

namespace taldo::app {

inline constexpr int kPageEntrySize = 64;

// The fields of the record buffer of CASES under their names.
struct CasesFields {
  CasesFields();  // over CASES().record()
  core::StringVar case_no;
  core::StringVar caption;
  core::StringVar judge;
  core::StringVar status;
  core::LongVar date;
  core::StringVar atty;
  core::StringVar acct;
  core::StringVar action_code;

  // Every field to its blank, lowest or highest value.  Blanking also
  // blanks the memo buffer, so that a case added next starts without the
  // remarks of the case read last.
  void Clear(core::ClearMode mode) const;
  // The field for one of the CaseKeyField bits (case_no for any other).
  const core::Var& Field(uint8_t key_field) const;
};

class PageList {
 public:
  PageList();
  PageList(const PageList&) = delete;
  PageList& operator=(const PageList&) = delete;

  // The entry buffer.
  uint8_t bytes[kPageEntrySize] = {};
  core::LongVar record_no{bytes + 0};
  core::StringVar case_no{bytes + 4, 12};
  core::StringVar caption{bytes + 16, 15};
  core::StringVar judge{bytes + 31, 10};
  core::StringVar status{bytes + 41, 3};
  core::StringVar atty{bytes + 44, 3};
  core::StringVar acct{bytes + 47, 13};
  core::LongVar date{bytes + 60};

  // The list operations the tables use.  Get fails (false) and leaves no
  // current entry when n is outside 1..Count(); Delete then does nothing.
  void Free() { list_.Free(); }
  void Append() { list_.Add(); }
  void InsertFront() { list_.Add(1); }
  bool Get(int n);
  void Delete() { list_.Delete(); }
  int Count() const { return list_.Count(); }

  // The entry buffer made from the record buffer: `record` and the seven
  // fields.
  void FromRecord(uint32_t record);
  // The fields named by `key_fields` (CaseKeyField bits) put from the entry
  // buffer into the record buffer.
  void KeyFieldsToRecord(uint8_t key_fields) const;

 private:
  core::List list_;
};

}  // namespace taldo::app

#endif  // TALDO_APP_PAGE_LIST_H_
