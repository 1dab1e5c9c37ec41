// Field entry: ACCEPT and the statements around it.
//
// A screen procedure loops over Accept(): each call lets the user work in
// one field and returns when that field is completed; FieldNum() tells
// which, LastKey() with which key.  Keys on the trapped-key list end any
// field at once as Enter, with the real key left as the last key.
#ifndef TALDO_RUNTIME_SCREEN_ACCEPT_H_
#define TALDO_RUNTIME_SCREEN_ACCEPT_H_

#include <cstdint>
#include <optional>

#include "runtime/console/key_codes.h"

namespace taldo::screen {

// Entries of the trapped-key list (fixed).
inline constexpr int kTrappedKeySlots = 16;

// ACCEPT: runs the accept loop on the current screen until one field is
// completed and returns its number (0 when the screen has no fields).
// Without an open screen: error 58 and 0.
int Accept();
// FIELDNUM: the completed field's number (0 without an open screen).
int FieldNum();
// LASTKEY: the last key code.
console::KeyCode LastKey();
// KEYTRAP(): empties the list.  KEYTRAP(low): adds the key.
// KEYTRAP(low, high): adds the range.  A full list ignores the call.
void KeyTrap(std::optional<int> low = std::nullopt,
             std::optional<int> high = std::nullopt);
// True when `key` lies in a range of the trapped-key list.
bool IsTrapped(console::KeyCode key);
// GOFIELD(field): the next ACCEPT starts at `field` (absolute or relative;
// clamped to the fields); GOFIELD(): finish-all mode starts and the last
// key becomes 0.
void GoField(std::optional<int> field = std::nullopt);
// ASK: waits for one key through the field key reader; it becomes the last
// key.
console::KeyCode Ask();
// KEYWAITING: the code of a waiting key, or 0.
console::KeyCode KeyWaiting();
// How many keys the field key reader has taken (fields and ASK), counting
// on and wrapping.  A procedure compares two readings to tell whether keys
// were handled inside a field between two ACCEPTs it saw return (a point
// field moves its bar without returning, for example).
uint32_t FieldKeysRead();

}  // namespace taldo::screen

#endif  // TALDO_RUNTIME_SCREEN_ACCEPT_H_
