// The program-wide variables of the application and the case file CASES as
// the program holds it while it runs.
//
// Procedures exchange data only through the record buffer of CASES, its memo
// buffer and the variables here.  Their bytes live for the whole program;
// the views carry the names the procedures use:
//
//   app::Globals().UPDATE_REQUEST.Set(2);
//   core::Call(Procedure(ProcedureIndex::CASE_FORM));
//   if (app::Globals().UPDATE_REQUEST.value() == 0) { ... written ... }
//
// Layout of the variable area (program memory, not a file):
//   OFFSET SIZE MEANING
//   0      2    UPDATE_REQUEST  SHORT     request to the case form: 1 add,
//                                         2 change, 3 delete; 0 when written
//   2      30   FORM_MESSAGE    STRING 30 the case form's message line
//   32     2    PAGE_NO         SHORT     page counter of the reports
//   34     2    LINE_NO         SHORT     line counter of the reports
//   36     4    START_DATE      LONG      first date of a report range
//   40     4    END_DATE        LONG      last date of a report range
#ifndef TALDO_APP_GLOBALS_H_
#define TALDO_APP_GLOBALS_H_

#include <cstdint>

#include "runtime/core/descriptor.h"
#include "runtime/core/value_vars.h"
#include "runtime/files/file_control.h"

namespace taldo::app {

// UPDATE_REQUEST values (the protocol between a table and the case form).
inline constexpr int kRequestNone = 0;
inline constexpr int kRequestAdd = 1;
inline constexpr int kRequestChange = 2;
inline constexpr int kRequestDelete = 3;

inline constexpr int kFormMessageLength = 30;
inline constexpr int kProgramVariablesSize = 44;

struct ProgramVariables {
  ProgramVariables();  // the initial values
  ProgramVariables(const ProgramVariables&) = delete;
  ProgramVariables& operator=(const ProgramVariables&) = delete;

  // Puts every variable back to its initial value (0, blank).
  void Reset();

  uint8_t bytes[kProgramVariablesSize] = {};
  core::ShortVar UPDATE_REQUEST{bytes + 0};
  core::StringVar FORM_MESSAGE{bytes + 2, kFormMessageLength};
  core::ShortVar PAGE_NO{bytes + 32};
  core::ShortVar LINE_NO{bytes + 34};
  core::LongVar START_DATE{bytes + 36};
  core::LongVar END_DATE{bytes + 40};
};

// The one set of program-wide variables.
ProgramVariables& Globals();

// The case file CASES (declared by CasesDeclaration()).  G_OPENFILES shares
// it at start; it stays open for the whole run and the run-time closes it
// at the end.  Its record buffer holds the current case.
files::RecordFile& CASES();

// The memo REMARKS seen as two lines: an array of 2 STRING 20 over the memo
// buffer of CASES (REMARKS_LINE[1] is characters 1..20).
core::Descriptor REMARKS_LINE();
// One line of it (1 or 2).
core::Descriptor RemarksLine(int line);

}  // namespace taldo::app

#endif  // TALDO_APP_GLOBALS_H_
