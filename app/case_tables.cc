// The five case tables: browsers over CASES, one per key.  They are one
// procedure (RunCaseTable) over the table of their differences.
#include "app/case_table.h"
#include "app/case_table_layout.h"
#include "app/procedure_table.h"

namespace taldo::app {
namespace {

void RunTable(ProcedureIndex procedure) {
  RunCaseTable(*FindCaseTableLayout(procedure));
}

}  // namespace

void CASE_TBL() { RunTable(ProcedureIndex::CASE_TBL); }
void CAPTION_TBL() { RunTable(ProcedureIndex::CAPTION_TBL); }
void ATTY_TBL() { RunTable(ProcedureIndex::ATTY_TBL); }
void ACCT_TBL() { RunTable(ProcedureIndex::ACCT_TBL); }
void DATE_TBL() { RunTable(ProcedureIndex::DATE_TBL); }

}  // namespace taldo::app
