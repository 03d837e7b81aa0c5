#include "Crc16.h"

#include <array>

namespace velquin {
namespace {

// Entry i is the CRC of the 4-bit value i shifted into an empty register.
constexpr std::array<uint16_t, 16> kCrcTable = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
};

}  // namespace

uint16_t CalculateCrc(const uint8_t* data, size_t len, uint16_t iniValue) {
    uint16_t crc = iniValue;
    for (size_t i = 0; i < len; ++i) {
        const uint8_t b = data[i];
        // High nibble first, then low nibble: each step folds the register's top four bits
        // with the next four message bits.
        crc = static_cast<uint16_t>((crc << 4) ^ kCrcTable[(crc >> 12) ^ (b >> 4)]);
        crc = static_cast<uint16_t>((crc << 4) ^ kCrcTable[(crc >> 12) ^ (b & 0x0F)]);
    }
    return crc;
}

}  // namespace velquin
