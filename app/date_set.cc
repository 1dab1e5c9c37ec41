// DATE_SET: asks for the range of a schedule report.
#include "app/procedure_table.h"

namespace taldo::app {

void DATE_SET() {}

}  // namespace taldo::app
