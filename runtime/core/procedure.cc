/*
 * Looks up entries of the fixed procedure table by a linear scan in table order, and checks a
 * reference parameter's binding before handing it out, stopping the program with fatal error 25
 * when nothing or the wrong kind of object was bound.
 */
#include "runtime/core/procedure.h"

#include "runtime/core/error.h"

namespace taldo::core {
// The first procedure whose module is flagged main; this is the main procedure only because the
// table lists each module's procedures in order.
const ProcedureEntry* MainProcedure(const ProcedureTable& table) {
  for (const ProcedureEntry& p : table.procedures) {
    if (p.module != nullptr && p.module->main_module) return &p;
  }
  return nullptr;
}

const ProcedureEntry* FindProcedure(const ProcedureTable& table,
                                    std::string_view name) {
  for (const ProcedureEntry& p : table.procedures) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const Descriptor& BoundVariable(const Parameter& p) {
  if (!p.binding.bound || p.binding.object_class != ObjectClass::kValue) {
    FatalError(kErrorParameterNotPassed);
  }
  return p.binding.variable;
}

void* BoundObject(const Parameter& p) {
  if (!p.binding.bound || p.binding.object_class == ObjectClass::kValue) {
    FatalError(kErrorParameterNotPassed);
  }
  return p.binding.object;
}

}  // namespace taldo::core
