/*
 * Builds and checks a FileDeclaration and turns it into the bytes of the declaration block.
 * AddField lays the fields end to end, and AddKey copies each named field's type, offset and
 * length into its components. IsValidDeclaration checks the limits that the byte layout needs, and
 * Block writes the field, key, picture and array entries in that order. DecodeKeyDescriptorHead
 * and DecodeKeyComponent read the same key layout back, and the caller reads the components after
 * the head.
 */
#include "runtime/files/file_declaration.h"

#include <utility>

#include "runtime/core/byte_order.h"
#include "runtime/files/record.h"

namespace taldo::files {
namespace {

// Limits on the declaration's names and key lengths, as IsValidDeclaration checks them; an array
// entry is a 6-byte head whose second word is the count c, followed by 4 bytes per count.
constexpr size_t kPrefixSize = 3;
constexpr size_t kRecordNameSize = 12;
constexpr size_t kMaxKeyLength = 255;
constexpr size_t kArrayEntryHead = 6;
constexpr size_t kArrayEntryPerCount = 4;

void AppendU16(uint16_t value, std::vector<uint8_t>* out) {
  uint8_t bytes[2];
  core::PutU16(bytes, value);
  out->insert(out->end(), bytes, bytes + 2);
}

// Writes exactly `size` bytes: longer text is cut and shorter text is filled with blanks, so every
// descriptor keeps its fixed width.
void AppendPadded(const std::string& text, size_t size,
                  std::vector<uint8_t>* out) {
  for (size_t i = 0; i < size; ++i) {
    out->push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
  }
}

// Undoes AppendPadded's blank fill; blanks inside the name are kept.
std::string TrimmedName(const uint8_t* bytes, size_t size) {
  std::string text(reinterpret_cast<const char*>(bytes), size);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool IsValidArrayEntry(const std::vector<uint8_t>& entry) {
  if (entry.size() < kArrayEntryHead) return false;
  // The count word sits at bytes 2-3 of the head, so a count of 2 needs exactly 6 + 4*2 = 14
  // bytes.
  const size_t count = core::GetU16(entry.data() + 2);
  return entry.size() == kArrayEntryHead + kArrayEntryPerCount * count;
}

}  // namespace

size_t KeyDeclaration::length() const {
  size_t total = 0;
  for (const KeyComponent& c : components) total += c.length;
  return total;
}

uint16_t AddField(FileDeclaration* file, std::string name, uint8_t type_code,
                  ValueKind kind, uint16_t length) {
  FieldDeclaration field;
  field.type_code = type_code;
  field.kind = kind;
  field.name = std::move(name);
  // Each field starts where the previous one ends: lengths 8 and 4 give offsets 0 and 8, and a
  // third field starts at 12.
  field.offset = file->fields.empty()
                     ? 0
                     : static_cast<uint16_t>(file->fields.back().offset +
                                             file->fields.back().length);
  field.length = length;
  file->fields.push_back(std::move(field));
  // The size after the push is the new field's 1-based number.
  return static_cast<uint16_t>(file->fields.size());
}

void AddKey(FileDeclaration* file, std::string name, uint8_t flags,
            const std::vector<uint16_t>& field_numbers) {
  KeyDeclaration key;
  key.name = std::move(name);
  key.flags = flags;
  for (uint16_t number : field_numbers) {
    KeyComponent component;
    component.field_number = number;
    // A number outside the field list leaves the component's offset and length at 0, which
    // IsValidDeclaration rejects.
    if (number >= 1 && number <= file->fields.size()) {
      const FieldDeclaration& field = file->fields[number - 1];
      component.type_code = field.type_code;
      component.kind = field.kind;
      component.offset = field.offset;
      // A field longer than 255 bytes is cut here; IsValidDeclaration catches it because the
      // component length then differs from the field's.
      component.length = static_cast<uint8_t>(field.length);
    }
    key.components.push_back(component);
  }
  file->keys.push_back(std::move(key));
}

bool IsValidDeclaration(const FileDeclaration& file) {
  if (file.prefix.size() > kPrefixSize ||
      file.second_prefix.size() > kPrefixSize ||
      file.record_name.size() > kRecordNameSize ||
      file.memo_name.size() > kRecordNameSize) {
    return false;
  }
  // The record plus its prefix must still fit in a 16-bit length.
  if (file.record_length == 0 ||
      file.record_length > 0xFFFF - kRecordPrefixSize) {
    return false;
  }
  if (file.has_memo() != (file.memo_length > 0)) return false;
  // A declaration with enciphered headers or records is refused.
  if (file.attributes & (kAttrHeaderEnciphered | kAttrRecordsEnciphered)) {
    return false;
  }
  for (const FieldDeclaration& field : file.fields) {
    if (field.name.size() > kDeclaredNameSize || field.length == 0 ||
        field.offset + field.length > file.record_length) {
      return false;
    }
  }
  // The component count of each key is stored in a single byte, so keys and components are both
  // limited to 255.
  if (file.keys.size() > 0xFF) return false;
  for (const KeyDeclaration& key : file.keys) {
    if (key.name.size() > kDeclaredNameSize || key.components.empty() ||
        key.components.size() > 0xFF || key.length() > kMaxKeyLength) {
      return false;
    }
    for (const KeyComponent& c : key.components) {
      if (c.field_number < 1 || c.field_number > file.fields.size()) {
        return false;
      }
      const FieldDeclaration& field = file.fields[c.field_number - 1];
      // Each component must still match its field, so a field changed after AddKey makes the
      // declaration invalid.
      if (c.offset != field.offset || c.length != field.length ||
          c.length == 0) {
        return false;
      }
    }
  }
  for (const std::string& picture : file.pictures) {
    // On disk a picture's word holds n + 1, so n must stay below 0xFFFF.
    if (picture.size() >= 0xFFFF) return false;
  }
  for (const std::vector<uint8_t>& entry : file.arrays) {
    if (!IsValidArrayEntry(entry)) return false;
  }
  return true;
}

void AppendFieldDescriptor(const FieldDeclaration& field,
                           std::vector<uint8_t>* out) {
  out->push_back(field.type_code);
  AppendPadded(field.name, kDeclaredNameSize, out);
  AppendU16(field.offset, out);
  AppendU16(field.length, out);
  out->insert(out->end(), field.extra.begin(), field.extra.end());
}

void AppendKeyDescriptor(const KeyDeclaration& key, std::vector<uint8_t>* out) {
  // The count byte and the length byte rely on IsValidDeclaration having kept both at 255 or less.
  out->push_back(static_cast<uint8_t>(key.components.size()));
  AppendPadded(key.name, kDeclaredNameSize, out);
  out->push_back(key.flags);
  out->push_back(static_cast<uint8_t>(key.length()));
  for (const KeyComponent& c : key.components) {
    out->push_back(c.type_code);
    AppendU16(c.field_number, out);
    AppendU16(c.offset, out);
    out->push_back(c.length);
  }
}

namespace {

std::vector<uint8_t> Block(const FileDeclaration& file, bool on_disk) {
  std::vector<uint8_t> out;
  for (const FieldDeclaration& field : file.fields) {
    AppendFieldDescriptor(field, &out);
  }
  for (const KeyDeclaration& key : file.keys) AppendKeyDescriptor(key, &out);
  for (const std::string& picture : file.pictures) {
    // On disk the word also counts the trailing NUL: a picture "99" gives the word 3, then '9',
    // '9' and 0.
    AppendU16(static_cast<uint16_t>(picture.size() + (on_disk ? 1 : 0)), &out);
    out.insert(out.end(), picture.begin(), picture.end());
    if (on_disk) out.push_back(0);
  }
  for (const std::vector<uint8_t>& entry : file.arrays) {
    out.insert(out.end(), entry.begin(), entry.end());
  }
  return out;
}

}  // namespace

size_t DeclarationImageSize(const FileDeclaration& file) {
  // Computed from the fixed descriptor sizes without building the block, so it must stay equal to
  // DeclarationImage's size; for example, one field and one two-component key give 27 + 19 + 2*6 =
  // 58 bytes.
  size_t size = file.fields.size() * kFieldDescriptorSize;
  for (const KeyDeclaration& key : file.keys) {
    size += kKeyDescriptorSize + kKeyComponentSize * key.components.size();
  }
  for (const std::string& picture : file.pictures) size += 2 + picture.size();
  for (const std::vector<uint8_t>& entry : file.arrays) size += entry.size();
  return size;
}

std::vector<uint8_t> DeclarationImage(const FileDeclaration& file) {
  return Block(file, false);
}

std::vector<uint8_t> DeclarationBlockOnDisk(const FileDeclaration& file) {
  return Block(file, true);
}

// Reads the head only: the returned components stay empty, and the caller decodes
// `*component_count` components of 6 bytes each, starting at head + 19.
KeyDescriptor DecodeKeyDescriptorHead(const uint8_t* head,
                                      size_t* component_count) {
  KeyDescriptor key;
  *component_count = head[0];
  key.name = TrimmedName(head + 1, kDeclaredNameSize);
  key.flags = head[17];
  key.length = head[18];
  return key;
}

KeyComponent DecodeKeyComponent(const uint8_t* bytes) {
  KeyComponent component;
  component.type_code = bytes[0];
  component.field_number = core::GetU16(bytes + 1);
  component.offset = core::GetU16(bytes + 3);
  component.length = bytes[5];
  return component;
}

}  // namespace taldo::files
