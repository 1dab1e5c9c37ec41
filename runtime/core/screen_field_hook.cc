/*
 * Holds one process-wide, not owned pointer to the screen engine's field access and passes field
 * reads and writes through it, doing nothing without one.
 */
#include "runtime/core/screen_field_hook.h"

namespace taldo::core {
namespace {

ScreenFieldAccess* screen_field_access = nullptr;

}  // namespace

void SetScreenFieldAccess(ScreenFieldAccess* access) {
  screen_field_access = access;
}

ScreenFieldAccess* CurrentScreenFieldAccess() { return screen_field_access; }

std::string ReadScreenField(int field) {
  std::string text;
  // A failed read gives empty text, whatever the implementation left in `text`.
  if (screen_field_access == nullptr ||
      !screen_field_access->ReadFieldText(field, &text)) {
    return std::string();
  }
  return text;
}

void WriteScreenField(int field, std::string_view text) {
  if (screen_field_access != nullptr) {
    screen_field_access->WriteFieldText(field, text);
  }
}

}  // namespace taldo::core
