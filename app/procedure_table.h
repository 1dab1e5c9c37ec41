// The application's procedure table: its 23 modules and 25 procedures in
// their fixed order, and the code entry of every procedure.
//
// Procedures call each other only through this table:
//   core::Call(Procedure(ProcedureIndex::CASE_FORM));
#ifndef TALDO_APP_PROCEDURE_TABLE_H_
#define TALDO_APP_PROCEDURE_TABLE_H_

#include "runtime/core/procedure.h"

namespace taldo::app {

// The procedures, in table order.
enum class ProcedureIndex : int {
  TALDO,
  G_OPENFILES,
  G_OPENFILES2,
  MAIN,
  REPORT_MENU,
  CASE_TBL,
  CAPTION_TBL,
  ATTY_TBL,
  ACCT_TBL,
  DATE_TBL,
  CASE_FORM,
  DATE_RPT,
  DATE_SET,
  DATE_MNU,
  DATE_RPT_ALL,
  WARNING,
  ATTY_MNU,
  ATTY_RPT,
  ATTY_RPT_ALL,
  CASE_MNU,
  CASE_RPT_ALL,
  CASE_RPT,
  ACCT_MNU,
  ACCT_RPT_ALL,
  ACCT_RPT,
};
inline constexpr int kProcedureCount = 25;
inline constexpr int kModuleCount = 23;

// The whole table, for start-up.
const core::ProcedureTable& Procedures();
// One procedure's entry.
const core::ProcedureEntry& Procedure(ProcedureIndex index);

// G_OPENFILES2's one parameter: a file declaration by reference.  Its body
// takes the file with core::BoundObject(G_OPENFILES2_FILE()).
core::Parameter& G_OPENFILES2_FILE();

// The code entries.  Each module's procedures are written in that module's
// own source file.
void TALDO();
void G_OPENFILES();
void G_OPENFILES2();
void MAIN();
void REPORT_MENU();
void CASE_TBL();
void CAPTION_TBL();
void ATTY_TBL();
void ACCT_TBL();
void DATE_TBL();
void CASE_FORM();
void DATE_RPT();
void DATE_SET();
void DATE_MNU();
void DATE_RPT_ALL();
void WARNING();
void ATTY_MNU();
void ATTY_RPT();
void ATTY_RPT_ALL();
void CASE_MNU();
void CASE_RPT_ALL();
void CASE_RPT();
void ACCT_MNU();
void ACCT_RPT_ALL();
void ACCT_RPT();

}  // namespace taldo::app

#endif  // TALDO_APP_PROCEDURE_TABLE_H_
