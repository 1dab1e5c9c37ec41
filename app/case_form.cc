// CASE_FORM: the one place where cases are added, changed and deleted.
#include "app/procedure_table.h"

namespace taldo::app {

void CASE_FORM() {}

}  // namespace taldo::app
