// The case table procedure, written once for the five tables
// (case_table_layout.h holds what differs).
//
// A table shows a page of 11 cases of CASES in its key's order and lets the
// user move a row or a page at a time or to either end, find a case by
// typing the start of its sort value (the locator: the search runs when
// typing pauses for half a second), and add (Ins), change (Enter) or delete
// (Del) a case through CASE_FORM.  DATE_TBL asks for a date instead of
// locating and shows only the cases of that date.
//
// The form is called with UPDATE_REQUEST set to 1, 2 or 3 and the case in
// the record buffer; UPDATE_REQUEST = 0 on return means it wrote the case,
// and the page is then reloaded starting with that case.  At every turn of
// the loop UPDATE_REQUEST is put back to the value it had when the table
// was called.  On an empty file (or an empty date) the form opens at once to
// add; leaving it without adding closes the table (DATE_TBL: goes back to
// the date).
#ifndef TALDO_APP_CASE_TABLE_H_
#define TALDO_APP_CASE_TABLE_H_

#include "app/case_table_layout.h"
#include "runtime/core/procedure.h"

namespace taldo::app {

// Runs the table of `layout` (an entry of CaseTableLayouts()) until the
// user leaves it.
void RunCaseTable(const TableLayout& layout);

// Tests: the procedure the tables call as the case form (null: CASE_FORM
// from the procedure table).  It is still called through core::Call.
void SetCaseFormForTest(const core::ProcedureEntry* form);

// The half-second pause of the locator, in hundredths of a second (fixed).
inline constexpr int kLocatorPause = 50;

}  // namespace taldo::app

#endif  // TALDO_APP_CASE_TABLE_H_
