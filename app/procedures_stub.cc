// Procedures whose modules are not written yet: each returns at once.  A
// module's source file takes over its procedures from here.
#include "app/procedure_table.h"
#include "runtime/core/call.h"

namespace taldo::app {

// The main procedure: open the files, run the main menu; its return ends the
// program.
void TALDO() {
  core::Call(Procedure(ProcedureIndex::G_OPENFILES));
  core::Call(Procedure(ProcedureIndex::MAIN));
}

void G_OPENFILES() {}
void G_OPENFILES2() {}
void MAIN() {}
void REPORT_MENU() {}
void CASE_TBL() {}
void CAPTION_TBL() {}
void ATTY_TBL() {}
void ACCT_TBL() {}
void DATE_TBL() {}
void CASE_FORM() {}
void DATE_RPT() {}
void DATE_SET() {}
void DATE_MNU() {}
void DATE_RPT_ALL() {}
void WARNING() {}
void ATTY_MNU() {}
void ATTY_RPT() {}
void ATTY_RPT_ALL() {}
void CASE_MNU() {}
void CASE_RPT_ALL() {}
void CASE_RPT() {}
void ACCT_MNU() {}
void ACCT_RPT_ALL() {}
void ACCT_RPT() {}

}  // namespace taldo::app
