#pragma once
// CRC-16 of the firmware image and of the bootloader frames: polynomial 0x1021, bits most
// significant first, no final XOR, the callers start from 0 (the CRC-16/XMODEM parameters).
// The device computes the same sum with a 16-entry table, one nibble at a time; we do the
// same so that both sides are one algorithm.

#include <cstddef>
#include <cstdint>

namespace velquin {

/// CRC-16 of `len` bytes, continuing from `iniValue` (0 for a fresh sum).
/// CalculateCrc("123456789", 9, 0) == 0x31C3.
uint16_t CalculateCrc(const uint8_t* data, size_t len, uint16_t iniValue = 0);

}  // namespace velquin
