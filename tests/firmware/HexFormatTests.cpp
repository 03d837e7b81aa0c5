#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "HexFormat_u.h"
#include "HexTestData.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

namespace {

class HexFile : public ::testing::Test {
protected:
    // Opens `text` as a firmware file.
    THexFile& Open(const QByteArray& text) {
        const QString path = FDir.Write(QStringLiteral("fw%1.hex").arg(++FCount), text);
        EXPECT_TRUE(FHex.OpenHexFile(path)) << FHex.LastError().toStdString();
        return FHex;
    }
    TempDir FDir;
    THexFile FHex;
    int FCount = 0;
};

QByteArray Filled(int size, uint8_t first) {
    QByteArray b(size, 0);
    for (int i = 0; i < size; ++i) b[i] = char(first + i);
    return b;
}

}  // namespace

TEST_F(HexFile, StartLengthAndCrcOfTheImage) {
    // Data from 0x9D000002 to 0x9D000105 (exclusive): the start is aligned down to
    // 0x9D000000, the end raised by its remainder modulo 4 to 0x9D000106.
    const QByteArray a = Filled(4, 0x10);
    const QByteArray b = Filled(5, 0xA0);
    THexFile& hex =
        Open(HexFileText({HexLinear(0x1D00), HexData(0x0002, a), HexData(0x0100, b), HexEnd()}));
    THexImageInfo info;
    ASSERT_TRUE(hex.GetHexImageInfo(info)) << hex.LastError().toStdString();
    EXPECT_EQ(info.Start, 0x9D000000u);
    EXPECT_EQ(info.Length, 0x106u);
    // Bytes no record covers count as 0xFF.
    QByteArray image(0x106, char(0xFF));
    image.replace(2, a.size(), a);
    image.replace(0x100, b.size(), b);
    EXPECT_EQ(info.Crc, ReferenceCrc(image));
    EXPECT_EQ(hex.HexImage().size(), size_t(kHexImageSize));
    EXPECT_EQ(hex.HexImage()[0x100], 0xA0);

    // Building the image twice gives the same answer (the file is rewound each time).
    THexImageInfo again;
    ASSERT_TRUE(hex.GetHexImageInfo(again));
    EXPECT_EQ(again.Crc, info.Crc);
}

TEST_F(HexFile, AddressRecordsPlaceTheData) {
    struct Case {
        const char* Name;
        QList<QByteArray> Lines;
        bool Ok;
        uint32_t Start;     // when Ok
        const char* Error;  // address named in the error otherwise
    } cases[] = {
        {"linear base 0x1D00 lands at image offset 0",
         {HexLinear(0x1D00), HexData(0x0000, Filled(4, 1))},
         true,
         0x9D000000u,
         nullptr},
        {"linear base 0x9D00 is the same memory",
         {HexLinear(0x9D00), HexData(0x0010, Filled(4, 1))},
         true,
         0x9D000010u,
         nullptr},
        {"boot memory records are skipped",
         {HexLinear(0x1FC0), HexData(0, Filled(16, 1)), HexLinear(0x1D01),
          HexData(0x0020, Filled(4, 1))},
         true,
         0x9D010020u,
         nullptr},
        {"segment base is segment x 16 and clears the linear base",
         {HexLinear(0x1D00), HexSegment(0x0010), HexData(0x0000, Filled(4, 1))},
         false,
         0,
         "80000100"},
        {"a linear record clears the segment base",
         {HexSegment(0x0010), HexLinear(0x1D00), HexData(0x0008, Filled(4, 1))},
         true,
         0x9D000008u,
         nullptr},
        {"a start address record clears both bases",
         {HexLinear(0x1D00), HexLine(5, 0, Filled(4, 0)), HexData(0x0040, Filled(4, 1))},
         false,
         0,
         "80000040"},
        {"below the program memory",
         {HexLinear(0x1CFF), HexData(0xFFFC, Filled(4, 1))},
         false,
         0,
         "9CFFFFFC"},
        {"reaching past the end of the program memory",
         {HexLinear(0x1D4F), HexData(0xFFF0, Filled(17, 1))},
         false,
         0,
         "9D4FFFF0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THexFile& hex = Open(HexFileText(c.Lines));
        THexImageInfo info;
        EXPECT_EQ(hex.GetHexImageInfo(info), c.Ok) << hex.LastError().toStdString();
        if (c.Ok) {
            EXPECT_EQ(info.Start, c.Start);
        } else {
            EXPECT_TRUE(hex.LastError().contains(QLatin1String(c.Error)))
                << hex.LastError().toStdString();
        }
    }
}

TEST_F(HexFile, ImageEdges) {
    THexImageInfo info;
    // Data up to the very last byte of the program memory is accepted.
    THexFile& full = Open(HexFileText({HexLinear(0x1D4F), HexData(0xFFF0, Filled(16, 1))}));
    ASSERT_TRUE(full.GetHexImageInfo(info)) << full.LastError().toStdString();
    EXPECT_EQ(info.Start + info.Length, kHexImageBase + kHexImageSize);
    // An end three bytes short of it would be raised beyond it: refused, never read past.
    THexFile& odd = Open(HexFileText({HexLinear(0x1D4F), HexData(0xFFF0, Filled(15, 1))}));
    EXPECT_FALSE(odd.GetHexImageInfo(info));
    EXPECT_EQ(odd.LastError(), Str(S::HexImageEndOutside));
    // No data inside the image at all.
    THexFile& boot = Open(HexFileText({HexLinear(0x1FC0), HexData(0, Filled(16, 1)), HexEnd()}));
    EXPECT_FALSE(boot.GetHexImageInfo(info));
    EXPECT_EQ(boot.LastError(), Str(S::HexNoData));
    THexFile& empty = Open({});
    EXPECT_EQ(empty.HexLineCount(), 0);
    EXPECT_FALSE(empty.GetHexImageInfo(info));
    EXPECT_EQ(empty.LastError(), Str(S::HexNoData));
}

TEST_F(HexFile, MalformedLinesAreRefusedWithTheirLine) {
    const QByteArray good = HexData(0x0010, Filled(16, 0x30));
    QByteArray badChecksum = good;
    badChecksum[badChecksum.size() - 1] = badChecksum.endsWith('0') ? '1' : '0';
    QByteArray badHex = good;
    badHex[9] = 'G';
    QByteArray garbage(":");
    QRandomGenerator rng(7);
    for (int i = 0; i < 80; ++i) garbage.append(char(rng.bounded(256)));
    garbage.replace('\n', 'x');
    struct Case {
        const char* Name;
        QByteArray Line;
        S Error;
    } cases[] = {
        {"not a hexadecimal digit", badHex, S::HexLineNotHex},
        {"lower case is fine but a blank inside is not", ":10 0010", S::HexLineNotHex},
        {"odd number of digits", good + "0", S::HexLineOddDigits},
        {"line cut short", good.left(good.size() - 6), S::HexLineBadLength},
        {"length byte too small", ":0100100030313233343536373839", S::HexLineBadLength},
        {"fewer than five bytes", ":000000", S::HexLineBadLength},
        {"wrong checksum", badChecksum, S::HexLineBadChecksum},
        {"address record with one byte", HexLine(4, 0, QByteArray(1, 0x1D)),
         S::HexLineBadAddressRecord},
        {"no colon", "10001000", S::HexLineNotRecord},
        {"indented record", "  " + good, S::HexLineNotRecord},
        {"binary garbage", garbage, S::HexLineNotHex},
        {"NUL bytes", QByteArray(":10\0\0\0", 6), S::HexLineNotHex},
        {"huge line", ":" + QByteArray(100000, 'A'), S::HexLineTooLong},
        {"huge binary line", QByteArray(70000, char(0x80)), S::HexLineTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The broken line is line 3, after a good record; a good record follows it.
        THexFile& hex = Open(HexFileText({HexLinear(0x1D00), good, c.Line, good}));
        THexImageInfo info;
        EXPECT_FALSE(hex.GetHexImageInfo(info));
        EXPECT_EQ(hex.LastError(), StrF(c.Error, {3LL}));

        // Reading record by record: the good ones, then the fault, then reading goes on
        // at the next line.
        ASSERT_TRUE(hex.RewindHexFile());
        QByteArray record;
        EXPECT_EQ(hex.ReadHexRecord(record), 7);
        EXPECT_EQ(hex.ReadHexRecord(record), 21);
        EXPECT_EQ(hex.ReadHexRecord(record), -1);
        EXPECT_TRUE(record.isEmpty());
        EXPECT_EQ(hex.HexLinesRead(), 3);
        EXPECT_EQ(hex.ReadHexRecord(record), 21);
        EXPECT_EQ(hex.ReadHexRecord(record), 0);
        EXPECT_EQ(hex.HexLinesRead(), 4);
    }
}

TEST_F(HexFile, LinesCountersAndLineEnds) {
    const QByteArray data = Filled(8, 0x41);
    // CRLF line ends, trailing blanks, an empty line in the middle and one at the end.
    const QByteArray text = HexLinear(0x1D00) + "\r\n" + HexData(0, data) + "  \r\n\r\n" +
                            HexData(0x20, data).toLower() + "\r\n" + HexEnd() + "\r\n\r\n";
    THexFile& hex = Open(text);
    EXPECT_EQ(hex.HexLineCount(), 6);
    EXPECT_EQ(hex.HexLinesRead(), 0);
    // Opening leaves the file at its end: nothing to read before a rewind.
    QByteArray record;
    EXPECT_EQ(hex.ReadHexRecord(record), 0);
    ASSERT_TRUE(hex.RewindHexFile());
    QList<QByteArray> records;
    while (hex.ReadHexRecord(record) > 0) records.append(record);
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[1].toHex().toUpper(), HexData(0, data).mid(1));
    EXPECT_EQ(records[2].mid(4, 8), data);
    EXPECT_EQ(hex.HexLinesRead(), hex.HexLineCount());

    THexImageInfo info;
    ASSERT_TRUE(hex.GetHexImageInfo(info)) << hex.LastError().toStdString();
    EXPECT_EQ(info.Start, 0x9D000000u);
    EXPECT_EQ(info.Length, 0x28u);

    // A last line without a line break counts as a line.
    THexFile& noBreak = Open(HexLinear(0x1D00) + "\n" + HexEnd());
    EXPECT_EQ(noBreak.HexLineCount(), 2);
}

TEST_F(HexFile, MissingFileAndNoFile) {
    THexFile hex;
    EXPECT_FALSE(hex.RewindHexFile());
    THexImageInfo info;
    EXPECT_FALSE(hex.GetHexImageInfo(info));
    EXPECT_EQ(hex.LastError(), Str(S::HexNotOpen));

    THexFile& open = Open(HexFileText({HexLinear(0x1D00), HexData(0, Filled(4, 1))}));
    EXPECT_EQ(open.HexLineCount(), 2);
    const QString missing = FDir.File("missing.hex");
    EXPECT_FALSE(open.OpenHexFile(missing));
    EXPECT_EQ(open.HexLineCount(), 0);
    EXPECT_FALSE(open.IsOpen());
    EXPECT_EQ(open.LastError(), StrF(S::HexCannotOpen, {missing}));
    QByteArray record;
    EXPECT_EQ(open.ReadHexRecord(record), 0);
    EXPECT_FALSE(open.RewindHexFile());
}

TEST_F(HexFile, InfoLineOfTheCommandLine) {
    // What "velquin-cli hex-info" prints for a file, and the one-line error otherwise.
    const QString path = FDir.Write(
        "info.hex",
        HexFileText({HexLinear(0x1D00), HexData(0x0002, QByteArray("123456789")), HexEnd()}));
    THexImageInfo info;
    QString error;
    ASSERT_TRUE(ReadHexImageInfo(path, info, error)) << error.toStdString();
    // Data ends at 0x9D00000B; raised by its remainder 3 the range ends at 0x9D00000E.
    QByteArray image(0xE, char(0xFF));
    image.replace(2, 9, "123456789");
    EXPECT_EQ(FormatHexImageInfo(info).toStdString(),
              QString::asprintf("start=0x9D000000 length=0xE crc=0x%04X", ReferenceCrc(image))
                  .toStdString());
    EXPECT_EQ(FormatHexImageInfo({0x9D000000, 0x106, 0x31C3}).toStdString(),
              "start=0x9D000000 length=0x106 crc=0x31C3");

    EXPECT_FALSE(ReadHexImageInfo(FDir.File("none.hex"), info, error));
    EXPECT_EQ(error, StrF(S::HexCannotOpen, {FDir.File("none.hex")}));
    EXPECT_FALSE(ReadHexImageInfo(FDir.Write("text.hex", "hello\n"), info, error));
    EXPECT_EQ(error, StrF(S::HexLineNotRecord, {1LL}));
    EXPECT_FALSE(error.contains('\n'));
}
