/*
 * Sets up the application's fixed procedure table. It holds a module array, with the main module
 * first and flagged, and a procedure array whose entries give each procedure's name, module and
 * code entry. Both arrays and the table over them are built once at static initialization and
 * handed out by reference, so the stored pointers stay valid for the whole program. G_OPENFILES2
 * is the only entry given a parameter list: one by-reference file parameter, kept in a mutable
 * array that its body reaches through G_OPENFILES2_FILE().
 */
#include "app/procedure_table.h"

#include <array>

namespace taldo::app {
namespace {

using core::ModuleEntry;
using core::Parameter;
using core::ProcedureEntry;

// The modules, main module first (file names fixed).
const std::array<ModuleEntry, kModuleCount> kModules = {{
    {"TALDO.PRO", true},    {"TALDO01.PRO", false}, {"TALDO02.PRO", false},
    {"TALDO03.PRO", false}, {"TALDO04.PRO", false}, {"TALDO05.PRO", false},
    {"TALDO06.PRO", false}, {"TALDO07.PRO", false}, {"TALDO08.PRO", false},
    {"TALDO09.PRO", false}, {"TALDO10.PRO", false}, {"TALDO11.PRO", false},
    {"TALDO12.PRO", false}, {"TALDO13.PRO", false}, {"TALDO14.PRO", false},
    {"TALDO15.PRO", false}, {"TALDO16.PRO", false}, {"TALDO17.PRO", false},
    {"TALDO18.PRO", false}, {"TALDO19.PRO", false}, {"TALDO20.PRO", false},
    {"TALDO21.PRO", false}, {"TALDO22.PRO", false},
}};

// G_OPENFILES2 (file): the file declaration to share, by reference.
Parameter g_openfiles2_parameters[] = {
    Parameter::ByReference(
        core::RequiredKind::Object(core::ObjectClass::kFile)),
};

// Returns the address of a slot in the static kModules array, so every entry's module pointer
// stays valid; `module` must be below kModuleCount.
const ModuleEntry* M(int module) { return &kModules[module]; }

// The order must match ProcedureIndex, because Procedure() indexes this array by the enum's value.
// For example, CASE_FORM is enumerator 10 and entry 10, in module 8.
const std::array<ProcedureEntry, kProcedureCount> kProcedureEntries = {{
    {"TALDO", M(0), &TALDO},
    {"G_OPENFILES", M(0), &G_OPENFILES},
    {"G_OPENFILES2", M(0), &G_OPENFILES2, false, g_openfiles2_parameters, 1},
    {"MAIN", M(1), &MAIN},
    {"REPORT_MENU", M(2), &REPORT_MENU},
    {"CASE_TBL", M(3), &CASE_TBL},
    {"CAPTION_TBL", M(4), &CAPTION_TBL},
    {"ATTY_TBL", M(5), &ATTY_TBL},
    {"ACCT_TBL", M(6), &ACCT_TBL},
    {"DATE_TBL", M(7), &DATE_TBL},
    {"CASE_FORM", M(8), &CASE_FORM},
    {"DATE_RPT", M(9), &DATE_RPT},
    {"DATE_SET", M(10), &DATE_SET},
    {"DATE_MNU", M(11), &DATE_MNU},
    {"DATE_RPT_ALL", M(12), &DATE_RPT_ALL},
    {"WARNING", M(13), &WARNING},
    {"ATTY_MNU", M(14), &ATTY_MNU},
    {"ATTY_RPT", M(15), &ATTY_RPT},
    {"ATTY_RPT_ALL", M(16), &ATTY_RPT_ALL},
    {"CASE_MNU", M(17), &CASE_MNU},
    {"CASE_RPT_ALL", M(18), &CASE_RPT_ALL},
    {"CASE_RPT", M(19), &CASE_RPT},
    {"ACCT_MNU", M(20), &ACCT_MNU},
    {"ACCT_RPT_ALL", M(21), &ACCT_RPT_ALL},
    {"ACCT_RPT", M(22), &ACCT_RPT},
}};

const core::ProcedureTable kTable{kModules, kProcedureEntries};

}  // namespace

const core::ProcedureTable& Procedures() { return kTable; }

const core::ProcedureEntry& Procedure(ProcedureIndex index) {
  // Not range-checked; each enumerator is below kProcedureCount.
  return kProcedureEntries[static_cast<size_t>(index)];
}

core::Parameter& G_OPENFILES2_FILE() { return g_openfiles2_parameters[0]; }

}  // namespace taldo::app
