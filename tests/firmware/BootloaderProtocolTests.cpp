/*
 * Checks the bootloader wire protocol from both ends: a 16-bit CRC helper, frames that wrap a
 * payload and its CRC between a start and an end byte with an escape byte before special bytes,
 * the split of a frame into 65-byte reports, the host-side decoder with its status for each kind
 * of broken input, and the device-side assembler fed report by report. Further tests read typed
 * fields out of decoded answers and commands, and check how TProgramPayload packs hex records into
 * one programming command under both a record count and a send-buffer size.
 */
#include <gtest/gtest.h>

#include "BootloaderProtocol.h"

using namespace velquin;

namespace {

// Each int is cut to its low byte, so byte values above 0x7F can be written as plain numbers.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// The CRC goes behind the payload low byte first, which is the layout DecodeBootloaderFrame leaves
// in Data before Payload() strips it.
QByteArray WithCrc(const QByteArray& payload) {
    const uint16_t crc =
        CalculateCrc(reinterpret_cast<const uint8_t*>(payload.constData()), payload.size());
    return payload + Bytes({crc & 0xFF, crc >> 8});
}

// A record as ReadHexRecord gives it: N, address, type, data, checksum.
QByteArray Record(int n, uint8_t fill) {
    // Length n, address bytes 0x12 0x34 and type 0, so a record is n + 5 bytes long; Record(16,
    // ...) is 21 bytes.
    QByteArray r = Bytes({n, 0x12, 0x34, 0x00});
    r.append(QByteArray(n, char(fill)));
    // Fixed checksum byte; these tests only compare records byte for byte.
    r.append(char(0x5A));
    return r;
}

}  // namespace

TEST(Crc16, KnownVectorsAndContinuation) {
    const QByteArray check = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(check.constData());
    // The third argument is the starting value; from 0 the nine-character check string gives
    // 0x31C3, and no bytes at all leave the start value 0.
    EXPECT_EQ(CalculateCrc(p, 9, 0), 0x31C3);
    EXPECT_EQ(CalculateCrc(p, 0, 0), 0x0000);
    const uint8_t one = 0x01;
    EXPECT_EQ(CalculateCrc(&one, 1, 0), 0x1021);
    // Each table entry is the CRC of its nibble: the byte 0x0F is nibble 0 then nibble 15.
    const uint8_t fifteen = 0x0F;
    EXPECT_EQ(CalculateCrc(&fifteen, 1, 0), 0xF1EF);
    // Summing in two parts gives the sum of the whole.
    EXPECT_EQ(CalculateCrc(p + 4, 5, CalculateCrc(p, 4, 0)), 0x31C3);
}

TEST(BootloaderFrame, InfoCommandOnTheWire) {
    const QByteArray frame = EncodeBootloaderFrame(BootloaderCommandPayload(BLCMD_READ_BOOTINFO));
    // Traced: start byte 0x01, the command byte 0x01 escaped as 0x10 0x01, the CRC of that byte
    // (0x1021 from the test above) as low byte 0x21 and high byte 0x10 doubled to 0x10 0x10, then
    // end byte 0x04: seven bytes.
    EXPECT_EQ(frame, Bytes({0x01, 0x10, 0x01, 0x21, 0x10, 0x10, 0x04}));
    const QList<QByteArray> reports = SplitBootloaderReports(frame);
    ASSERT_EQ(reports.size(), 1);
    // A report is one leading zero byte, the frame, and 0xFF fill: 1 + 7 + 57 = 65.
    ASSERT_EQ(reports[0].size(), 65);
    EXPECT_EQ(reports[0].at(0), 0);
    EXPECT_EQ(reports[0].mid(1, 7), frame);
    EXPECT_EQ(reports[0].mid(8), QByteArray(57, char(0xFF)));
}

TEST(BootloaderFrame, RoundTripsEscapedBytesBothWays) {
    const QList<QByteArray> payloads = {
        Bytes({0x10}),
        Bytes({0x02}),
        Bytes({0x03, 0x01, 0x04, 0x10, 0x10, 0xFF, 0x00}),
        ReadCrcPayload(0x9D000000, 0x00010004, 0x1004),
        EncodeBootInfoAnswer(0x01, 0x10),
        EncodeReadCrcAnswer(0x0410),
    };
    for (const QByteArray& payload : payloads) {
        SCOPED_TRACE(payload.toHex().toStdString());
        const QByteArray frame = EncodeBootloaderFrame(payload);
        ASSERT_FALSE(frame.isEmpty());
        // EncodedFrameSize must predict the escaped length without building the frame, since
        // TProgramPayload relies on it to stay inside the buffer.
        EXPECT_EQ(frame.size(), EncodedFrameSize(payload));
        // Only the first and last byte may be an unescaped start or end byte.
        for (int i = 1; i + 1 < frame.size(); ++i) {
            const uint8_t b = uint8_t(frame.at(i));
            if (b == 0x01 || b == 0x04) {
                EXPECT_EQ(uint8_t(frame.at(i - 1)), 0x10) << i;
            }
        }
        // The 0xFF fill that follows a frame inside a report must not disturb decoding.
        const TBLDecodeResult answer = DecodeBootloaderFrame(frame + QByteArray(10, char(0xFF)));
        ASSERT_EQ(answer.Status, TBLFrameStatus::Valid);
        // Data keeps the two CRC bytes; Payload() gives the bytes without them.
        EXPECT_EQ(answer.Data, WithCrc(payload));
        EXPECT_EQ(answer.Payload(), payload);

        TBootloaderFrameAssembler device;
        const QList<QByteArray> reports = SplitBootloaderReports(frame);
        TBLFrameStatus last = TBLFrameStatus::NoStart;
        // Each report's leading byte is dropped before feeding, and only the status after the last
        // report must be Valid; earlier feeds see an unfinished frame.
        for (const QByteArray& r : reports) last = device.Feed(r.mid(1));
        ASSERT_EQ(last, TBLFrameStatus::Valid);
        EXPECT_EQ(device.Result().Payload(), payload);
    }
    // A payload byte 0x10 goes out doubled; an escaped answer decodes to the plain byte.
    EXPECT_EQ(EncodeBootloaderFrame(Bytes({0x10})).mid(1, 2), Bytes({0x10, 0x10}));
    const QByteArray answer = Bytes({0x05, 0x10, 0x04});
    EXPECT_EQ(DecodeBootloaderFrame(EncodeBootloaderFrame(answer)).Payload(), answer);
}

TEST(BootloaderFrame, BrokenReportsGiveAClearStatus) {
    const QByteArray good = EncodeBootloaderFrame(EncodeBootInfoAnswer(2, 7));
    QByteArray badCrc = good;
    // Flips one bit near the start of the frame so only the CRC check can catch it.
    badCrc[3] = char(uint8_t(badCrc[3]) ^ 0x40);
    // A start byte, 300 plain bytes and an end byte: longer than the 255 bytes a frame may carry,
    // so TooLong rather than BadCrc.
    QByteArray longBody(1, char(0x01));
    longBody.append(QByteArray(300, char(0x33)));
    longBody.append(char(0x04));
    struct Case {
        const char* Name;
        QByteArray Report;
        TBLFrameStatus Expected;
    } cases[] = {
        {"empty report", {}, TBLFrameStatus::NoStart},
        {"no start byte", QByteArray(64, char(0xFF)), TBLFrameStatus::NoStart},
        {"no end byte", good.left(good.size() - 1) + QByteArray(20, char(0xFF)),
         TBLFrameStatus::NoEnd},
        {"first half of a split frame", good.left(4), TBLFrameStatus::NoEnd},
        {"second half of a split frame", good.mid(4), TBLFrameStatus::NoStart},
        {"ends on an escape byte", Bytes({0x01, 0x01, 0x21, 0x10}), TBLFrameStatus::NoEnd},
        {"nothing between start and end", Bytes({0x01, 0x04}), TBLFrameStatus::TooShort},
        {"two bytes only", Bytes({0x01, 0x00, 0x00, 0x04}), TBLFrameStatus::TooShort},
        {"bad crc", badCrc, TBLFrameStatus::BadCrc},
        {"more than 255 bytes", longBody, TBLFrameStatus::TooLong},
        {"garbage before the frame", Bytes({0x33, 0x04, 0x10, 0x99}) + good, TBLFrameStatus::Valid},
        {"second start byte starts over", Bytes({0x01, 0x55, 0x66}) + good, TBLFrameStatus::Valid},
    };
    // Among the cases, a report ending on 0x10 escapes the byte that would end it, so it counts as
    // NoEnd; bytes before a start byte, and a half frame cut off by a new start byte, are skipped
    // to reach the good frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TBLDecodeResult r = DecodeBootloaderFrame(c.Report);
        EXPECT_EQ(r.Status, c.Expected) << BootloaderFrameStatusText(r.Status);
        if (c.Expected == TBLFrameStatus::Valid) {
            EXPECT_EQ(r.Payload(), EncodeBootInfoAnswer(2, 7));
        } else {
            // Every refusal leaves Data empty, so callers never read half a frame.
            EXPECT_TRUE(r.Data.isEmpty());
            EXPECT_EQ(r.PayloadSize(), 0);
        }
    }
}

TEST(BootloaderFrame, AnswerFieldsNeedTheirBytes) {
    const auto decode = [](const QByteArray& payload) {
        // Wraps each answer in a 64-byte device report before decoding, as the host would receive
        // it.
        return DecodeBootloaderFrame(BootloaderAnswerReport(payload));
    };
    const auto version = BootInfoVersion(decode(EncodeBootInfoAnswer(3, 12)));
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->Major, 3);
    EXPECT_EQ(version->Minor, 12);
    EXPECT_EQ(DeviceCrcOf(decode(EncodeReadCrcAnswer(0xBEEF))), uint16_t(0xBEEF));
    // A one-byte answer has only its CRC behind the command byte: that is no version.
    EXPECT_FALSE(BootInfoVersion(decode(EncodeSimpleAnswer(BLCMD_READ_BOOTINFO))).has_value());
    EXPECT_FALSE(DeviceCrcOf(decode(EncodeSimpleAnswer(BLCMD_READ_CRC))).has_value());
    // A valid answer to another command yields no CRC.
    EXPECT_FALSE(DeviceCrcOf(decode(EncodeBootInfoAnswer(3, 12))).has_value());
    EXPECT_FALSE(BootInfoVersion(TBLDecodeResult{}).has_value());
    // An answer report is always 64 bytes; a payload that cannot fit one gives none.
    EXPECT_EQ(BootloaderAnswerReport(EncodeSimpleAnswer(BLCMD_ERASE_FLASH)).size(), 64);
    // Forty 0x10 bytes double to 80 on the wire, more than a 64-byte report holds.
    EXPECT_TRUE(BootloaderAnswerReport(QByteArray(40, char(0x10))).isEmpty());
}

TEST(BootloaderFrame, DeviceSideReadsCommands) {
    const QByteArray crcCmd = ReadCrcPayload(0x9D000100, 0x2345, 0xA1B2);
    TBootloaderFrameAssembler device;
    ASSERT_EQ(device.Feed(EncodeBootloaderFrame(crcCmd)), TBLFrameStatus::Valid);
    const auto req = ParseReadCrcCommand(device.Result());
    ASSERT_TRUE(req.has_value());
    EXPECT_EQ(req->Start, 0x9D000100u);
    EXPECT_EQ(req->Length, 0x2345u);
    EXPECT_EQ(req->Crc, 0xA1B2);
    // A READ_CRC command without its arguments is refused, not read past its end.
    ASSERT_EQ(device.Feed(EncodeBootloaderFrame(crcCmd.left(9))), TBLFrameStatus::Valid);
    EXPECT_FALSE(ParseReadCrcCommand(device.Result()).has_value());

    TProgramPayload program;
    ASSERT_TRUE(program.TryAppend(Record(16, 0x10)));
    ASSERT_TRUE(program.TryAppend(Record(4, 0x01)));
    // Two records, 21 and 9 bytes, behind the command byte.
    ASSERT_EQ(device.Feed(EncodeBootloaderFrame(program.Payload())), TBLFrameStatus::Valid);
    const auto records = SplitProgramRecords(device.Result());
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2);
    EXPECT_EQ(records->at(0), Record(16, 0x10));
    EXPECT_EQ(records->at(1), Record(4, 0x01));
    // A record whose length byte promises more than the command holds.
    QByteArray cut = program.Payload();
    // Removing three bytes leaves the last record's length byte 4 with only two data bytes and no
    // checksum behind it.
    cut.chop(3);
    ASSERT_EQ(device.Feed(EncodeBootloaderFrame(cut)), TBLFrameStatus::Valid);
    EXPECT_FALSE(SplitProgramRecords(device.Result()).has_value());

    // Without an end byte the device-side buffer is bounded too.
    TBootloaderFrameAssembler small(100);
    // Start byte plus 63 bytes: 64 bytes buffered, within the limit of 100, still waiting for the
    // end.
    EXPECT_EQ(small.Feed(Bytes({0x01}) + QByteArray(63, char(0x22))), TBLFrameStatus::NoEnd);
    // 128 bytes exceed 100: the partial frame is dropped.
    EXPECT_EQ(small.Feed(QByteArray(64, char(0x22))), TBLFrameStatus::TooLong);
    // With the buffer dropped, bytes without a new start byte are ignored.
    EXPECT_EQ(small.Feed(QByteArray(64, char(0x22))), TBLFrameStatus::NoStart);
}

TEST(BootloaderFrame, ProgramCommandRespectsRecordAndBufferLimits) {
    TProgramPayload usual;
    int taken = 0;
    while (usual.TryAppend(Record(16, 0x00))) ++taken;
    EXPECT_EQ(taken, kBootloaderRecordsPerCommand);
    // Each 16-byte record is 21 bytes and the command byte comes first: 1 + 11 * 21 = 232.
    EXPECT_EQ(usual.Payload().size(), 1 + 11 * 21);

    // Long records full of bytes that need escaping: 255 data bytes become 510 on the wire,
    // so only one fits the 1000-byte buffer.
    TProgramPayload heavy;
    // 261 bytes in the payload, 510 of them escaped data bytes on the wire.
    EXPECT_TRUE(heavy.TryAppend(Record(255, 0x10)));
    EXPECT_FALSE(heavy.TryAppend(Record(255, 0x10)));
    EXPECT_EQ(heavy.RecordCount(), 1);
    const QByteArray frame = EncodeBootloaderFrame(heavy.Payload());
    EXPECT_EQ(frame.size(), heavy.FrameSize());
    EXPECT_LE(frame.size(), kBootloaderSndDataSize);
    // The plain version of the same records: three fit.
    TProgramPayload plain;
    while (plain.TryAppend(Record(255, 0x22))) {
    }
    // Three 261-byte records plus the command byte are 784 payload bytes; a fourth would make
    // 1045.
    EXPECT_EQ(plain.RecordCount(), 3);
    EXPECT_LE(plain.FrameSize(), kBootloaderSndDataSize);
    // A payload whose frame cannot fit the send buffer encodes to nothing, as does an empty one.
    EXPECT_TRUE(EncodeBootloaderFrame(plain.Payload() + Record(255, 0x22)).isEmpty());
    EXPECT_TRUE(EncodeBootloaderFrame({}).isEmpty());
}
