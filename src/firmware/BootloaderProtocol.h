#pragma once
// Bootloader framing: pure functions shared by the device link (program side) and the
// device simulator (device side). Nothing here keeps state except TBootloaderFrameAssembler.
//
// Wire format, both directions:
//   0x01 (start), escaped(payload, CRC-16 low byte, CRC-16 high byte), 0x04 (end)
//   where 0x10 is put before every payload/CRC byte that is 0x01, 0x04 or 0x10.
//   The CRC is CalculateCrc(payload, 0) (Crc16.h). Payload byte 0 is the command byte.
//
// Program side (device link):
//   QByteArray p = BootloaderCommandPayload(BLCMD_ERASE_FLASH);   // or ReadCrcPayload(...),
//                                                                 // or TProgramPayload
//   QByteArray frame = EncodeBootloaderFrame(p);                  // empty: too long / empty
//   for (const QByteArray& report : SplitBootloaderReports(frame)) write(report);  // 65 bytes
//   ...input report (64 bytes) arrives:
//   TBLDecodeResult r = DecodeBootloaderFrame(report);             // one report, <= 255 bytes
//   if (r.Status == TBLFrameStatus::Valid) { r.Data[0] is the command; BootInfoVersion(r.Data),
//                                             DeviceCrcOf(r.Data) read the answers }
//
// Device side (simulator):
//   TBootloaderFrameAssembler in;  each 64-byte output report (without report ID) -> in.Feed();
//   when Feed() returns Valid, in.Result().Data is the payload + 2 CRC bytes; read it with
//   ParseReadCrcCommand() / SplitProgramRecords(); answer with
//   BootloaderAnswerReport(EncodeBootInfoAnswer(2, 7)) (or EncodeSimpleAnswer(cmd),
//   EncodeReadCrcAnswer(crc)): one 64-byte input report, 0xFF after the end byte.
//
// Every decoder checks lengths before reading and reports what was wrong; none throws.

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

#include "Crc16.h"

namespace velquin {

/// Bootloader commands; the value is the command byte on the wire.
enum TBootloaderCmds : uint8_t {
    BLCMD_NONE = 0,
    BLCMD_READ_BOOTINFO = 1,
    BLCMD_ERASE_FLASH = 2,
    BLCMD_PROGRAM_FLASH = 3,
    BLCMD_READ_CRC = 4,
    BLCMD_JMP_TO_APP = 5,
};

inline constexpr uint8_t kBLStartByte = 0x01;
inline constexpr uint8_t kBLEndByte = 0x04;
inline constexpr uint8_t kBLEscapeByte = 0x10;
/// Size of the link's buffer for one framed command (BootloaderSndData).
inline constexpr int kBootloaderSndDataSize = 1000;
/// Bytes of one HID report without its report ID.
inline constexpr int kBootloaderPieceSize = 64;
/// One output report: report ID 0 and one piece.
inline constexpr int kBootloaderOutReportSize = kBootloaderPieceSize + 1;
/// The program collects at most this many unescaped bytes of one answer.
inline constexpr int kBootloaderMaxAnswerBytes = 255;
/// Firmware records carried by one programming command at most.
inline constexpr int kBootloaderRecordsPerCommand = 11;

/// Outcome of decoding a frame.
enum class TBLFrameStatus {
    Valid,     ///< a frame with a matching CRC
    NoStart,   ///< no start byte in the data
    NoEnd,     ///< start byte seen but no end byte (also: ends on an escape byte)
    TooShort,  ///< fewer than 3 bytes between start and end
    BadCrc,    ///< CRC of the payload differs from the two bytes before the end
    TooLong,   ///< more bytes than the receiver can hold
};

/// Short English description for logs and test output.
const char* BootloaderFrameStatusText(TBLFrameStatus status);

struct TBLDecodeResult {
    TBLFrameStatus Status = TBLFrameStatus::NoStart;
    /// Unescaped bytes between start and end: payload followed by its two CRC bytes.
    /// Only meaningful when Status is Valid.
    QByteArray Data;
    /// Number of payload bytes (Data without the CRC); 0 unless Valid.
    int PayloadSize() const { return Status == TBLFrameStatus::Valid ? int(Data.size()) - 2 : 0; }
    QByteArray Payload() const { return Data.left(PayloadSize()); }
};

// ---- Encoding (both directions) ------------------------------------------------------

/// Length of EncodeBootloaderFrame(payload) without building it.
int EncodedFrameSize(const QByteArray& payload);
/// Start byte, escaped payload and CRC, end byte. Empty when the payload is empty or the
/// frame would be longer than maxFrameSize.
QByteArray EncodeBootloaderFrame(const QByteArray& payload,
                                 int maxFrameSize = kBootloaderSndDataSize);
/// Cuts a frame into output reports of 65 bytes: report ID 0, 64 frame bytes, the rest of
/// the last one filled with 0xFF.
QList<QByteArray> SplitBootloaderReports(const QByteArray& frame);

// ---- Program side: commands ----------------------------------------------------------

/// Payload of a command without arguments (READ_BOOTINFO, ERASE_FLASH, JMP_TO_APP): one byte.
QByteArray BootloaderCommandPayload(TBootloaderCmds cmd);
/// READ_CRC payload: 0x04, start address, length (4 bytes each), CRC-16 (2 bytes), all
/// little-endian.
QByteArray ReadCrcPayload(uint32_t start, uint32_t length, uint16_t crc);

/// Builds a PROGRAM_FLASH payload: 0x03 followed by whole firmware records, at most
/// kBootloaderRecordsPerCommand of them and never more than fits one framed command.
class TProgramPayload {
public:
    explicit TProgramPayload(int maxFrameSize = kBootloaderSndDataSize);
    /// Appends one record (the bytes ReadHexRecord gives) when it fits; false (nothing
    /// appended) when the record limit is reached or the frame would outgrow the buffer.
    bool TryAppend(const QByteArray& record);
    int RecordCount() const { return FRecords; }
    int FrameSize() const { return FFrameSize; }
    const QByteArray& Payload() const { return FPayload; }

private:
    int FMaxFrameSize;
    int FRecords = 0;
    int FFrameSize;
    QByteArray FPayload;
};

// ---- Program side: answers -----------------------------------------------------------

/// Decodes the first frame of one input report the way the program does: bytes before
/// the first start byte are ignored, a later start byte starts over, the first end byte
/// after a start ends the frame, at most kBootloaderMaxAnswerBytes bytes are collected.
/// A frame that is not complete in this report is not accepted.
TBLDecodeResult DecodeBootloaderFrame(const QByteArray& report,
                                      int maxCollected = kBootloaderMaxAnswerBytes);

struct TBootloaderVersion {
    int Major = 0;
    int Minor = 0;
};
/// Version carried by a READ_BOOTINFO answer (payload bytes 1 and 2); none when the
/// payload is not a READ_BOOTINFO answer or is shorter than 3 bytes.
std::optional<TBootloaderVersion> BootInfoVersion(const TBLDecodeResult& answer);
/// Device CRC carried by a READ_CRC answer (payload bytes 1 low, 2 high); none when the
/// payload is not a READ_CRC answer or is shorter than 3 bytes.
std::optional<uint16_t> DeviceCrcOf(const TBLDecodeResult& answer);

// ---- Device side ---------------------------------------------------------------------

/// Collects the pieces of one command frame sent over several output reports.
class TBootloaderFrameAssembler {
public:
    explicit TBootloaderFrameAssembler(int maxCollected = kBootloaderSndDataSize);
    /// Takes one piece (64 bytes; a 65-byte report with its ID 0 must be stripped first).
    /// Returns NoEnd while the frame is still open, NoStart while no frame has begun,
    /// otherwise the outcome of the finished frame (then Result() holds it and the next
    /// Feed starts a new frame). A frame that grows past maxCollected gives TooLong.
    TBLFrameStatus Feed(const QByteArray& piece);
    const TBLDecodeResult& Result() const { return FResult; }
    void Reset();

private:
    int FMaxCollected;
    bool FInFrame = false;
    bool FEscape = false;
    QByteArray FCollected;
    TBLDecodeResult FResult;
};

struct TReadCrcRequest {
    uint32_t Start = 0;
    uint32_t Length = 0;
    uint16_t Crc = 0;
};
/// Reads a READ_CRC command (a decoded frame); none when it is not one or too short.
std::optional<TReadCrcRequest> ParseReadCrcCommand(const TBLDecodeResult& command);
/// Splits a PROGRAM_FLASH command into its records (each: length N, address high, address
/// low, type, N data bytes, checksum); none when it is not one or a record is cut short.
std::optional<QList<QByteArray>> SplitProgramRecords(const TBLDecodeResult& command);

/// Answer payloads: the command byte alone (ERASE_FLASH, PROGRAM_FLASH), the bootloader
/// version, the device CRC (low byte first).
QByteArray EncodeSimpleAnswer(TBootloaderCmds cmd);
QByteArray EncodeBootInfoAnswer(uint8_t major, uint8_t minor);
QByteArray EncodeReadCrcAnswer(uint16_t crc);
/// One 64-byte input report holding the framed answer, 0xFF after the end byte; empty
/// when the frame does not fit one report.
QByteArray BootloaderAnswerReport(const QByteArray& answerPayload);

}  // namespace velquin
