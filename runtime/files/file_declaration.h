// The program's description of a record file: its name, prefixes, fields,
// keys, memo and attribute word, and the declaration block that CREATE copies
// into a new data file and OPEN compares with an existing one.
//
// Declaration block on disk, directly after the 85-byte file header, in this
// order: every field descriptor, every key (or index) descriptor with its
// components, every picture entry, every array entry.
//
// Field descriptor (27 bytes):
//   OFFSET SIZE MEANING
//   0      1    type code (1 LONG, 3 STRING; other codes copied unchanged)
//   1      16   field name with prefix and colon, blank padded ("CAS:DATE")
//   17     2    offset of the field in the record data
//   19     2    length of the field in bytes
//   21     6    further bytes, copied from the declaration
//
// Key descriptor (19 bytes, then 6 per component):
//   OFFSET SIZE MEANING
//   0      1    number of components
//   1      16   key name, blank padded ("CAS:CASE_NO_KEY")
//   17     1    key flags (kKeyFlag... below)
//   18     1    key length in bytes: sum of the component lengths
// Key component (6 bytes):
//   0      1    type code of the field
//   1      2    field number, 1-based position in the field list
//   3      2    offset of the field in the record data
//   5      1    length of the field
//
// Picture entry: in the declaration image a word n and n characters; on disk
// the word n + 1, the n characters and a NUL.
// Array entry: a word, a word count c and further bytes, 6 + 4c bytes in all,
// copied unchanged.
#ifndef TALDO_RUNTIME_FILES_FILE_DECLARATION_H_
#define TALDO_RUNTIME_FILES_FILE_DECLARATION_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace taldo::files {

// Attribute word bits (fixed).
inline constexpr uint16_t kAttrBusy = 0x0001;
inline constexpr uint16_t kAttrHeaderEnciphered = 0x0002;
inline constexpr uint16_t kAttrRecordsEnciphered = 0x0004;
inline constexpr uint16_t kAttrMemo = 0x0008;
inline constexpr uint16_t kAttrIncompatible = 0x0010;
inline constexpr uint16_t kAttrReuseDeleted = 0x0020;
inline constexpr uint16_t kAttrCreatable = 0x0080;

// Field type codes (fixed).
inline constexpr uint8_t kTypeLong = 1;
inline constexpr uint8_t kTypeString = 3;

// Key flag bits (fixed).
inline constexpr uint8_t kKeyFlagDuplicates = 0x10;
inline constexpr uint8_t kKeyFlagCaseInsensitive = 0x20;
inline constexpr uint8_t kKeyFlagBlanksEntered = 0x40;
inline constexpr uint8_t kKeyKindMask = 0x0F;  // 0 key file, 1 index
inline constexpr uint8_t kKeyKindIndex = 0x01;
// The bits a key file and an OPEN compare with the declaration.
inline constexpr uint8_t kKeyFlagsCompared =
    kKeyFlagDuplicates | kKeyFlagCaseInsensitive | kKeyFlagBlanksEntered;

// Sizes of the declaration block's parts (fixed).
inline constexpr size_t kFieldDescriptorSize = 27;
inline constexpr size_t kKeyDescriptorSize = 19;
inline constexpr size_t kKeyComponentSize = 6;
inline constexpr size_t kDeclaredNameSize = 16;
static_assert(kFieldDescriptorSize == 1 + kDeclaredNameSize + 2 + 2 + 6);
static_assert(kKeyDescriptorSize == 1 + kDeclaredNameSize + 1 + 1);
static_assert(kKeyComponentSize == 1 + 2 + 2 + 1);

// How a field's value is encoded in a key.  The type code on disk is the
// declaration's; the value kind tells the key code how to encode it.
enum class ValueKind : uint8_t {
  kByte,
  kShort,
  kLong,
  kReal,
  kDecimal,
  kString
};

struct FieldDeclaration {
  uint8_t type_code = kTypeString;
  ValueKind kind = ValueKind::kString;
  std::string name;     // with prefix and colon, at most 16 characters
  uint16_t offset = 0;  // in the record data
  uint16_t length = 0;
  std::array<uint8_t, 6> extra{};  // the descriptor's further bytes
};

// One component of a key: a field of the record, repeated here so that key
// code needs nothing else.
struct KeyComponent {
  uint8_t type_code = kTypeString;
  ValueKind kind = ValueKind::kString;
  uint16_t field_number = 0;  // 1-based position in the field list
  uint16_t offset = 0;        // in the record data
  uint8_t length = 0;
};

struct KeyDeclaration {
  std::string name;  // "CAS:CASE_NO_KEY", at most 16 characters
  uint8_t flags = 0;
  std::vector<KeyComponent> components;

  // Sum of the component lengths (the key length byte; at most 255).
  size_t length() const;
  bool is_index() const { return (flags & kKeyKindMask) == kKeyKindIndex; }
  bool allows_duplicates() const { return flags & kKeyFlagDuplicates; }
  bool case_insensitive() const { return flags & kKeyFlagCaseInsensitive; }
  bool blanks_entered() const { return flags & kKeyFlagBlanksEntered; }
};

struct FileDeclaration {
  std::string name;            // file name as declared ("CASES.DAT")
  std::string prefix;          // field prefix, at most 3 ("CAS")
  std::string second_prefix;   // at most 3, blank in the case file
  std::string record_name;     // at most 12 ("RECORD")
  std::string memo_name;       // at most 12 ("REMARKS"), empty without memo
  uint16_t attributes = 0;     // kAttr... bits
  uint16_t record_length = 0;  // record buffer length (without the prefix)
  uint16_t memo_length = 0;    // memo buffer length, 0 without memo
  uint16_t second_memo_word = 0;
  std::vector<FieldDeclaration> fields;
  std::vector<KeyDeclaration> keys;  // keys and indexes in declaration order
  std::vector<std::string> pictures;
  std::vector<std::vector<uint8_t>> arrays;  // each 6 + 4c bytes

  bool has_memo() const { return attributes & kAttrMemo; }
  bool reuses_deleted() const { return attributes & kAttrReuseDeleted; }
  bool creatable() const { return attributes & kAttrCreatable; }
};

// Adds a field at the end of the record and returns its 1-based number.
uint16_t AddField(FileDeclaration* file, std::string name, uint8_t type_code,
                  ValueKind kind, uint16_t length);
// Adds a key over the given 1-based field numbers.
void AddKey(FileDeclaration* file, std::string name, uint8_t flags,
            const std::vector<uint16_t>& field_numbers);

// True when the declaration is consistent: names fit, fields lie inside the
// record, key components name existing fields, key lengths are 1..255, the
// memo length matches the memo bit, array entries are 6 + 4c bytes.
bool IsValidDeclaration(const FileDeclaration& file);

// Size of the declaration block in the declaration image (pictures as word n
// and n characters).
size_t DeclarationImageSize(const FileDeclaration& file);
// The declaration image's block.
std::vector<uint8_t> DeclarationImage(const FileDeclaration& file);
// The block as CREATE writes it (pictures as word n + 1, n characters, NUL):
// DeclarationImageSize + number of pictures bytes.
std::vector<uint8_t> DeclarationBlockOnDisk(const FileDeclaration& file);

// Encoders of single descriptors (append to `out`).
void AppendFieldDescriptor(const FieldDeclaration& field,
                           std::vector<uint8_t>* out);
void AppendKeyDescriptor(const KeyDeclaration& key, std::vector<uint8_t>* out);

// A key descriptor as read back from a data file.
struct KeyDescriptor {
  std::string name;  // trailing blanks cut
  uint8_t flags = 0;
  uint8_t length = 0;
  std::vector<KeyComponent> components;  // kind is left as kString
};
// Decodes the 19-byte head of a key descriptor; the component count is
// returned through `component_count` so that the caller can read the rest.
KeyDescriptor DecodeKeyDescriptorHead(const uint8_t* head,
                                      size_t* component_count);
// Decodes one 6-byte component.
KeyComponent DecodeKeyComponent(const uint8_t* bytes);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_FILE_DECLARATION_H_
