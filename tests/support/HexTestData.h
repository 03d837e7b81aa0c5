#pragma once
// Builds Intel HEX text for the firmware tests.

#include <QByteArray>
#include <QList>
#include <cstdint>

namespace velquin::test {

/// One record line (without line break) with a correct checksum.
inline QByteArray HexLine(uint8_t type, uint16_t address, const QByteArray& data) {
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    uint8_t sum = 0;
    for (const char c : bytes) sum = uint8_t(sum + uint8_t(c));
    bytes.append(char(uint8_t(0x100 - sum)));
    return ":" + bytes.toHex().toUpper();
}

inline QByteArray HexData(uint16_t address, const QByteArray& data) {
    return HexLine(0, address, data);
}

/// Extended linear address record: the upper 16 bits of the following addresses.
inline QByteArray BigEndian16(uint16_t value) {
    QByteArray b;
    b.append(char(value >> 8));
    b.append(char(value & 0xFF));
    return b;
}

inline QByteArray HexLinear(uint16_t upper) {
    return HexLine(4, 0, BigEndian16(upper));
}

inline QByteArray HexSegment(uint16_t segment) {
    return HexLine(2, 0, BigEndian16(segment));
}

inline QByteArray HexEnd() {
    return HexLine(1, 0, {});
}

inline QByteArray HexFileText(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines) out += l + "\n";
    return out;
}

/// A firmware file's lines: a linear address record for 0x1D00, `dataRecords` data records
/// of `size` bytes each (filled with `fill`, or a pattern when fill is negative) one after
/// the other from 0x1D000000, an end-of-file record.
inline QList<QByteArray> FirmwareLines(int dataRecords, int size = 16, int fill = -1) {
    QList<QByteArray> lines{HexLinear(0x1D00)};
    for (int i = 0; i < dataRecords; ++i) {
        QByteArray data(size, char(fill));
        if (fill < 0)
            for (int j = 0; j < size; ++j) data[j] = char((i * 7 + j * 13) & 0xFF);
        lines.append(HexData(uint16_t(i * size), data));
    }
    lines.append(HexEnd());
    return lines;
}

/// Bit-by-bit CRC-16 (0x1021, MSB first), independent of the nibble table under test.
inline uint16_t ReferenceCrc(const QByteArray& bytes) {
    uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= uint16_t(uint8_t(c)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

}  // namespace velquin::test
