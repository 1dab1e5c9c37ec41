// Showing, reading and storing the values of fields.
#include <algorithm>
#include <string>

#include "runtime/console/console.h"
#include "runtime/core/picture.h"
#include "runtime/core/value.h"
#include "runtime/screen/engine_state.h"
#include "runtime/screen/field_handler.h"

namespace taldo::screen {

void DrawFieldText(const ScreenContext& screen, const Field& field,
                   std::string_view text, uint8_t attribute) {
  Area a = screen.FieldArea(field);
  // A field with no width draws nothing; NUL bytes in the text are shown as blanks.
  if (a.width <= 0) return;
  std::string shown(text.substr(0, static_cast<size_t>(a.width)));
  shown.resize(static_cast<size_t>(a.width), ' ');
  for (char& c : shown) {
    if (c == '\0') c = ' ';
  }
  WriteText(a.row, a.column, shown, attribute);
}

std::string ShownFieldText(const ScreenContext& screen, const Field& field) {
  Area a = screen.FieldArea(field);
  // Zero or negative width gives an empty string instead of a console read.
  if (a.width <= 0) return std::string();
  return console::TheConsole().screen().Text(a.row, a.column, a.width);
}

std::string FieldValueText(const ScreenContext& screen, const Field& field) {
  const ScreenRecord& r = screen.record_of(field);
  // A menu field's value is the text the menu handler last stored in shown_value, not its
  // variable.
  if (r.kind == RecordKind::kMenu) return field.shown_value;
  std::optional<core::Descriptor> var = screen.FieldVariable(field);
  if (!var) return ShownFieldText(screen, field);
  // The variable is evaluated with the screen's module area current.
  ModuleScope scope(screen);
  std::string text = core::ToText(core::Operand(*var));
  int width = screen.FieldWidth(field);
  if (r.picture != nullptr) {
    // A string picture is rebuilt at the field's width instead of being used as stored: a width-8
    // field formats through an 8-character string picture.
    if (r.picture->kind == core::PictureKind::kString) {
      text = core::FormatPicture(core::StringPicture(width), text);
    } else {
      text = core::FormatPicture(*r.picture, text);
    }
  }
  // Padding or cutting to the width (a negative width counts as 0) gives one character per cell.
  text.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return text;
}

void StoreFieldText(const ScreenContext& screen, const Field& field,
                    std::string_view text) {
  const ScreenRecord& r = screen.record_of(field);
  std::optional<core::Descriptor> var = screen.FieldVariable(field);
  if (var) {
    ModuleScope scope(screen);
    std::string plain(text);
    // String-picture text is stored as typed; other pictures are deformatted to the plain value
    // first.
    if (r.picture != nullptr && r.picture->kind != core::PictureKind::kString) {
      plain = core::DeformatPicture(*r.picture, text);
    }
    core::Assign(core::Operand(plain), *var);
  }
  // Redrawing from the variable shows the value as stored, which can differ from the typed text
  // once it has been deformatted and formatted again.
  DrawFieldText(screen, field, FieldValueText(screen, field),
                screen.effective[field.record]);
}

std::string MenuItemValue(const ScreenContext& screen, const MenuItem& item) {
  const ScreenRecord& r = screen.record(item.record);
  if (r.item_value) {
    ModuleScope scope(screen);
    return core::ToText(core::Operand(*r.item_value));
  }
  std::string text =
      (r.flags & kRecordRunLength) ? ExpandRunLength(r.text) : r.text;
  return text;
}

}  // namespace taldo::screen
