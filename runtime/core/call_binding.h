// Parameter binding for calls (call.cc): the rules are described in call.h.
// Internal to the call machinery.
#ifndef TALDO_RUNTIME_CORE_CALL_BINDING_H_
#define TALDO_RUNTIME_CORE_CALL_BINDING_H_

#include <span>

#include "runtime/core/call.h"

namespace taldo::core {

// The value stack entries pushed to bind constants to reference parameters;
// the return pops them.
struct BoundConstants {
  int longs = 0;
  int reals = 0;
  int strings = 0;
};

// Binds `args` (already fixed to the caller's module context) to the
// parameters of `callee`, whose module is current.  Ends in a fatal error
// (22, 57, 61) when they do not fit.
BoundConstants BindParameters(const ProcedureEntry& callee,
                              std::span<const Argument> args);

// A variable of the caller, made independent of the module context: a
// module-local descriptor becomes a pointer to the caller's bytes in the
// module area current now.
Descriptor InCallerContext(const Descriptor& d);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_CALL_BINDING_H_
