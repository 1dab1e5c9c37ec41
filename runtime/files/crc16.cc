#include "runtime/files/crc16.h"

namespace taldo::files {
namespace {

constexpr uint16_t kPolynomial = 0xA001;  // 0x8005 reflected (fixed)

}  // namespace

uint16_t Crc16Arc(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kPolynomial)
                      : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

}  // namespace taldo::files
