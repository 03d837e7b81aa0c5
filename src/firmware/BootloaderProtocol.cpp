/*
 * Implements the bootloader wire framing: escaping, a little-endian CRC-16 trailer, cutting frames
 * into HID reports and decoding them back. EncodedFrameSize works out the exact escaped length, so
 * TProgramPayload can turn a record away before the frame outgrows the buffer. The one-shot
 * DecodeBootloaderFrame and the stateful TBootloaderFrameAssembler run the same byte state
 * machine, and both pass the collected bytes to Finish for the length and CRC verdict. The answer
 * readers and command parsers go through IsAnswerOf, which checks the status, the minimum payload
 * length and the command byte before any ReadLE.
 */
#include "BootloaderProtocol.h"

namespace velquin {
namespace {

bool NeedsEscape(uint8_t b) {
    return b == kBLStartByte || b == kBLEndByte || b == kBLEscapeByte;
}

// Each byte that equals a framing byte counts twice, because AppendEscaped puts an escape byte
// before it; e.g. {0x01, 0x22} gives 3.
int EscapedSize(const uint8_t* data, int size) {
    int n = 0;
    for (int i = 0; i < size; ++i) n += NeedsEscape(data[i]) ? 2 : 1;
    return n;
}

uint16_t CrcOf(const QByteArray& bytes, int size) {
    return CalculateCrc(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(size), 0);
}

void AppendEscaped(QByteArray& out, uint8_t b) {
    if (NeedsEscape(b)) out.append(char(kBLEscapeByte));
    out.append(char(b));
}

// Writes the low `bytes` bytes of value, lowest first; e.g. 0x1234 with 2 gives 0x34, 0x12.
void AppendLE(QByteArray& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// Callers must keep at + bytes within the data. For every caller here, the minimum payload length
// checked by IsAnswerOf ensures this.
uint32_t ReadLE(const QByteArray& in, int at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t(uint8_t(in.at(at + i))) << (8 * i);
    return value;
}

// Verdict on the bytes collected between a start and an end byte.
TBLDecodeResult Finish(QByteArray collected) {
    TBLDecodeResult r;
    // Fewer than 3 bytes cannot hold a command byte and two CRC bytes, so a Valid Data always has
    // at least one payload byte.
    if (collected.size() < 3) {
        r.Status = TBLFrameStatus::TooShort;
        return r;
    }
    // The last two collected bytes are the CRC, low byte first; e.g. 5 collected bytes give n = 3
    // payload bytes and the CRC at indices 3 and 4. Those CRC bytes stay in Data.
    const int n = int(collected.size()) - 2;
    const uint16_t got = uint16_t(uint8_t(collected.at(n)) | (uint8_t(collected.at(n + 1)) << 8));
    if (CrcOf(collected, n) != got) {
        r.Status = TBLFrameStatus::BadCrc;
        return r;
    }
    r.Status = TBLFrameStatus::Valid;
    r.Data = std::move(collected);
    return r;
}

// Status is tested first because PayloadSize is 0 for any result that is not Valid. The length
// test keeps every later at() in range.
bool IsAnswerOf(const TBLDecodeResult& answer, TBootloaderCmds cmd, int minPayload) {
    return answer.Status == TBLFrameStatus::Valid && answer.PayloadSize() >= minPayload &&
           uint8_t(answer.Data.at(0)) == cmd;
}

}  // namespace

const char* BootloaderFrameStatusText(TBLFrameStatus status) {
    switch (status) {
        case TBLFrameStatus::Valid:
            return "valid frame";
        case TBLFrameStatus::NoStart:
            return "no start byte";
        case TBLFrameStatus::NoEnd:
            return "frame without end byte";
        case TBLFrameStatus::TooShort:
            return "frame shorter than 3 bytes";
        case TBLFrameStatus::BadCrc:
            return "frame CRC mismatch";
        case TBLFrameStatus::TooLong:
            return "frame longer than the receive buffer";
    }
    return "unknown frame status";
}

int EncodedFrameSize(const QByteArray& payload) {
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData());
    const uint16_t crc = CalculateCrc(p, size_t(payload.size()), 0);
    const uint8_t crcBytes[2] = {uint8_t(crc & 0xFF), uint8_t(crc >> 8)};
    // Two bytes for start and end, which are never escaped, plus the escaped payload and CRC; e.g.
    // the payload 0x02 with a CRC needing no escapes gives 2 + 1 + 2 = 5.
    return 2 + EscapedSize(p, int(payload.size())) + EscapedSize(crcBytes, 2);
}

QByteArray EncodeBootloaderFrame(const QByteArray& payload, int maxFrameSize) {
    // An oversized payload gives an empty result rather than a cut frame, and so does an empty
    // one.
    if (payload.isEmpty() || EncodedFrameSize(payload) > maxFrameSize) return {};
    const uint16_t crc = CrcOf(payload, int(payload.size()));
    QByteArray out;
    out.reserve(payload.size() * 2 + 6);
    out.append(char(kBLStartByte));
    for (const char c : payload) AppendEscaped(out, uint8_t(c));
    AppendEscaped(out, uint8_t(crc & 0xFF));
    AppendEscaped(out, uint8_t(crc >> 8));
    out.append(char(kBLEndByte));
    return out;
}

QList<QByteArray> SplitBootloaderReports(const QByteArray& frame) {
    QList<QByteArray> reports;
    // Each report holds up to 64 frame bytes after report ID 0; e.g. a 100-byte frame gives two
    // reports, the second with 36 frame bytes and 28 bytes of 0xFF. An empty frame gives no
    // reports.
    for (qsizetype at = 0; at < frame.size(); at += kBootloaderPieceSize) {
        QByteArray report(kBootloaderOutReportSize, char(0xFF));
        report[0] = 0;  // report ID
        const QByteArray piece = frame.mid(at, kBootloaderPieceSize);
        report.replace(1, piece.size(), piece);
        reports.append(report);
    }
    return reports;
}

QByteArray BootloaderCommandPayload(TBootloaderCmds cmd) {
    return QByteArray(1, char(cmd));
}

QByteArray ReadCrcPayload(uint32_t start, uint32_t length, uint16_t crc) {
    QByteArray p(1, char(BLCMD_READ_CRC));
    AppendLE(p, start, 4);
    AppendLE(p, length, 4);
    AppendLE(p, crc, 2);
    return p;
}

TProgramPayload::TProgramPayload(int maxFrameSize)
    : FMaxFrameSize(maxFrameSize), FPayload(1, char(BLCMD_PROGRAM_FLASH)) {
    FFrameSize = EncodedFrameSize(FPayload);
}

bool TProgramPayload::TryAppend(const QByteArray& record) {
    if (record.isEmpty() || FRecords >= kBootloaderRecordsPerCommand) return false;
    // Exact size with the new CRC: a record that does not fit waits for the next command.
    const QByteArray candidate = FPayload + record;
    const int frameSize = EncodedFrameSize(candidate);
    if (frameSize > FMaxFrameSize) return false;
    FPayload = candidate;
    FFrameSize = frameSize;
    ++FRecords;
    return true;
}

// A byte that follows an escape byte is taken literally, even when it is a start, end or escape
// value.
TBLDecodeResult DecodeBootloaderFrame(const QByteArray& report, int maxCollected) {
    QByteArray collected;
    bool inFrame = false;
    bool escape = false;
    for (const char c : report) {
        const uint8_t b = uint8_t(c);
        if (!inFrame) {
            if (b == kBLStartByte) inFrame = true;
            continue;  // whatever precedes the first start byte is line noise
        }
        if (escape) {
            escape = false;
        } else if (b == kBLStartByte) {
            // A start byte inside a frame throws away what was collected, so decoding continues
            // from the newest start.
            collected.clear();
            continue;
        } else if (b == kBLEscapeByte) {
            escape = true;
            continue;
        } else if (b == kBLEndByte) {
            return Finish(std::move(collected));
        }
        // The limit counts unescaped bytes, CRC included; e.g. with 255, the 256th byte gives
        // TooLong.
        if (collected.size() >= maxCollected) {
            TBLDecodeResult r;
            r.Status = TBLFrameStatus::TooLong;
            return r;
        }
        collected.append(char(b));
    }
    TBLDecodeResult r;
    // Running out of bytes after a start, even right after an escape byte, gives NoEnd.
    r.Status = inFrame ? TBLFrameStatus::NoEnd : TBLFrameStatus::NoStart;
    return r;
}

std::optional<TBootloaderVersion> BootInfoVersion(const TBLDecodeResult& answer) {
    if (!IsAnswerOf(answer, BLCMD_READ_BOOTINFO, 3)) return std::nullopt;
    return TBootloaderVersion{uint8_t(answer.Data.at(1)), uint8_t(answer.Data.at(2))};
}

std::optional<uint16_t> DeviceCrcOf(const TBLDecodeResult& answer) {
    if (!IsAnswerOf(answer, BLCMD_READ_CRC, 3)) return std::nullopt;
    return uint16_t(ReadLE(answer.Data, 1, 2));
}

TBootloaderFrameAssembler::TBootloaderFrameAssembler(int maxCollected)
    : FMaxCollected(maxCollected) {}

void TBootloaderFrameAssembler::Reset() {
    FInFrame = false;
    FEscape = false;
    FCollected.clear();
}

// State carries over between Feed calls, so a frame may span several pieces. Bytes after an end
// byte in the same piece are dropped, because the method returns at that byte.
TBLFrameStatus TBootloaderFrameAssembler::Feed(const QByteArray& piece) {
    for (const char c : piece) {
        const uint8_t b = uint8_t(c);
        if (!FInFrame) {
            if (b == kBLStartByte) {
                FInFrame = true;
                FEscape = false;
                FCollected.clear();
            }
            continue;
        }
        if (FEscape) {
            FEscape = false;
        } else if (b == kBLStartByte) {
            FCollected.clear();
            continue;
        } else if (b == kBLEscapeByte) {
            FEscape = true;
            continue;
        } else if (b == kBLEndByte) {
            // Reset leaves FResult alone, so Result() keeps this verdict until the next finished
            // frame or TooLong.
            FResult = Finish(std::move(FCollected));
            Reset();
            return FResult.Status;
        }
        if (FCollected.size() >= FMaxCollected) {
            Reset();
            FResult = TBLDecodeResult{TBLFrameStatus::TooLong, {}};
            return FResult.Status;
        }
        FCollected.append(char(b));
    }
    return FInFrame ? TBLFrameStatus::NoEnd : TBLFrameStatus::NoStart;
}

std::optional<TReadCrcRequest> ParseReadCrcCommand(const TBLDecodeResult& command) {
    // 11 bytes: command, 4-byte start, 4-byte length and 2-byte CRC, laid out as ReadCrcPayload
    // writes them.
    if (!IsAnswerOf(command, BLCMD_READ_CRC, 11)) return std::nullopt;
    return TReadCrcRequest{ReadLE(command.Data, 1, 4), ReadLE(command.Data, 5, 4),
                           uint16_t(ReadLE(command.Data, 9, 2))};
}

std::optional<QList<QByteArray>> SplitProgramRecords(const TBLDecodeResult& command) {
    if (!IsAnswerOf(command, BLCMD_PROGRAM_FLASH, 1)) return std::nullopt;
    const int end = command.PayloadSize();
    QList<QByteArray> records;
    int at = 1;
    while (at < end) {
        // Record size is the length byte plus 5; e.g. a length of 16 makes 21 bytes. A record
        // reaching into the CRC bytes rejects the whole command, and a bare command byte gives an
        // empty list.
        const int size = uint8_t(command.Data.at(at)) + 5;  // length, address 2, type, checksum
        if (at + size > end) return std::nullopt;
        records.append(command.Data.mid(at, size));
        at += size;
    }
    return records;
}

QByteArray EncodeSimpleAnswer(TBootloaderCmds cmd) {
    return QByteArray(1, char(cmd));
}

QByteArray EncodeBootInfoAnswer(uint8_t major, uint8_t minor) {
    QByteArray p(1, char(BLCMD_READ_BOOTINFO));
    p.append(char(major));
    p.append(char(minor));
    return p;
}

QByteArray EncodeReadCrcAnswer(uint16_t crc) {
    QByteArray p(1, char(BLCMD_READ_CRC));
    AppendLE(p, crc, 2);
    return p;
}

QByteArray BootloaderAnswerReport(const QByteArray& answerPayload) {
    // Answers must fit one 64-byte piece because the program decodes one input report at a time.
    const QByteArray frame = EncodeBootloaderFrame(answerPayload, kBootloaderPieceSize);
    if (frame.isEmpty()) return {};
    QByteArray report(kBootloaderPieceSize, char(0xFF));
    report.replace(0, frame.size(), frame);
    return report;
}

}  // namespace velquin
