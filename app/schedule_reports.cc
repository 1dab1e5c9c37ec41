// The eight schedule reports.
#include "app/procedure_table.h"

namespace taldo::app {

void DATE_RPT() {}
void DATE_RPT_ALL() {}
void ATTY_RPT() {}
void ATTY_RPT_ALL() {}
void CASE_RPT_ALL() {}
void CASE_RPT() {}
void ACCT_RPT_ALL() {}
void ACCT_RPT() {}

}  // namespace taldo::app
