// Procedures whose modules are not written yet: each returns at once.  A
// module's source file takes over its procedures from here.
#include "app/procedure_table.h"

namespace taldo::app {

void CASE_TBL() {}
void CAPTION_TBL() {}
void ATTY_TBL() {}
void ACCT_TBL() {}
void DATE_TBL() {}
void CASE_FORM() {}
void DATE_RPT() {}
void DATE_SET() {}
void DATE_RPT_ALL() {}
void ATTY_RPT() {}
void ATTY_RPT_ALL() {}
void CASE_RPT_ALL() {}
void CASE_RPT() {}
void ACCT_RPT_ALL() {}
void ACCT_RPT() {}

}  // namespace taldo::app
