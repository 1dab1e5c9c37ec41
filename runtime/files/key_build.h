// Key values: building the encoded key value of a record and telling blank
// keys.
//
// A key value is the concatenation of the key's components in declaration
// order, each encoded so that comparing key values as unsigned bytes gives
// the natural order of the values:
//   STRING   the characters, a-z upper-cased first when the key is
//            case-insensitive, then every byte through the collating table
//   BYTE     the byte unchanged
//   SHORT    2 bytes, most significant first, top bit inverted
//   LONG     4 bytes, most significant first, top bit inverted
//   REAL     the 8 bytes of the IEEE double, most significant first; every bit
//            inverted when negative, else only the top bit
//   DECIMAL  the packed bytes; every byte inverted when the first byte's top
//            bit (the sign) is set, else the first byte's top bit set
// Numbers in the record are little-endian.
#ifndef TALDO_RUNTIME_FILES_KEY_BUILD_H_
#define TALDO_RUNTIME_FILES_KEY_BUILD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/files/file_declaration.h"

namespace taldo::files {

// Writes the key value of `record` (the record data, without the 5-byte
// prefix) into `out`, key.length() bytes.  The components must lie inside
// the record (IsValidDeclaration checks that).
void BuildKey(const KeyDeclaration& key, const uint8_t* record, uint8_t* out);
std::vector<uint8_t> BuildKey(const KeyDeclaration& key, const uint8_t* record);

// True when every component of the key is blank in `record`: a STRING of
// spaces only, a numeric zero, a DECIMAL whose bytes are all 0 (the first may
// be 0x80, a negative zero).
bool IsBlankKey(const KeyDeclaration& key, const uint8_t* record);

// The same test on an encoded key value (a saved value, which is all a
// deletion has): every component has the encoding of its blank value.
bool IsBlankKeyValue(const KeyDeclaration& key, const uint8_t* value);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_KEY_BUILD_H_
