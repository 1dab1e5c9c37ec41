// Access to the fields of the open screen for the value model.
//
// A screen-field text or picture value operand reads or writes the
// characters of a field as shown on the open screen.  The screen engine sits
// above this layer, so it installs an implementation; with none installed
// (or no open screen) reading gives empty text and writing does nothing.
#ifndef TALDO_RUNTIME_CORE_SCREEN_FIELD_HOOK_H_
#define TALDO_RUNTIME_CORE_SCREEN_FIELD_HOOK_H_

#include <string>
#include <string_view>

namespace taldo::core {

class ScreenFieldAccess {
 public:
  virtual ~ScreenFieldAccess() = default;
  // Puts the characters of field `field` of the open screen into `text` and
  // returns true; false when there is no open screen or no such field.
  virtual bool ReadFieldText(int field, std::string* text) = 0;
  // Shows `text` in field `field` of the open screen (cut or filled to the
  // field's width by the screen); nothing when there is no open screen.
  virtual void WriteFieldText(int field, std::string_view text) = 0;
};

// Installs `access` (not owned; null removes it).
void SetScreenFieldAccess(ScreenFieldAccess* access);
ScreenFieldAccess* CurrentScreenFieldAccess();

// The field's text, or "" without an open screen.
std::string ReadScreenField(int field);
// Writes the text into the field; nothing without an open screen.
void WriteScreenField(int field, std::string_view text);

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_SCREEN_FIELD_HOOK_H_
