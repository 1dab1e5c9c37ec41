// Helpers shared by the value model's sources; not for other layers.
#ifndef TALDO_RUNTIME_CORE_VALUE_INTERNAL_H_
#define TALDO_RUNTIME_CORE_VALUE_INTERNAL_H_

#include <cstdint>
#include <string_view>

#include "runtime/core/descriptor.h"

namespace taldo::core::internal {

// A read-only target is internal error 1001; an array without subscripts
// internal error 1012.
void CheckWritable(const Descriptor& target);

// Rule 3: the first bytes of `text`, blank-filled to `width` bytes at `out`
// (the text may overlap `out`).
void StoreText(std::string_view text, uint8_t* out, int width);

}  // namespace taldo::core::internal

#endif  // TALDO_RUNTIME_CORE_VALUE_INTERNAL_H_
