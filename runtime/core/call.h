// Calling and returning: call frames, the module context, parameter binding
// and function results.
//
// A call (Call) pushes a frame holding the caller's module context and
// current screen, makes the callee's module current, binds the parameters
// and runs the callee's code.  When the code returns, the return is
// completed: a function's result is left on the LONG, REAL or STRING stack,
// the screens the returning module still has open on top of the screen stack
// are closed (ScreenCloseHook), the caller's context is restored and the
// stack entries that held constants bound to reference parameters are popped.
// When the main procedure returns (the call stack becomes empty) the error
// code becomes 69 "NORMAL END OF PROGRAM"; ending the process is start-up's.
//
// Binding, for d declared parameters and a arguments:
//   - a > d: fatal error 22 with "<d> DEFINED - <a> PASSED";
//   - every passed flag is cleared, then from the last parameter to the
//     first: a reference parameter given a variable binds to it (a required
//     kind that does not match: fatal error 57 "PARAMETER <n>"); given a
//     value (constant, expression result) it needs to accept any kind (else
//     fatal error 61 "PARAMETER <n>") and binds to a new LONG, REAL or
//     STRING stack entry holding the value (any other kind: 57); omitted it
//     is not passed.  A value parameter receives the argument by assignment,
//     or the empty string (blank or zero) when omitted.
// A procedure that is entered again while it runs (recursion) gets its
// reference bindings and passed flags back when the inner call returns.
#ifndef TALDO_RUNTIME_CORE_CALL_H_
#define TALDO_RUNTIME_CORE_CALL_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "runtime/core/procedure.h"
#include "runtime/core/value.h"

namespace taldo::core {

// Fixed error numbers of calls.
inline constexpr int kErrorProcedureNotFound = 20;
inline constexpr int kErrorParameterCount = 22;
inline constexpr int kErrorParameterTypeMismatch = 57;
inline constexpr int kErrorParameterExpected = 61;
inline constexpr int kErrorNormalEnd = 69;

// What a call expects back.
enum class ResultKind : uint8_t {
  kNone = 0,
  kLong = 1,
  kReal = 2,
  kString = 3
};

// Kinds of call frames (fixed numbers).
enum class FrameKind : uint8_t {
  kProcedure = 0,       // procedure call, no result
  kLongFunction = 1,    // function returning a LONG
  kRealFunction = 2,    // function returning a REAL
  kStringFunction = 3,  // function returning a STRING
  kScreenEntry = 7,     // internal frames of the screen engine
  kScreenField = 8,
  kBinding = 9,  // the temporary frame while parameters are bound
};

// One argument of a call: a variable, an object (file, key, ...), a value
// that is not a variable (a constant or an expression result), or omitted.
// A read-only descriptor (a constant) is a value, not a variable.
class Argument {
 public:
  // Omitted.
  Argument() = default;
  // A variable, or a constant when `d` is read-only.
  Argument(const Descriptor& d);  // NOLINT(runtime/explicit)
  // A value that is not a variable.
  static Argument Value(const Operand& value);
  // An object of another class passed by reference (not owned).
  static Argument Object(ObjectClass object_class, void* object);
  static Argument Omitted() { return Argument(); }

  enum class Form : uint8_t { kOmitted, kVariable, kValue, kObject };
  Form form() const { return form_; }
  const Descriptor& variable() const { return variable_; }
  const Operand& value() const { return value_; }
  ObjectClass object_class() const { return object_class_; }
  void* object() const { return object_; }

 private:
  Form form_ = Form::kOmitted;
  Descriptor variable_;
  Operand value_{int32_t{0}};
  ObjectClass object_class_ = ObjectClass::kValue;
  void* object_ = nullptr;
};

// Calls `procedure` with `args` in declaration order.  For a result kind
// other than kNone the caller takes the result from the matching stack
// (PopLong, PopReal, PopString) after the call.
void Call(const ProcedureEntry& procedure, std::span<const Argument> args,
          ResultKind result = ResultKind::kNone);
void Call(const ProcedureEntry& procedure,
          std::initializer_list<Argument> args = {},
          ResultKind result = ResultKind::kNone);

// The return statement of a function: records `value`, converted to the
// running call's result kind, to be left on its stack when the procedure's
// code returns (the code returns right after).  In a procedure called
// without a result the value is ignored.
void Return(const Operand& value);
void ReturnInteger(int32_t k);

// The running call: its depth (0 before the main procedure and after it
// returned), its procedure and module, and the kind of the top frame.
int CallDepth();
const ProcedureEntry* CurrentProcedure();
const ModuleEntry* CurrentModule();
FrameKind TopFrameKind();

// The current screen, owned by the screen engine (an opaque token here).
// A call saves it in the frame and the return restores it.
void* CurrentScreen();
void SetCurrentScreen(void* screen);

// Called by every return, before the frame is popped, with the returning
// procedure's module: the screen engine closes that module's screens at the
// top of the screen stack, topmost first.
using ScreenCloseHook = std::function<void(const ModuleEntry& module)>;
void SetScreenCloseHook(ScreenCloseHook hook);

// The screen engine's internal frames (kinds 7 and 8): a push saves the
// module context and current screen, the pop restores them.
void PushInternalFrame(FrameKind kind);
void PopInternalFrame();

// Tests: empties the call stack and forgets the module context and current
// screen (after a test's fatal error left frames behind).
void ResetCallStackForTest();

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_CALL_H_
