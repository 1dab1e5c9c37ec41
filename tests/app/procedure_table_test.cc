/*
 * Checks the fixed procedure table: module file names, procedure names, order and module
 * ownership, and that only G_OPENFILES2 takes a parameter.
 */
#include "app/procedure_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/call.h"
#include "runtime/core/error.h"
#include "runtime/core/value_stack.h"

namespace taldo::app {
namespace {

TEST(ProcedureTableTest, ModulesAndProceduresInTheirFixedOrder) {
  const core::ProcedureTable& table = Procedures();
  ASSERT_EQ(table.modules.size(), size_t{kModuleCount});
  ASSERT_EQ(table.procedures.size(), size_t{kProcedureCount});
  EXPECT_EQ(table.modules[0].file_name, "TALDO.PRO");
  EXPECT_TRUE(table.modules[0].main_module);
  for (size_t m = 1; m < table.modules.size(); ++m) {
    // Numbers below 10 get a leading zero: module 1 is "TALDO01.PRO", module 12 is "TALDO12.PRO".
    std::string expected =
        "TALDO" + std::string(m < 10 ? "0" : "") + std::to_string(m) + ".PRO";
    EXPECT_EQ(table.modules[m].file_name, expected);
    EXPECT_FALSE(table.modules[m].main_module) << expected;
  }
  const std::vector<std::string> names = {
      "TALDO",        "G_OPENFILES", "G_OPENFILES2", "MAIN",
      "REPORT_MENU",  "CASE_TBL",    "CAPTION_TBL",  "ATTY_TBL",
      "ACCT_TBL",     "DATE_TBL",    "CASE_FORM",    "DATE_RPT",
      "DATE_SET",     "DATE_MNU",    "DATE_RPT_ALL", "WARNING",
      "ATTY_MNU",     "ATTY_RPT",    "ATTY_RPT_ALL", "CASE_MNU",
      "CASE_RPT_ALL", "CASE_RPT",    "ACCT_MNU",     "ACCT_RPT_ALL",
      "ACCT_RPT"};
  // Only the named entries are checked, but the size assertion above pins the table to
  // kProcedureCount entries.
  for (size_t i = 0; i < names.size(); ++i) {
    const core::ProcedureEntry& p = table.procedures[i];
    EXPECT_EQ(p.name, names[i]);
    EXPECT_LE(p.name.size(), core::kMaxProcedureNameLength);
    EXPECT_NE(p.code, nullptr) << names[i];
    EXPECT_FALSE(p.foreign) << names[i];
    // Address equality shows Procedure() hands back the table's own entry for that index.
    EXPECT_EQ(&Procedure(static_cast<ProcedureIndex>(i)), &p);
    // The first three belong to the main module, then one per module.
    size_t module = i < 3 ? 0 : i - 2;
    // For example, MAIN at index 3 maps to module 1 and ACCT_RPT at index 24 to module 22.
    EXPECT_EQ(p.module, &table.modules[module]) << names[i];
  }
  EXPECT_EQ(core::MainProcedure(table), &table.procedures[0]);
}

TEST(ProcedureTableTest, OnlyGOpenFiles2TakesAParameterAFileByReference) {
  for (const core::ProcedureEntry& p : Procedures().procedures) {
    if (p.name == "G_OPENFILES2") {
      ASSERT_EQ(p.parameter_count, 1);
      // The parameter list must be the very array G_OPENFILES2_FILE() returns, not an equal one.
      EXPECT_EQ(p.parameters, &G_OPENFILES2_FILE());
      EXPECT_EQ(p.parameters[0].mode, core::ParameterMode::kReference);
      // With `any` false, the parameter is bound to the one required object class checked next.
      EXPECT_FALSE(p.parameters[0].required.any);
      EXPECT_EQ(p.parameters[0].required.object_class,
                core::ObjectClass::kFile);
    } else {
      EXPECT_EQ(p.parameter_count, 0) << p.name;
    }
  }
}

}  // namespace
}  // namespace taldo::app
