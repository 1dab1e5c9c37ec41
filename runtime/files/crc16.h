// CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final
// inversion.  "123456789" gives 0xBB3D.  The memo checksum uses it only to
// see whether the program changed the memo buffer since it was read.
#ifndef TALDO_RUNTIME_FILES_CRC16_H_
#define TALDO_RUNTIME_FILES_CRC16_H_

#include <cstddef>
#include <cstdint>

namespace taldo::files {

uint16_t Crc16Arc(const uint8_t* data, size_t size);

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_CRC16_H_
