// Layouts of the normal protocol: frames, checksums, requests, records, firmware record.

#include <gtest/gtest.h>

#include "HID_Msg.h"

using namespace velquin;

namespace {
// Returns the first n bytes of the 64-byte frame, without the leading zero byte of the output
// report.
QByteArray Head(const THidMessage& m, int n) {
    return m.ToByteArray().left(n);
}
}  // namespace

TEST(HidMsg, ProgramMemTableRequestHasTheDocumentedBytesAndChecksum) {
    const THidMessage m = BuildMemTableRequest(TAG_PROGRAM);
    EXPECT_EQ(Head(m, 9), QByteArray::fromHex("0403853D01032310FF"));
    // Nine header bytes plus 55 zeros make up the whole 64-byte frame, so nothing past the request
    // is left over.
    EXPECT_EQ(m.ToByteArray().mid(9), QByteArray(55, '\0'));
    EXPECT_TRUE(m.ChecksumValid());
    // The output report is one byte longer: a zero byte comes first, then the 64 frame bytes
    // unchanged.
    const QByteArray report = m.ToOutputReport();
    ASSERT_EQ(report.size(), 65);
    EXPECT_EQ(report[0], '\0');
    EXPECT_EQ(report.mid(1), m.ToByteArray());
}

TEST(HidMsg, ChecksumValidityFollowsTheLengthByte) {
    THidMessage m = BuildMemTableRequest(TAG_EXTENSION);
    ASSERT_TRUE(m.ChecksumValid());
    // A byte beyond L + 4 is not summed.
    m.Bytes[40] = 0x77;
    EXPECT_TRUE(m.ChecksumValid());
    // Byte 8 lies within the summed range, so flipping one bit of it breaks the checksum.
    m.Bytes[8] ^= 1;
    EXPECT_FALSE(m.ChecksumValid());
    // A length past the 64 bytes can never be valid, whatever byte 3 says.
    THidMessage longOne;
    // A length byte of 0x3F gives 0x3F + 4 = 67 summed bytes, more than the frame holds.
    longOne.Bytes[2] = 0x3F;
    // The loop tries checksum bytes 0 to 254, and none of them may make the frame valid.
    for (uint8_t c = 0; c < 255; ++c) {
        longOne.Bytes[3] = c;
        EXPECT_FALSE(longOne.ChecksumValid());
    }
}

TEST(HidMsg, SerialMemTableRequestCarriesTheLocalClock) {
    // The same fixed moment that the link fixture's clock returns.
    const QDateTime sunday(QDate(2019, 2, 17), QTime(9, 5, 3));
    const THidMessage m = BuildSerialMemTableRequest(sunday);
    EXPECT_EQ(Head(m, 3), QByteArray::fromHex("040391"));
    EXPECT_TRUE(m.ChecksumValid());
    EXPECT_EQ(m.ToByteArray().mid(4, 4), QByteArray::fromHex("03032310"));
    EXPECT_EQ(m.ToByteArray().mid(8, 4), QByteArray::fromHex("800B2310"));
    EXPECT_EQ(m.ToByteArray().mid(12, 8), QByteArray::fromHex("0011021300030509"));
    EXPECT_EQ(uint8_t(m.Bytes[20]), 0xFF);
    // Saturday is 6.
    const THidMessage sat =
        BuildSerialMemTableRequest(QDateTime(QDate(2024, 3, 2), QTime(23, 59, 58)));
    EXPECT_EQ(sat.ToByteArray().mid(12, 8), QByteArray::fromHex("06020318003A3B17"));
}

TEST(HidMsg, RequestFramesOfTheEngine) {
    // 0x11223344 is stored low byte first as 44 33 22 11, and 3776 = 0x0EC0 as C0 0E; the same
    // orders appear in the expected bytes below.
    const TMemory_Get_Ctr e{TCMD_Tag_Header{1, 3}, 0x11223344, 3776};
    const THidMessage entry = BuildTableEntryRequest(e);
    EXPECT_EQ(Head(entry, 3), QByteArray::fromHex("04048B"));
    EXPECT_EQ(entry.ToByteArray().mid(4, 11), QByteArray::fromHex("0103231044332211C00EFF"));
    EXPECT_TRUE(entry.ChecksumValid());

    const THidMessage next = BuildNextPageRequest(SUBCMD_MEMTABLE);
    // remove(3, 1) drops byte 3, the checksum byte, so only the layout around it is compared.
    EXPECT_EQ(Head(next, 8).remove(3, 1), QByteArray::fromHex("040384FF002310"));

    EXPECT_EQ(Head(BuildFileListRequest(TAG_FILES_EXTERN), 9).remove(3, 1),
              QByteArray::fromHex("04048505032310FF"));

    TAPP_Program_Control rec;
    // Each byte holds its offset plus one, wrapping at 256, so a slice taken from the wrong place
    // shows up as a mismatch.
    for (size_t i = 0; i < rec.size(); ++i) rec.Bytes[i] = uint8_t(i + 1);
    const THidMessage first = BuildFirstWriteFrame(e, rec.data(), rec.size());
    EXPECT_EQ(Head(first, 3), QByteArray::fromHex("03043C"));
    // After the 16 header bytes of the first write frame, the first 48 bytes of the record fill it
    // up to 64.
    EXPECT_EQ(first.ToByteArray().mid(4, 12), QByteArray::fromHex("0103231044332211C00EFF00"));
    EXPECT_EQ(first.ToByteArray().mid(16), rec.Slice(0, 48));
    EXPECT_TRUE(first.ChecksumValid());

    // 3744 + 32 = 3776, so this frame carries the record's tail up to the size given in the entry,
    // and the final-frame flag changes byte 2.
    const THidMessage last = BuildNextWriteFrame(rec.data() + 3744, 32, true);
    EXPECT_EQ(uint8_t(last.Bytes[2]), 0xA4);
    EXPECT_EQ(last.ToByteArray().mid(4, 4), QByteArray::fromHex("FF002310"));
    EXPECT_EQ(last.ToByteArray().mid(8, 32), rec.Slice(3744, 32));
    EXPECT_TRUE(last.ChecksumValid());
}

TEST(HidMsg, RecordFieldsAreLittleEndianAtTheirOffsets) {
    TAPP_Program_Control p;
    p.SetwSize(3776);
    p.SetProgramID(0x11223344);
    p.SetProgDate(0x2651);
    EXPECT_EQ(p.Slice(0, 2), QByteArray::fromHex("C00E"));
    EXPECT_EQ(p.Slice(4, 4), QByteArray::fromHex("44332211"));
    EXPECT_EQ(p.Slice(8, 2), QByteArray::fromHex("5126"));
    EXPECT_EQ(p.ProgramID(), 0x11223344u);

    TSessionRecord s;
    s.SetU16(TSessionRecord::OFS_SIZE, 58);
    s.SetU16(TSessionRecord::OFS_LANGUAGE, 0xFF07);
    p.SetSession(15, 4, s);
    // Day 15, session 4 starts at 48 + 14 * 232 + 3 * 58 = 3470; the session's size field is at
    // its start and its language field 56 bytes further on.
    EXPECT_EQ(p.Slice(48 + 14 * 232 + 3 * 58, 2), QByteArray::fromHex("3A00"));
    EXPECT_EQ(p.Slice(48 + 14 * 232 + 3 * 58 + 56, 2), QByteArray::fromHex("07FF"));
    EXPECT_EQ(p.Session(15, 4), s);
    // Outside days 1-15 or sessions 1-4 nothing is read or written.
    const TAPP_Program_Control before = p;
    // Day 16, session 5 and day 0 are each out of range, so these three calls leave the record
    // unchanged.
    p.SetSession(16, 1, s);
    p.SetSession(1, 5, s);
    p.SetSession(0, 1, s);
    EXPECT_EQ(p, before);
    EXPECT_EQ(p.Session(16, 1), TSessionRecord{});

    TAPP_ExtProgram_Control x;
    x.SetSession(23, 4, s);
    // Day 23, session 4 is the extension record's last slot and ends at byte 1904.
    EXPECT_EQ(x.Slice(1904 - 58, 2), QByteArray::fromHex("3A00"));
    // Day 15 lies outside the extension record's days, so it reads back as an empty session.
    EXPECT_EQ(x.Session(15, 1), TSessionRecord{});
    // Reads beyond the record give 0 instead of touching memory that is not ours.
    EXPECT_EQ(x.U32(1902), 0u);
}

TEST(HidMsg, FileListEntryOfAFrame) {
    THidMessage m;
    TFileNameInfo in;
    in.Location = FLOC_EXTERN;
    const char name[] = "TRACK~01.WAV";
    // Only the 12 characters are copied, without the terminator, so the name fills the short field
    // exactly.
    std::copy(name, name + 12, in.Short.begin());
    // Non-ASCII characters check that the long name survives the round trip as UTF-8.
    in.Long = QString::fromUtf8("Très longue piste numéro un.wav");
    in.ToFrame(m);
    const TFileNameInfo out = TFileNameInfo::FromFrame(m);
    EXPECT_EQ(out.Location, FLOC_EXTERN);
    EXPECT_EQ(out.ShortName(), QStringLiteral("TRACK~01.WAV"));
    EXPECT_EQ(out.Long, in.Long);

    // Names that fill their fields without a terminator stay within them.
    THidMessage full;
    // With every byte set to 'A' no field has a terminator, so the reader must stop at 12
    // characters for the short name and 42 for the long one.
    std::fill(full.Bytes.begin(), full.Bytes.end(), uint8_t('A'));
    const TFileNameInfo cut = TFileNameInfo::FromFrame(full);
    EXPECT_EQ(cut.ShortName(), QString(12, u'A'));
    EXPECT_EQ(cut.Long, QString(42, u'A'));
}

namespace {
// The version goes at offset 0 and the date at offset 6; for a five-character version such as
// "1.3a " byte 5 stays zero, as in the fixture's serial entry.
TSerNrBuffer FirmwareEntry(const QByteArray& version, const QByteArray& date) {
    TSerNrBuffer b(kSerNrBufferSize, 0);
    std::copy(version.begin(), version.end(), b.begin());
    std::copy(date.begin(), date.end(), b.begin() + 6);
    return b;
}
}  // namespace

TEST(HidMsg, FirmwareFromSerialEntry) {
    struct Case {
        QByteArray Version, Date;
        TFirmware Expected;
    };
    // Fields are major, minor, build letter, date text, day, month, year and full text; the full
    // text is the version text followed by the date in parentheses, so "1." with "Feb" gives
    // "1.(Feb)" with no space.
    const Case cases[] = {
        {"1.3a ", "Jan 01 2017", {1, 3, 'a', "Jan 01 2017", 1, 1, 2017, "1.3a (Jan 01 2017)"}},
        {"2.0c ", "Dec 24 2023", {2, 0, 'c', "Dec 24 2023", 24, 12, 2023, "2.0c (Dec 24 2023)"}},
        // Unreadable parts read as 0; the identification still completes.
        {"x.yz ", "jan ab 20z7", {0, 0, 'z', "jan ab 20z7", 0, 0, 0, "x.yz (jan ab 20z7)"}},
        {"", "", {0, 0, 0, "", 0, 0, 0, "()"}},
        {"1.", "Feb", {1, 0, 0, "Feb", 0, 2, 0, "1.(Feb)"}},
    };
    for (const Case& c : cases) {
        const TSerNrBuffer b = FirmwareEntry(c.Version, c.Date);
        EXPECT_EQ(FirmwareFromSerialEntry(b.data(), b.size()), c.Expected) << c.Version.data();
    }
    // An entry too short for a date holds only the version.
    const uint8_t tiny[] = {'3', '.', '1', 'b'};
    // Four bytes cannot reach the date at offset 6, so only the version text is used and the
    // parentheses stay empty.
    EXPECT_EQ(FirmwareFromSerialEntry(tiny, sizeof tiny).FullTxt, QStringLiteral("3.1b()"));
}

TEST(HidMsg, FirmwareIsOlderComparesFieldByFieldInOrder) {
    const TFirmware base{1, 3, 'a', "", 1, 1, 2017, ""};
    const auto with = [&](auto change) {
        TFirmware f = base;
        change(f);
        return f;
    };
    EXPECT_FALSE(FirmwareIsOlder(base, base));
    EXPECT_FALSE(FirmwareIsOlder(base, MinGatingFirmware()));  // equal version, year 2017 > 17
    EXPECT_TRUE(
        FirmwareIsOlder(with([](TFirmware& f) { f.VersMin = 2, f.Build = 'z', f.Year = 2099; }),
                        MinGatingFirmware()));
    // 'Z' is 0x5A and 'a' is 0x61, so the upper-case build letter counts as older.
    EXPECT_TRUE(FirmwareIsOlder(with([](TFirmware& f) { f.Build = 'Z'; }), base));
    // Month 0 is before month 1, so day 31 does not matter: the month is compared before the day.
    EXPECT_TRUE(FirmwareIsOlder(with([](TFirmware& f) { f.Month = 0, f.Day = 31; }), base));
    // 2.0 is newer than 1.3 because the major number is compared first.
    EXPECT_FALSE(FirmwareIsOlder(with([](TFirmware& f) { f.VersMaj = 2, f.VersMin = 0; }), base));
    // Build letters above 0x7F compare by their unsigned code.
    EXPECT_TRUE(FirmwareIsOlder(base, with([](TFirmware& f) { f.Build = char(0xE9); })));
}

TEST(HidMsg, IdentityTexts) {
    // The digits after "VQ-A" are read up to the first non-digit; a letter or a sign there, or an
    // ID too short to have them, gives 0.
    EXPECT_EQ(HWVersionFromID(QStringLiteral("VQ-A07-123")), 7);
    EXPECT_EQ(HWVersionFromID(QStringLiteral("VQ-A12")), 12);
    EXPECT_EQ(HWVersionFromID(QStringLiteral("VQ-Ax7")), 0);
    EXPECT_EQ(HWVersionFromID(QStringLiteral("VQ-A+7")), 0);
    EXPECT_EQ(HWVersionFromID(QStringLiteral("VQ")), 0);
    const uint8_t uid[] = {0x01, 0xAB, 0x00, 0xFF};
    // Each byte is written as two upper-case hex digits followed by a space, the last one
    // included.
    EXPECT_EQ(UidText(uid, 4), QStringLiteral("01 AB 00 FF "));
}
