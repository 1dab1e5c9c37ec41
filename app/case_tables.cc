// The five case tables: browsers over CASES, one per key.
#include "app/procedure_table.h"

namespace taldo::app {

void CASE_TBL() {}
void CAPTION_TBL() {}
void ATTY_TBL() {}
void ACCT_TBL() {}
void DATE_TBL() {}

}  // namespace taldo::app
