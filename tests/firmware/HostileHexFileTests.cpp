// A firmware file name that stands for a FIFO, a device or a file far beyond any firmware:
// opening it ends at once with a clear error and leaves no file open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "HexFormat_u.h"
#include "HexTestData.h"
#include "HostileFiles.h"
#include "SafeFile.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

// Each of the four paths must be refused by both OpenHexFile and ReadHexImageInfo, quickly and
// with the same error text.
TEST(HostileHexFile, FifoDeviceFolderAndOversizedFileAreRefusedAtOnce) {
    TempDir dir;
    const QString fifo = dir.File("fifo.hex");
    ASSERT_TRUE(MakeFifo(fifo));
    const QString zero = dir.File("zero.hex");
    ASSERT_TRUE(MakeEndlessDevice(zero));
    const QString folder = dir.File("folder.hex");
    ASSERT_TRUE(QDir(dir.Path()).mkdir("folder.hex"));
    // Valid records at its start, then nothing but blank space to far beyond the limit.
    const QString big =
        dir.Write("big.hex", HexFileText({HexLinear(0x1D00), HexData(0, QByteArray(16, 'x'))}));
    {
        // The inner scope closes this handle before the cases open the file.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Resizing one byte past kHexMaxFileBytes pads the file with zero bytes, so the refusal
        // must come from its size and not from its records.
        ASSERT_TRUE(f.resize(kHexMaxFileBytes + 1));
    }
    struct Case {
        QString Path;
        QString Error;
    };
    const Case cases[] = {
        {fifo, StrF(S::FileNotRegular, {fifo})},
        {zero, StrF(S::FileNotRegular, {zero})},
        {folder, StrF(S::FileNotRegular, {folder})},
        {big, StrF(S::FileTooLarge, {big, kHexMaxFileBytes})},
    };
    for (const Case& c : cases) {
        THexFile hex;
        bool opened = true;
        THexImageInfo info;
        QString error;
        bool infoRead = true;
        // Both calls run inside EndsWithin with a bound of 3000, so an open that blocks on the
        // FIFO or reads the device endlessly fails the test here.
        EXPECT_TRUE(EndsWithin(
            [&] {
                opened = hex.OpenHexFile(c.Path);
                infoRead = ReadHexImageInfo(c.Path, info, error);
            },
            3000, {fifo}))
            << c.Path.toStdString();
        EXPECT_FALSE(opened) << c.Path.toStdString();
        EXPECT_FALSE(hex.IsOpen());
        EXPECT_EQ(hex.HexLineCount(), 0);
        EXPECT_EQ(hex.LastError(), c.Error);
        EXPECT_FALSE(infoRead);
        EXPECT_EQ(error, c.Error);
    }
}

// The image info is taken again after the file on disk has been swapped for text that is not a
// firmware file.
TEST(HostileHexFile, ContentIsReadOnceSoReplacingTheFileChangesNothing) {
    TempDir dir;
    const QByteArray first = HexFileText({HexLinear(0x1D00), HexData(0, QByteArray(8, 'a'))});
    const QString path = dir.Write("fw.hex", first);
    THexFile hex;
    ASSERT_TRUE(hex.OpenHexFile(path));
    THexImageInfo before;
    ASSERT_TRUE(hex.GetHexImageInfo(before));
    // Removing first puts a new file under the path instead of rewriting the old one in place.
    ASSERT_TRUE(QFile::remove(path));
    dir.Write("fw.hex", "not a firmware file\n");
    THexImageInfo after;
    // Equal CRC and length show that the second image is built from the content read when the file
    // was opened.
    ASSERT_TRUE(hex.GetHexImageInfo(after)) << hex.LastError().toStdString();
    EXPECT_EQ(after.Crc, before.Crc);
    EXPECT_EQ(after.Length, before.Length);
}
