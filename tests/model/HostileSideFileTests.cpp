// Side files and the settings file replaced by a FIFO, a device that never ends or a file
// beyond any sane size: each is read as missing, at once, and the built-in values stay.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "HostileFiles.h"
#include "IniFile.h"
#include "PMData_u.h"
#include "Settings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

namespace {

enum class THostile { Fifo, Endless };

QString MakeHostile(const TempDir& dir, const QString& name, THostile kind) {
    const QString path = dir.File(name);
    const bool made = kind == THostile::Fifo ? MakeFifo(path) : MakeEndlessDevice(path);
    EXPECT_TRUE(made) << path.toStdString();
    return path;
}

}  // namespace

TEST(HostileSideFiles, FifoOrEndlessDeviceReadsAsMissing) {
    for (const THostile kind : {THostile::Fifo, THostile::Endless}) {
        const char* what = kind == THostile::Fifo ? "FIFO" : "/dev/zero";
        TempDir dir;
        const QStringList names = {MIC_TRIGGERS_FILE, MUSIC_TRIGGERS_FILE, STANDARD_SORT_FILE,
                                   SOURCE_LIST_FILTERS_FILE, "velquin-program-manager.ini"};
        QStringList paths;
        for (const QString& name : names) paths << MakeHostile(dir, name, kind);

        TDataDef data;
        const TDataDef builtIn;
        bool sortLoaded = true, filtersRead = true;
        TSettings settings;
        settings.IgnoreVelquinDevice = true;
        EXPECT_TRUE(EndsWithin(
            [&] {
                ReadTriggerFiles(data, dir.Path());
                sortLoaded = LoadStandardSort(data, dir.File(STANDARD_SORT_FILE));
                filtersRead = ReadSourceListFilters(data, dir.File(SOURCE_LIST_FILTERS_FILE));
                settings = TSettings::Read(dir.File("velquin-program-manager.ini"));
            },
            3000, kind == THostile::Fifo ? paths : QStringList{}))
            << what;
        EXPECT_EQ(data.MicTriggerLevels, builtIn.MicTriggerLevels) << what;
        EXPECT_EQ(data.MusicTriggerLevels, builtIn.MusicTriggerLevels) << what;
        EXPECT_FALSE(sortLoaded) << what;
        EXPECT_TRUE(data.SROrder.Lines().isEmpty()) << what;
        EXPECT_FALSE(filtersRead) << what;
        EXPECT_EQ(data.SourcePrefixes, builtIn.SourcePrefixes) << what;
        EXPECT_FALSE(settings.IgnoreVelquinDevice) << what;
        EXPECT_TRUE(settings.DatabasePath.isEmpty()) << what;
    }
}

TEST(HostileSideFiles, FolderInPlaceOfTheFileAndOversizedFiles) {
    TempDir dir;
    ASSERT_TRUE(QDir(dir.Path()).mkdir(SOURCE_LIST_FILTERS_FILE));
    TDataDef data;
    EXPECT_FALSE(ReadSourceListFilters(data, dir.File(SOURCE_LIST_FILTERS_FILE)));

    // A settings file beyond the limit is not read at all (its first lines would otherwise
    // count, however much rubbish follows them).
    QFile big(dir.File("big.ini"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("[VelquinDev]\nIgnoreVelquinDevice=1\n");
    ASSERT_TRUE(big.resize(TIniFile::kMaxIniFileBytes + 1));
    big.close();
    EXPECT_FALSE(TSettings::Read(dir.File("big.ini")).IgnoreVelquinDevice);
    TIniFile ini;
    EXPECT_FALSE(ini.Load(dir.File("big.ini")));
}
