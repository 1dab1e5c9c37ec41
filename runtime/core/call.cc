/*
 * Keeps the call stack as a vector of frames in one function-local static state, together with the
 * current module, procedure, screen and screen close hook. Call pushes a frame that records the
 * caller's context and the callee's parameter state. It then makes the callee's module current,
 * binds the parameters under a temporary binding frame, runs the code and completes the return.
 * Return records a result in the innermost call frame. CompleteReturn pops that frame, pops the
 * bound constants, restores the caller's context and parameter state, and pushes the result.
 * Internal frames save and restore the same context, with no callee and no result.
 */
#include "runtime/core/call.h"

#include <new>
#include <utility>
#include <vector>

#include "runtime/core/call_binding.h"
#include "runtime/core/error.h"

namespace taldo::core {
namespace {

// A parameter's changing state, kept while the procedure is entered again.
struct SavedParameter {
  ReferenceBinding binding;
  bool passed = false;
};

// The result recorded by Return, already in the frame's result class.
struct PendingResult {
  // This stays false until Return runs, so a function whose code ends without Return leaves
  // nothing on its result stack.
  bool present = false;
  int32_t long_value = 0;
  double real_value = 0;
  std::string text;
};

struct CallFrame {
  FrameKind kind = FrameKind::kProcedure;
  // The caller's module context and current screen.
  const ModuleEntry* caller_module = nullptr;
  const ProcedureEntry* caller_procedure = nullptr;
  // Put back through SetCurrentModuleArea when the frame is popped.
  ModuleArea caller_area;
  void* caller_screen = nullptr;
  // The procedure this frame runs (null for internal frames).
  const ProcedureEntry* callee = nullptr;
  // Stack entries pushed to bind constants to reference parameters.
  BoundConstants bound;
  // The callee's parameter state before this call.
  std::vector<SavedParameter> saved;
  PendingResult result;
};

// Shared by every function here: module, procedure and screen are the running context, which
// frames save and restore.
struct CallState {
  std::vector<CallFrame> frames;
  const ModuleEntry* module = nullptr;
  const ProcedureEntry* procedure = nullptr;
  void* screen = nullptr;
  ScreenCloseHook close_screens;
};

// Function-local static, created on first use.
CallState& State() {
  static CallState state;
  return state;
}

bool IsCallKind(FrameKind kind) {
  return kind == FrameKind::kProcedure || kind == FrameKind::kLongFunction ||
         kind == FrameKind::kRealFunction || kind == FrameKind::kStringFunction;
}

// An allocation failure while the frame vector grows becomes the run-time's fatal
// insufficient-memory error.
void PushFrame(CallFrame frame) {
  try {
    State().frames.push_back(std::move(frame));
  } catch (const std::bad_alloc&) {
    FatalError(kErrorInsufficientMemory);
  }
}

// Captures the context as it stands at the moment of the call, so it must run before the callee's
// module or procedure becomes current.
CallFrame NewFrame(FrameKind kind) {
  const CallState& s = State();
  CallFrame frame;
  frame.kind = kind;
  frame.caller_module = s.module;
  frame.caller_procedure = s.procedure;
  frame.caller_area = CurrentModuleArea();
  frame.caller_screen = s.screen;
  return frame;
}

void EnterModule(const ModuleEntry* module) {
  State().module = module;
  // When there is no module, or the module has no area function, an empty ModuleArea becomes
  // current.
  SetCurrentModuleArea(module != nullptr && module->area != nullptr
                           ? module->area()
                           : ModuleArea{});
}

void PushResult(const CallFrame& frame) {
  // Nothing is pushed when Return was never called, or when the frame is a plain procedure frame.
  if (!frame.result.present) return;
  switch (frame.kind) {
    case FrameKind::kLongFunction:
      PushLong(frame.result.long_value);
      break;
    case FrameKind::kRealFunction:
      PushReal(frame.result.real_value);
      break;
    case FrameKind::kStringFunction:
      PushString(frame.result.text);
      break;
    default:
      break;
  }
}

// Completes the return of the procedure of the top frame.
void CompleteReturn() {
  CallState& s = State();
  if (s.frames.empty()) return;
  // The hook runs while the returning frame is still on the stack and before the caller's context
  // comes back.
  if (s.close_screens && s.frames.back().callee != nullptr &&
      s.frames.back().callee->module != nullptr) {
    s.close_screens(*s.frames.back().callee->module);
  }
  CallFrame frame = std::move(s.frames.back());
  s.frames.pop_back();
  // The constants bound to reference parameters are the callee's top
  // entries once its own work is done; the result goes on after them.
  for (int i = 0; i < frame.bound.longs; ++i) PopLong();
  for (int i = 0; i < frame.bound.reals; ++i) PopReal();
  for (int i = 0; i < frame.bound.strings; ++i) PopString();
  if (frame.callee != nullptr) {
    // Putting back the saved bindings and passed flags lets a recursive caller go on with its own
    // references after the inner call returns.
    for (size_t i = 0; i < frame.saved.size(); ++i) {
      frame.callee->parameters[i].binding = frame.saved[i].binding;
      frame.callee->parameters[i].passed = frame.saved[i].passed;
    }
  }
  s.procedure = frame.caller_procedure;
  s.module = frame.caller_module;
  SetCurrentModuleArea(frame.caller_area);
  s.screen = frame.caller_screen;
  PushResult(frame);
  // An empty stack means the outermost call has just returned.
  if (s.frames.empty()) SetErrorCode(kErrorNormalEnd);
}

// The innermost procedure frame (not an internal one), or null.
CallFrame* InnermostCall() {
  auto& frames = State().frames;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    // Internal screen and binding frames are skipped, so a Return made under a screen frame
    // reaches the procedure's frame.
    if (IsCallKind(it->kind)) return &*it;
  }
  return nullptr;
}

}  // namespace

// A writable descriptor becomes a variable argument. A read-only one is turned into an Operand
// here and passed as a value.
Argument::Argument(const Descriptor& d) : variable_(d) {
  if (d.writable) {
    form_ = Form::kVariable;
  } else {
    form_ = Form::kValue;
    value_ = Operand(d);
  }
}

Argument Argument::Value(const Operand& value) {
  Argument arg;
  arg.form_ = Form::kValue;
  arg.value_ = value;
  return arg;
}

Argument Argument::Object(ObjectClass object_class, void* object) {
  Argument arg;
  arg.form_ = Form::kObject;
  arg.object_class_ = object_class;
  arg.object_ = object;
  return arg;
}

void Call(const ProcedureEntry& procedure, std::span<const Argument> args,
          ResultKind result) {
  // A procedure without code is fatal error 20, raised before any frame is pushed.
  if (procedure.code == nullptr) FatalError(kErrorProcedureNotFound);
  CallState& s = State();

  // The caller's variables are fixed to the caller's module before the
  // callee's module becomes current.
  std::vector<Argument> resolved(args.begin(), args.end());
  for (Argument& arg : resolved) {
    if (arg.form() == Argument::Form::kVariable) {
      arg = Argument(InCallerContext(arg.variable()));
    }
  }

  // ResultKind and FrameKind share the numbers 0 to 3, so the cast picks the matching call frame
  // kind.
  CallFrame frame = NewFrame(static_cast<FrameKind>(result));
  frame.callee = &procedure;
  // saved has one entry per declared parameter, at the same index, and CompleteReturn restores
  // them by that index.
  frame.saved.reserve(static_cast<size_t>(procedure.parameter_count));
  for (int i = 0; i < procedure.parameter_count; ++i) {
    frame.saved.push_back(
        {procedure.parameters[i].binding, procedure.parameters[i].passed});
  }
  PushFrame(std::move(frame));
  // An index is kept instead of a pointer, because later PushFrame calls may reallocate the
  // vector.
  const size_t call_index = s.frames.size() - 1;

  // NewFrame has already captured the caller's procedure and module, so they can be replaced now.
  s.procedure = &procedure;
  EnterModule(procedure.module);

  // Binding runs under a temporary frame of its own.
  PushFrame(NewFrame(FrameKind::kBinding));
  // The binding frame is popped directly after binding. The counts of pushed constants go into the
  // call frame, so that CompleteReturn pops exactly those entries.
  BoundConstants bound = BindParameters(procedure, resolved);
  s.frames.pop_back();
  s.frames[call_index].bound = bound;

  procedure.code();

  // Frames the callee left behind (internal frames not popped) go with it.
  while (s.frames.size() > call_index + 1) s.frames.pop_back();
  // The call frame at call_index is now the top, and CompleteReturn pops it.
  CompleteReturn();
}

void Call(const ProcedureEntry& procedure, std::initializer_list<Argument> args,
          ResultKind result) {
  Call(procedure, std::span<const Argument>(args.begin(), args.size()), result);
}

void Return(const Operand& value) {
  CallFrame* frame = InnermostCall();
  // A Return made outside any call is ignored.
  if (frame == nullptr) return;
  PendingResult& r = frame->result;
  switch (frame->kind) {
    case FrameKind::kLongFunction:
      r.long_value = ToLong(value);
      break;
    case FrameKind::kRealFunction:
      r.real_value = ToReal(value);
      break;
    case FrameKind::kStringFunction:
      r.text = ToText(value);
      // A string result is cut to kMaxStringLength characters.
      if (r.text.size() > static_cast<size_t>(kMaxStringLength)) {
        r.text.resize(kMaxStringLength);
      }
      break;
    default:
      // Procedure frames record nothing, and present stays false.
      return;
  }
  r.present = true;
}

void ReturnInteger(int32_t k) { Return(Operand(k)); }

// Only call-kind frames are counted, so internal screen and binding frames add no depth.
int CallDepth() {
  int depth = 0;
  for (const CallFrame& f : State().frames) {
    if (IsCallKind(f.kind)) ++depth;
  }
  return depth;
}

const ProcedureEntry* CurrentProcedure() { return State().procedure; }
const ModuleEntry* CurrentModule() { return State().module; }

FrameKind TopFrameKind() {
  const auto& frames = State().frames;
  // An empty stack reports kProcedure.
  return frames.empty() ? FrameKind::kProcedure : frames.back().kind;
}

void* CurrentScreen() { return State().screen; }
void SetCurrentScreen(void* screen) { State().screen = screen; }

void SetScreenCloseHook(ScreenCloseHook hook) {
  State().close_screens = std::move(hook);
}

void PushInternalFrame(FrameKind kind) { PushFrame(NewFrame(kind)); }

void PopInternalFrame() {
  CallState& s = State();
  // Does nothing when the top frame is a call frame, so an unmatched pop never removes a
  // procedure's frame.
  if (s.frames.empty() || IsCallKind(s.frames.back().kind)) return;
  CallFrame frame = std::move(s.frames.back());
  s.frames.pop_back();
  s.module = frame.caller_module;
  s.procedure = frame.caller_procedure;
  SetCurrentModuleArea(frame.caller_area);
  s.screen = frame.caller_screen;
}

void ResetCallStackForTest() {
  CallState& s = State();
  s.frames.clear();
  s.module = nullptr;
  s.procedure = nullptr;
  s.screen = nullptr;
  s.close_screens = nullptr;
  SetCurrentModuleArea(ModuleArea{});
}

}  // namespace taldo::core
