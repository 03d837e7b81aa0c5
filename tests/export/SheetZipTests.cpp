// The workbook container: what we write reads back, and damaged archives are refused without
// a crash.

#include <gtest/gtest.h>

#include "SheetWorkbook.h"
#include "SheetZip.h"

namespace velquin::test {
namespace {

// Entries must come back in order with names and bytes unchanged, including an empty entry.
TEST(SheetZip, RoundTripKeepsNamesAndBytes) {
    QByteArray big;
    // A large entry whose bytes cycle through 251 values, so it is neither empty nor one repeated
    // byte.
    for (int i = 0; i < 100000; ++i) big.append(char(i * 7 % 251));
    const std::vector<TZipEntry> in = {
        {"[Content_Types].xml", "<Types/>"}, {"xl/worksheets/sheet1.xml", big}, {"empty", {}}};
    std::vector<TZipEntry> out;
    QString error;
    ASSERT_TRUE(ReadZip(WriteZip(in), out, &error)) << error.toStdString();
    ASSERT_EQ(out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_EQ(out[i].Name, in[i].Name);
        EXPECT_EQ(out[i].Data, in[i].Data);
    }
}

TEST(SheetZip, DamagedArchivesAreRefused) {
    // The first entry holds 5000 bytes so that offset 40 lies inside its data.
    const QByteArray good = WriteZip({{"a.xml", QByteArray(5000, 'x')}, {"b.xml", "<b/>"}});
    QByteArray badCrc = good;
    badCrc[40] = char(badCrc[40] ^ 0x55);  // inside the first entry's deflated data
    QByteArray badDir = good;
    badDir[badDir.size() - 6] = char(0x7F);  // directory offset far outside
    QByteArray badCount = good;
    badCount[badCount.size() - 12] = char(9);  // more entries than the directory holds
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", {}},
        {"not a zip", QByteArray(100, 'z')},
        {"cut in half", good.left(good.size() / 2)},
        {"bad data", badCrc},
        {"bad directory offset", badDir},
        {"bad entry count", badCount},
    };
    // Every damaged case must fail and give a reason.
    for (const auto& [what, bytes] : cases) {
        std::vector<TZipEntry> out;
        QString error;
        EXPECT_FALSE(ReadZip(bytes, out, &error)) << what;
        EXPECT_FALSE(error.isEmpty()) << what;
    }
}

TEST(SheetWorkbook, CellReferencesAndNonWorkbooks) {
    EXPECT_EQ(SheetCellRef(2, 1), "A2");
    EXPECT_EQ(SheetCellRef(15, 18), "R15");
    // Column numbers run A to Z and then two letters: 27 is AA, and 26 + 26 * 26 = 702 is ZZ.
    EXPECT_EQ(SheetCellRef(1, 27), "AA1");
    EXPECT_EQ(SheetCellRef(1, 702), "ZZ1");
    QByteArray out;
    QString error;
    // A readable archive that holds no workbook parts is still refused.
    EXPECT_FALSE(FillWorkbook(WriteZip({{"x.txt", "hello"}}), {}, out, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace velquin::test
