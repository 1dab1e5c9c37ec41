// Little-endian get/put helpers.  Every integer stored in a file or in a saved
// screen area goes through these; structures are never copied with memcpy.
#ifndef TALDO_RUNTIME_CORE_BYTE_ORDER_H_
#define TALDO_RUNTIME_CORE_BYTE_ORDER_H_

#include <cstdint>
#include <cstring>

namespace taldo::core {

// Bytes are combined from the lowest address up, so {0x34, 0x12} reads 0x1234 on any host.
inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t GetI16(const uint8_t* p) {
  // Casting the unsigned value gives two's complement: {0xFF, 0xFF} reads -1.
  return static_cast<int16_t>(GetU16(p));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(GetU32(p));
}
inline double GetF64(const uint8_t* p) {
  uint64_t bits = 0;
  // Byte 7 is shifted in first and ends as the top byte, which builds the bit pattern
  // little-endian; memcpy then reinterprets those bits as a double.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutI16(uint8_t* p, int16_t v) {
  PutU16(p, static_cast<uint16_t>(v));
}
inline void PutU32(uint8_t* p, uint32_t v) {
  // Byte i takes bits 8i to 8i+7, so 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) {
  PutU32(p, static_cast<uint32_t>(v));
}
inline void PutF64(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace taldo::core

#endif  // TALDO_RUNTIME_CORE_BYTE_ORDER_H_
