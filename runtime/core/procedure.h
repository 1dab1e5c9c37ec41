// The procedure table: the modules and procedures of the program, fixed when
// it is built, and the parameter declarations of each procedure.
//
// The table is ordered: each module entry is followed by its procedures, the
// main module first, and its first procedure is the main procedure.  Every
// call goes through a procedure entry (call.h); nothing is looked up by a
// string at run time except by tools and tests (FindProcedure).
#ifndef TALDO_RUNTIME_CORE_PROCEDURE_H_
#define TALDO_RUNTIME_CORE_PROCEDURE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/core/descriptor.h"

namespace taldo::core {

// Fatal error of a reference parameter used without an argument (fixed).
inline constexpr int kErrorParameterNotPassed = 25;

// Longest module file name and procedure name (fixed).
inline constexpr size_t kMaxModuleNameLength = 12;
inline constexpr size_t kMaxProcedureNameLength = 12;

struct ModuleEntry {
  std::string_view file_name;  // "TALDO01.PRO"
  bool main_module = false;    // set on the first module only
  // The module's variable area, which becomes current while one of its
  // procedures runs.  Null: the module has no module-level variables.
  ModuleArea (*area)() = nullptr;
};

// What a reference argument designates.
enum class ObjectClass : uint8_t {
  kValue,   // a variable of the value model (a Descriptor)
  kFile,    // a file declaration
  kKey,     // a key of a file
  kMemo,    // the memo of a file
  kScreen,  // a screen structure
  kReport,  // a report structure
};

// What a reference parameter accepts: anything, or one class of object, and
// for a value also its storage kind.
struct RequiredKind {
  bool any = true;
  ObjectClass object_class = ObjectClass::kValue;
  Kind value_kind = Kind::kString;  // checked when object_class is kValue

  static constexpr RequiredKind Any() { return {}; }
  static constexpr RequiredKind Object(ObjectClass c) {
    return {false, c, Kind::kString};
  }
  static constexpr RequiredKind Value(Kind kind) {
    return {false, ObjectClass::kValue, kind};
  }
};

enum class ParameterMode : uint8_t {
  kValue,      // the argument's value is assigned to `variable`
  kReference,  // `binding` refers to the caller's variable during the call
};

// A reference parameter's binding while its procedure runs.
struct ReferenceBinding {
  bool bound = false;  // false: not passed
  ObjectClass object_class = ObjectClass::kValue;
  // kValue: the caller's variable, resolved in the caller's module context
  // (a module-local variable of the caller becomes a pointer to its bytes),
  // or the value stack entry that holds a constant argument.
  Descriptor variable;
  // Other classes: the object itself (owned by the caller).
  void* object = nullptr;
};

// One declared parameter with its state.  The declaration (mode, variable,
// required) is fixed; `binding` and `passed` change with every call.
struct Parameter {
  ParameterMode mode = ParameterMode::kValue;
  // Value parameter: the variable of the procedure's module that receives
  // the argument (module-local descriptors resolve in the callee's module).
  Descriptor variable;
  // Reference parameter: what it accepts.
  RequiredKind required;
  ReferenceBinding binding;
  // The passed flag: cleared on entry, set when the caller supplied it.
  bool passed = false;

  static Parameter ByValue(const Descriptor& variable) {
    Parameter p;
    p.mode = ParameterMode::kValue;
    p.variable = variable;
    return p;
  }
  static Parameter ByReference(RequiredKind required = RequiredKind::Any()) {
    Parameter p;
    p.mode = ParameterMode::kReference;
    p.required = required;
    return p;
  }
};

using ProcedureCode = void (*)();

struct ProcedureEntry {
  std::string_view name;                // upper case, "CASE_TBL"
  const ModuleEntry* module = nullptr;  // the owning module
  ProcedureCode code = nullptr;         // the code entry
  bool foreign = false;                 // always false in this program
  // The declared parameters (state included), in declaration order.
  Parameter* parameters = nullptr;
  int parameter_count = 0;
};

struct ProcedureTable {
  std::span<const ModuleEntry> modules;
  std::span<const ProcedureEntry> procedures;
};

// The main procedure: the first procedure of the main module.  Null when the
// table has none.
const ProcedureEntry* MainProcedure(const ProcedureTable& table);
// The procedure named `name` (exact, upper case), or null.
const ProcedureEntry* FindProcedure(const ProcedureTable& table,
                                    std::string_view name);

// The caller's variable bound to reference parameter `p`.  A parameter that
// was not passed (or is bound to a non-value object) is fatal error 25
// "EXTERNAL PARAMETER NOT PASSED".
const Descriptor& BoundVariable(const Parameter& p);
// The object bound to reference parameter `p` (a file declaration, ...).
// Not passed, or a value bound instead: fatal error 25.
void* BoundObject(const Parameter& p);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_PROCEDURE_H_
