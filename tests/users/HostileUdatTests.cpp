// "udat.dat" replaced by a FIFO or by a device: the table is not waited for, not filled from
// the device's bytes, and the name is not replaced by a rewritten file.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "HostileFiles.h"
#include "TempDir.h"
#include "User_u.h"

using namespace velquin;
using namespace velquin::test;

TEST(HostileUdat, FifoOrDeviceKeepsTheBuiltInDigestsAndStaysInPlace) {
    for (const bool fifo : {true, false}) {
        const char* what = fifo ? "FIFO" : "/dev/zero";
        TempDir dir;
        const QString path = dir.File("udat.dat");
        ASSERT_TRUE(fifo ? MakeFifo(path) : MakeEndlessDevice(path)) << what;
        TPasswordTable table;
        bool loaded = false;
        EXPECT_TRUE(EndsWithin([&] { loaded = table.Load(path); }, 3000,
                               fifo ? QStringList{path} : QStringList{}))
            << what;
        EXPECT_TRUE(loaded) << what;
        // Sixty-four zero bytes from the device are no digests of the practice.
        EXPECT_EQ(table.LevelOf("Lantern-3"), LEVEL_3) << what;
        EXPECT_EQ(table.LevelOf("Summit-4"), LEVEL_4) << what;
        const QFileInfo after(path);
        EXPECT_FALSE(after.isFile() && !after.isSymLink()) << what << ": replaced by a file";
    }
}
