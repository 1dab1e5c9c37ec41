// Why a field refuses to complete, said on row 25.
//
// A field that will not complete keeps the run-time's signals (the beep, the
// flash) and says on row 25 why, until the next key a field editor reads;
// then the row is given back as it was (a core::BottomLineNotice).  The
// engine knows what each field requires, so every screen gets the reasons:
//
//   a required field left blank        "<name> is required"
//   a required date field left empty   "<name> is required: enter it as
//                                      MM/DD/YYYY"
//   a date field holding no valid date core::WhyNotADate ("Not a date:
//                                      February has 28 days in 2026", or
//                                      "Enter a date as MM/DD/YYYY between
//                                      01/01/1801 and 12/31/2099" for a year
//                                      outside the calendar)
//   a character a date cannot hold     core::DateEntryHint
//
// The name of a field is the prompt of its entry or text field record
// (RecordRef::Prompt; an entry field shows no prompt, so it serves as the
// field's name), without trailing blanks.  Without one a field is "This
// field", a date field "A date".
#ifndef TALDO_RUNTIME_SCREEN_FIELD_REASON_H_
#define TALDO_RUNTIME_SCREEN_FIELD_REASON_H_

#include <string>
#include <string_view>

#include "runtime/screen/screen_context.h"

namespace taldo::screen {

// The field's name in reasons; "" when it has none.
std::string FieldName(const ScreenContext& screen, const Field& field);

// "<name> is required", or "This field is required" without a name.
std::string RequiredReason(std::string_view name);

// Why the field refuses to complete with `text` (as it shows it): a required
// field left blank, or a required date field without a valid date.  "" when
// the field takes the text.
std::string RefusalReason(const ScreenContext& screen, const Field& field,
                          std::string_view text);

// Shows `reason` on row 25 until TakeDownFieldReason (a later reason
// replaces the text; the row saved is still the one from before the first).
// An empty reason shows nothing.
void ShowFieldReason(std::string_view reason);
// Gives row 25 back when a reason is shown.  The entry, picture and text
// field editors call it after every key they read; nothing else takes a
// reason down, so a reason is shown only where one of them reads next.
void TakeDownFieldReason();
bool FieldReasonShown();

// For a procedure that refuses a field itself (a required date that a
// finish-all run let through) and sends entry back into it: shows why field
// `field` (absolute or relative) of the current screen refuses its value.
// Nothing when no screen is open or the field would take it.
void ExplainFieldRefusal(int field);

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_FIELD_REASON_H_
