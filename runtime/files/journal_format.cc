/*
 * Turns journal headers, states and entries into the byte layout of journal_format.h and back,
 * each sealed by a CRC-32. The header and the state keep it at byte 60, over bytes 0..59; an entry
 * keeps it in its last 4 bytes. CheckJournalEntry must accept an entry and give its length before
 * DecodeJournalEntry reads it, since the decoder checks nothing.
 */
#include "runtime/files/journal_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/core/byte_order.h"

namespace taldo::files {
namespace {

constexpr char kHeaderMark[] = "TALDOJNL";
constexpr char kStateMark[] = "TALDOSTA";
constexpr char kEntryMark[] = "JENT";
constexpr uint16_t kVersion = 1;
constexpr size_t kChecked = 60;  // bytes of header and state under the CRC
// An entry longer than this is taken as damage, not read.
constexpr size_t kLongestEntry = 64u << 20;

// Low 32 bits first, then high, so the 64-bit value keeps the layout's little-endian order.
void PutU64(uint8_t* p, uint64_t v) {
  core::PutU32(p, static_cast<uint32_t>(v));
  core::PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t GetU64(const uint8_t* p) {
  return core::GetU32(p) | (uint64_t{core::GetU32(p + 4)} << 32);
}

// Table of the reflected CRC-32 with polynomial 0xEDB88320: entry i is byte i run through eight
// shift-and-xor steps.
std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  // Built once, on the first call, then kept for every later call.
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string StoredCacheId(const std::string& cache_id) {
  return cache_id.substr(0, kJournalCacheIdSize);
}

void EncodeJournalHeader(const JournalHeader& header, uint8_t* out) {
  std::memset(out, 0, kJournalHeaderSize);
  std::memcpy(out, kHeaderMark, 8);
  core::PutU16(out + 8, kVersion);
  core::PutU16(out + 10, kJournalHeaderSize);
  PutU64(out + 16, header.base);
  core::PutU32(out + kChecked, Crc32(out, kChecked));
}

bool DecodeJournalHeader(const uint8_t* bytes, JournalHeader* out) {
  if (std::memcmp(bytes, kHeaderMark, 8) != 0) return false;
  if (core::GetU32(bytes + kChecked) != Crc32(bytes, kChecked)) return false;
  if (core::GetU16(bytes + 8) != kVersion) return false;
  out->base = GetU64(bytes + 16);
  // Base 0 is refused even when the CRC checks.
  return out->base != 0;
}

void EncodeJournalState(const JournalState& state, uint8_t* out) {
  std::memset(out, 0, kJournalStateSize);
  std::memcpy(out, kStateMark, 8);
  PutU64(out + 8, state.base);
  PutU64(out + 16, state.committed);
  PutU64(out + 24, state.applied);
  core::PutU32(out + 32, state.end);
  // An id longer than 24 bytes is cut; a shorter one keeps the memset's zeros as padding.
  const std::string id = StoredCacheId(state.cache_id);
  std::memcpy(out + 36, id.data(), id.size());
  core::PutU32(out + kChecked, Crc32(out, kChecked));
}

bool DecodeJournalState(const uint8_t* bytes, JournalState* out) {
  if (std::memcmp(bytes, kStateMark, 8) != 0) return false;
  if (core::GetU32(bytes + kChecked) != Crc32(bytes, kChecked)) return false;
  out->base = GetU64(bytes + 8);
  out->committed = GetU64(bytes + 16);
  out->applied = GetU64(bytes + 24);
  out->end = core::GetU32(bytes + 32);
  const char* id = reinterpret_cast<const char*>(bytes + 36);
  // strnlen stops at the first zero or at 24 bytes, so a full-length id needs no terminator.
  out->cache_id.assign(id, strnlen(id, kJournalCacheIdSize));
  return out->base != 0 && out->end >= kJournalFirstEntry;
}

bool JournalStateIsAt(const uint8_t* bytes, uint64_t base,
                      uint64_t committed) {
  // && stops at the first comparison that fails, so the CRC is computed only for a state that
  // already names base and committed.
  return std::memcmp(bytes, kStateMark, 8) == 0 && GetU64(bytes + 8) == base &&
         GetU64(bytes + 16) == committed &&
         core::GetU32(bytes + kChecked) == Crc32(bytes, kChecked);
}

std::vector<uint8_t> EncodeJournalEntry(const JournalEntry& entry) {
  // 28 header bytes, 4 CRC bytes, and 12 bytes plus the data for each extent: one 10-byte extent
  // gives 28 + 4 + 12 + 10 = 54.
  size_t size = kJournalEntryHeaderSize + 4;
  for (const JournalExtent& e : entry.extents) {
    size += kJournalExtentHeaderSize + e.bytes.size();
  }
  std::vector<uint8_t> out(size, 0);
  std::memcpy(out.data(), kEntryMark, 4);
  core::PutU32(out.data() + 4, static_cast<uint32_t>(size));
  PutU64(out.data() + 8, entry.base);
  PutU64(out.data() + 16, entry.sequence);
  core::PutU32(out.data() + 24, static_cast<uint32_t>(entry.extents.size()));
  uint8_t* p = out.data() + kJournalEntryHeaderSize;
  for (const JournalExtent& e : entry.extents) {
    core::PutU16(p, e.tag);
    core::PutU32(p + 4, e.offset);
    core::PutU32(p + 8, static_cast<uint32_t>(e.bytes.size()));
    std::copy(e.bytes.begin(), e.bytes.end(), p + kJournalExtentHeaderSize);
    p += kJournalExtentHeaderSize + e.bytes.size();
  }
  // For that 54-byte entry the CRC covers bytes 0..49 and is stored at 50..53.
  core::PutU32(p, Crc32(out.data(), size - 4));
  return out;
}

size_t CheckJournalEntry(const uint8_t* bytes, size_t available,
                         uint64_t base, uint64_t sequence) {
  // The cheap checks run before the CRC pass: the mark, then a length of at least 32 that lies
  // within the given bytes and within 64 MiB, then base and sequence, so a stale entry fails
  // early.
  if (available < kJournalEntryHeaderSize + 4) return 0;
  if (std::memcmp(bytes, kEntryMark, 4) != 0) return 0;
  const size_t size = core::GetU32(bytes + 4);
  if (size < kJournalEntryHeaderSize + 4 || size > available ||
      size > kLongestEntry) {
    return 0;
  }
  if (GetU64(bytes + 8) != base || GetU64(bytes + 16) != sequence) return 0;
  if (core::GetU32(bytes + size - 4) != Crc32(bytes, size - 4)) return 0;
  // The extents must fill the entry exactly.
  const uint32_t count = core::GetU32(bytes + 24);
  size_t at = kJournalEntryHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    // size - 4 - at cannot underflow, as at never passes size - 4. For the 54-byte entry with one
    // extent: 22 bytes remain for the 12-byte extent header, 10 remain for its 10 bytes of data,
    // and at ends at 50.
    if (size - 4 - at < kJournalExtentHeaderSize) return 0;
    const size_t length = core::GetU32(bytes + at + 8);
    at += kJournalExtentHeaderSize;
    if (size - 4 - at < length) return 0;
    at += length;
  }
  // Leftover bytes fail too: count 0 in that 54-byte entry leaves at at 28, not 50.
  return at == size - 4 ? size : 0;
}

JournalEntry DecodeJournalEntry(const uint8_t* bytes, size_t size) {
  JournalEntry entry;
  entry.base = GetU64(bytes + 8);
  entry.sequence = GetU64(bytes + 16);
  const uint32_t count = core::GetU32(bytes + 24);
  size_t at = kJournalEntryHeaderSize;
  for (uint32_t i = 0; i < count && at < size; ++i) {
    JournalExtent e;
    e.tag = core::GetU16(bytes + at);
    e.offset = core::GetU32(bytes + at + 4);
    const size_t length = core::GetU32(bytes + at + 8);
    at += kJournalExtentHeaderSize;
    e.bytes.assign(bytes + at, bytes + at + length);
    at += length;
    entry.extents.push_back(std::move(e));
  }
  return entry;
}

}  // namespace taldo::files
