#pragma once
// Firmware image reader: the Intel HEX file that goes to the device's bootloader. It hands
// the records out one by one for sending and builds an image of the program memory to
// compute the start, length and CRC-16 that the device is asked to verify.
//
// There is one firmware file open at a time. The application owns one THexFile and passes
// it to the device link (which sends the records) and to the firmware window (which opens
// the file and compares the CRC).
//
// Unlike a plain Intel HEX loader this reader is strict: every record is checked (hex
// digits, length byte against the line, record checksum, address records of 2 bytes, data
// inside the program memory), because a record the device receives as it stands must never
// be a damaged one, and an image that differs from the file must never verify.

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Crc16.h"

namespace velquin {

/// Address of image offset 0 (the program flash as the bootloader sees it).
inline constexpr uint32_t kHexImageBase = 0x9D000000u;
inline constexpr uint32_t kHexImageSize = 0x500000u;
/// Data from here up is boot memory, never part of the image.
inline constexpr uint32_t kHexBootMemoryStart = 0x9FC00000u;
/// Longest record: length, address (2), type, 255 data bytes, checksum.
inline constexpr int kHexMaxRecordBytes = 260;
/// Largest firmware file read. A whole program memory written as 16-byte records takes
/// under 15 MB of text; anything far beyond that is no firmware file.
inline constexpr qint64 kHexMaxFileBytes = 32 * 1024 * 1024;

/// Record types the reader knows; others only reset the address bases.
enum THexRecordType : uint8_t {
    HEX_DATA = 0,
    HEX_END_OF_FILE = 1,
    HEX_EXT_SEGMENT_ADDRESS = 2,
    HEX_EXT_LINEAR_ADDRESS = 4,
};

struct THexImageInfo {
    uint32_t Start = 0;
    uint32_t Length = 0;
    uint16_t Crc = 0;
};

class THexFile {
public:
    THexFile();
    ~THexFile();
    THexFile(const THexFile&) = delete;
    THexFile& operator=(const THexFile&) = delete;

    /// Opens the file (replacing the previous one), sets both counters to 0 and counts the
    /// lines into HexLineCount. False when it cannot be opened or read, is no regular file or
    /// is larger than kHexMaxFileBytes; then HexLineCount is 0, no file is open and
    /// LastError() says why. The file is read once, whole: every later pass (verifying,
    /// sending) sees that same content even if the file is replaced meanwhile.
    bool OpenHexFile(const QString& fileName);
    /// The same for file content already read; `fileName` only names it in messages.
    bool OpenHexData(const QByteArray& content, const QString& fileName);
    /// Back to the first line; HexLinesRead 0. False when no file is open or it cannot be
    /// opened again.
    bool RewindHexFile();
    /// Reads the next record into `record` (length, address high, address low, type, data,
    /// checksum) and returns its size. Empty lines are passed over. 0 at the end of the
    /// file; -1 for a line that is not a sound record (LastError() names the line and the
    /// fault), and `record` is then empty. Every line read counts in HexLinesRead.
    int ReadHexRecord(QByteArray& record);
    /// The same into a buffer of at least kHexMaxRecordBytes bytes.
    int ReadHexRecord(uint8_t* dest, int destSize);
    /// Builds the image from the whole file (rewinding it) and gives its start, length and
    /// CRC-16. False, with LastError(), when the file cannot be read, a record is malformed
    /// or lies outside the image, or no data record is in the image.
    bool GetHexImageInfo(THexImageInfo& info);

    bool IsOpen() const { return FFile != nullptr; }
    const QString& FileName() const { return FFileName; }
    int HexLineCount() const { return FHexLineCount; }
    int HexLinesRead() const { return FHexLinesRead; }
    /// Image of the program memory as the last GetHexImageInfo built it (empty before).
    const std::vector<uint8_t>& HexImage() const { return FHexImage; }
    const QString& LastError() const { return FLastError; }

private:
    enum class TLine { Ok, End, TooLong, ReadError };
    TLine ReadLine();
    int Fail(const QString& text);

    QString FFileName;
    QByteArray FContent;
    std::unique_ptr<QBuffer> FFile;
    int FHexLineCount = 0;
    int FHexLinesRead = 0;
    std::vector<uint8_t> FHexImage;
    // The line last read, without its line break and trailing blanks. Long enough for the
    // longest record with some trailing blanks; anything longer is no record.
    std::array<char, 600> FLine{};
    int FLineLen = 0;
    QString FLastError;
};

/// "start=0x9D000000 length=0x106 crc=0x31C3": the image info as one line.
QString FormatHexImageInfo(const THexImageInfo& info);
/// Opens a firmware file on its own and builds its image info; false with the reader's
/// error text.
bool ReadHexImageInfo(const QString& fileName, THexImageInfo& info, QString& error);

}  // namespace velquin
