/*
 * Works out and shows why a field refuses to complete. RefusalReason checks only fields flagged
 * required. A date entry field is judged by the core date helpers, and any other field by whether
 * its text is all blanks. The field is named by its clipped prompt. One bottom-line notice that is
 * never destroyed is shared by ShowFieldReason, TakeDownFieldReason and FieldReasonShown.
 * ExplainFieldRefusal applies this to a field of the current screen.
 */
#include "runtime/screen/field_reason.h"

#include <algorithm>
#include <optional>

#include "runtime/core/bottom_line.h"
#include "runtime/core/date_entry_reason.h"
#include "runtime/core/string_functions.h"
#include "runtime/core/value.h"
#include "runtime/screen/field_handler.h"
#include "runtime/screen/open_screen.h"

namespace taldo::screen {
namespace {

// Row 25 while a reason is shown; lives to the end of the program (never
// destroyed, so nothing touches the console after it is gone).
core::BottomLineNotice& ReasonLine() {
  static core::BottomLineNotice* line = new core::BottomLineNotice;
  return *line;
}

bool IsBlank(std::string_view text) {
  // An empty text also counts as blank, since no non-blank character is found.
  return text.find_first_not_of(' ') == std::string_view::npos;
}

bool IsDateField(const ScreenRecord& r) {
  return r.kind == RecordKind::kEntry && r.picture != nullptr &&
         r.picture->kind == core::PictureKind::kDate;
}

// The text the field shows for its value: a text field's whole text, an
// entry field's value through its picture.
std::string ValueText(const ScreenContext& screen, const Field& field) {
  // A text field is judged by its variable's whole value, or else by its stored shown text (empty
  // when there is none), instead of through FieldValueText.
  if (screen.record_of(field).kind == RecordKind::kText) {
    if (std::optional<core::Descriptor> var = screen.FieldVariable(field)) {
      ModuleScope scope(screen);
      return core::ToText(core::Operand(*var));
    }
    return field.shown_text.value_or(std::string());
  }
  return FieldValueText(screen, field);
}

}  // namespace

std::string FieldName(const ScreenContext& screen, const Field& field) {
  const ScreenRecord& r = screen.record_of(field);
  // Pause fields and records without a prompt have no name; the prompt is evaluated in the
  // screen's module area.
  if (!r.prompt || r.kind == RecordKind::kPause) return "";
  ModuleScope scope(screen);
  return core::Clip(core::ToText(core::Operand(*r.prompt)));
}

std::string RequiredReason(std::string_view name) {
  return std::string(name.empty() ? "This field" : name) + " is required";
}

std::string RefusalReason(const ScreenContext& screen, const Field& field,
                          std::string_view text) {
  const ScreenRecord& r = screen.record_of(field);
  if (!(r.flags & kEntryRequired)) return "";
  const std::string name = FieldName(screen, field);
  if (IsDateField(r)) {
    // When something was typed, core::WhyNotADate supplies the reason; only a date with nothing
    // typed gets the required message with its layout.
    if (!core::NoDateTyped(text)) return core::WhyNotADate(*r.picture, text);
    return (name.empty() ? std::string("A date") : name) +
           " is required: enter it as " + core::DateLayoutText(*r.picture);
  }
  return IsBlank(text) ? RequiredReason(name) : "";
}

void ShowFieldReason(std::string_view reason) {
  if (reason.empty()) return;
  ReasonLine().Show(reason);
}

void TakeDownFieldReason() { ReasonLine().Restore(); }

bool FieldReasonShown() { return ReasonLine().showing(); }

void ExplainFieldRefusal(int field) {
  ScreenContext* s = CurrentScreenContext();
  // A screen with no fields has nothing to explain.
  if (s == nullptr || s->field_count() == 0) return;
  // The resolved number is clamped to 1..field_count: a resolved 0 becomes field 1, and 99 on a
  // 5-field screen becomes field 5.
  const int n = std::clamp(s->ResolveFieldNumber(field), 1, s->field_count());
  const Field& f = *s->field(n);
  ShowFieldReason(RefusalReason(*s, f, ValueText(*s, f)));
}

}  // namespace taldo::screen
