/*
 * Binds a call's arguments to the callee's Parameter records. It checks the count, clears every
 * passed flag, and then binds each parameter from the last to the first, by reference or by value.
 * A reference parameter is bound to a variable, an object, or a new LONG, REAL or STRING stack
 * entry that holds a constant. The numbers of such entries are returned so that the return can pop
 * them. InCallerContext fixes module-scope variables to the caller's storage before the callee's
 * module becomes current.
 */
#include "runtime/core/call_binding.h"

#include <string>

#include "runtime/core/error.h"

namespace taldo::core {
namespace {

std::string ParameterLine(int position) {
  return "PARAMETER " + std::to_string(position);
}

// "any" accepts everything. Otherwise the object class must match, and for plain values the
// variable's kind must also equal the required kind. A null variable of class kValue never
// matches.
bool Matches(const RequiredKind& required, ObjectClass object_class,
             const Descriptor* variable) {
  if (required.any) return true;
  if (required.object_class != object_class) return false;
  if (object_class != ObjectClass::kValue) return true;
  return variable != nullptr && variable->kind == required.value_kind;
}

// Binds a constant to a reference parameter through a new stack entry.
void BindConstant(Parameter& p, int position, const Operand& value,
                  BoundConstants& bound) {
  // A constant may be bound only to a reference parameter that accepts any kind; a typed one is
  // fatal error 61.
  if (!p.required.any) {
    FatalError(kErrorParameterExpected, ParameterLine(position));
  }
  switch (value.kind()) {
    // BYTE and SHORT constants are widened onto the LONG stack.
    case Kind::kByte:
    case Kind::kShort:
    case Kind::kLong:
      PushLong(ToLong(value));
      p.binding.variable = LongStackTop();
      ++bound.longs;
      break;
    case Kind::kReal:
      PushReal(ToReal(value));
      p.binding.variable = RealStackTop();
      ++bound.reals;
      break;
    case Kind::kString:
      PushString(ToText(value));
      p.binding.variable = StringStackTop();
      ++bound.strings;
      break;
    default:
      FatalError(kErrorParameterTypeMismatch, ParameterLine(position));
  }
  p.binding.bound = true;
  p.binding.object_class = ObjectClass::kValue;
  p.binding.object = nullptr;
  p.passed = true;
}

void BindReference(Parameter& p, int position, const Argument& arg,
                   BoundConstants& bound) {
  // The binding is cleared first, so an omitted argument leaves the parameter unbound instead of
  // bound to an earlier call's target.
  p.binding = ReferenceBinding{};
  switch (arg.form()) {
    case Argument::Form::kOmitted:
      return;
    case Argument::Form::kValue:
      BindConstant(p, position, arg.value(), bound);
      return;
    case Argument::Form::kVariable:
      if (!Matches(p.required, ObjectClass::kValue, &arg.variable())) {
        FatalError(kErrorParameterTypeMismatch, ParameterLine(position));
      }
      p.binding.variable = arg.variable();
      break;
    case Argument::Form::kObject:
      if (!Matches(p.required, arg.object_class(), nullptr)) {
        FatalError(kErrorParameterTypeMismatch, ParameterLine(position));
      }
      p.binding.object = arg.object();
      break;
  }
  p.binding.bound = true;
  p.binding.object_class = arg.form() == Argument::Form::kObject
                               ? arg.object_class()
                               : ObjectClass::kValue;
  p.passed = true;
}

void BindValue(Parameter& p, int position, const Argument& arg) {
  switch (arg.form()) {
    case Argument::Form::kOmitted:
      // The empty string is assigned in the parameter's own kind, which gives blank or zero.
      Assign(Operand(std::string_view()), p.variable);
      return;
    case Argument::Form::kVariable:
      Assign(Operand(arg.variable()), p.variable);
      break;
    case Argument::Form::kValue:
      Assign(arg.value(), p.variable);
      break;
    case Argument::Form::kObject:
      FatalError(kErrorParameterTypeMismatch, ParameterLine(position));
  }
  p.passed = true;
}

}  // namespace

BoundConstants BindParameters(const ProcedureEntry& callee,
                              std::span<const Argument> args) {
  BoundConstants bound;
  const int declared = callee.parameter_count;
  const int passed = static_cast<int>(args.size());
  if (declared < passed) {
    FatalError(kErrorParameterCount, std::to_string(declared) + " DEFINED - " +
                                         std::to_string(passed) + " PASSED");
  }
  for (int i = 0; i < declared; ++i) callee.parameters[i].passed = false;
  // A shared omitted argument stands in for the parameters that have no passed argument.
  static const Argument kOmitted;
  // Example: with 3 declared and 1 passed, parameters 3 and 2 take kOmitted, then parameter 1
  // takes args[0].
  for (int i = declared - 1; i >= 0; --i) {
    Parameter& p = callee.parameters[i];
    const Argument& arg = i < passed ? args[i] : kOmitted;
    if (p.mode == ParameterMode::kReference) {
      BindReference(p, i + 1, arg, bound);
    } else {
      BindValue(p, i + 1, arg);
    }
  }
  return bound;
}

Descriptor InCallerContext(const Descriptor& d) {
  // Only module-scope descriptors depend on the current module; any other descriptor is returned
  // unchanged.
  if (d.scope != Scope::kModule) return d;
  Descriptor resolved = d;
  // The data address is resolved now, and the descriptor is marked global with offset 0, so it
  // still points at the caller's storage after the callee's module becomes current.
  resolved.data = ResolveData(d);
  resolved.scope = Scope::kGlobal;
  resolved.offset = 0;
  return resolved;
}

}  // namespace taldo::core
