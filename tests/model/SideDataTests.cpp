/*
 * Checks how the model reads and writes its side files: the two trigger-level files, the SR order
 * file and the source-list filter file. Each test writes the content it needs into a TempDir, runs
 * the reader on a fresh TDataDef, and compares the tables with the built-in defaults or with
 * values built by hand. Malformed, huge and random-byte content pins down that reading stops early
 * or keeps the defaults instead of failing. For the SR order, a load also sets the path that a
 * later save writes to, so the tests load before they save.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <algorithm>

#include "PMData_u.h"
#include "TempDir.h"

using namespace velquin;
using velquin::test::TempDir;

namespace {

// Trigger tables of a fresh model after reading the given files (null: no such file).
TDataDef ReadTriggers(const char* mic, const char* music) {
    // The folder and its files exist only during this call, so ReadTriggerFiles must have filled
    // data before the function returns.
    TempDir dir;
    if (mic) dir.Write(MIC_TRIGGERS_FILE, mic);
    if (music) dir.Write(MUSIC_TRIGGERS_FILE, music);
    TDataDef data;
    // Passes the folder without a trailing separator. ReadTriggersBytes passes it with one, and
    // FolderWithOrWithoutSeparator shows that both forms work.
    ReadTriggerFiles(data, dir.Path());
    return data;
}

TDataDef ReadTriggersBytes(const QByteArray& mic) {
    TempDir dir;
    dir.Write(MIC_TRIGGERS_FILE, mic);
    TDataDef data;
    ReadTriggerFiles(data, dir.Path() + "/");
    return data;
}

// Builds one record from its three values in field order, the order the case tables reach as
// d[0].V2 and d[0].V3.
constexpr TTriggerLevel T(uint16_t a, uint16_t b, uint16_t c) {
    return {a, b, c};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Trigger files

TEST(TriggerFiles, MissingFilesKeepBuiltInValues) {
    const TDataDef data = ReadTriggers(nullptr, nullptr);
    EXPECT_EQ(data.MicTriggerLevels, DefaultMicTriggerLevels);
    EXPECT_EQ(data.MusicTriggerLevels, DefaultMusicTriggerLevels);
    // Spot checks against literal values, so a change to the default tables themselves is caught,
    // not only a mismatch between the model and those tables.
    EXPECT_EQ(data.MicTriggerLevels[0], T(0x2A00, 0x2AA0, 0x20DC));
    EXPECT_EQ(data.MusicTriggerLevels[3], T(0x1F41, 0x1F40, 0x1770));
}

TEST(TriggerFiles, LineByLineUpToTheRecordCount) {
    // Fields are hexadecimal, so "1000" becomes 0x1000 and not decimal 1000. A file shorter than
    // the table leaves the later records at their defaults, and the table of the other file is
    // untouched.
    const TDataDef one = ReadTriggers("1000;2000;3000", nullptr);
    EXPECT_EQ(one.MicTriggerLevels[0], T(0x1000, 0x2000, 0x3000));
    for (int i = 1; i < MIC_TRIGGER_COUNT; ++i)
        EXPECT_EQ(one.MicTriggerLevels[i], DefaultMicTriggerLevels[i]) << i;
    EXPECT_EQ(one.MusicTriggerLevels, DefaultMusicTriggerLevels);

    // Uses CRLF line ends and a final line end. The same text feeds both files, so every checked
    // record of each table comes from a line.
    const char* seven = "1;1;1\r\n2;2;2\r\n3;3;3\r\n4;4;4\r\n5;5;5\r\n6;6;6\r\n7;7;7\r\n";
    const TDataDef both = ReadTriggers(seven, seven);
    for (int i = 0; i < MIC_TRIGGER_COUNT; ++i)
        EXPECT_EQ(both.MicTriggerLevels[i], T(i + 1, i + 1, i + 1)) << i;
    for (int i = 0; i < MUSIC_TRIGGER_COUNT; ++i)
        EXPECT_EQ(both.MusicTriggerLevels[i], T(i + 1, i + 1, i + 1)) << i;
}

TEST(TriggerFiles, FirstBadFieldEndsTheFileKeepingWhatWasRead) {
    // Record 1 takes its first value before the bad field; nothing after it is read, and the
    // other file is read all the same.
    const TDataDef data = ReadTriggers("abcd;EF01;2;junk;more\n", "1;2;3\n10;ZZ;30\n4;5;6\n");
    // Only the first three fields count: 0xABCD, 0xEF01 and 2. "junk" and "more" lie beyond them
    // and are never parsed, so they are not a bad field.
    EXPECT_EQ(data.MicTriggerLevels[0], T(0xABCD, 0xEF01, 0x2));
    EXPECT_EQ(data.MusicTriggerLevels[0], T(1, 2, 3));
    // "10" gives 0x10 before "ZZ" stops the file. The values 0x3270 and 0x26B8 are that record's
    // own defaults for V2 and V3, left in place.
    EXPECT_EQ(data.MusicTriggerLevels[1], T(0x10, 0x3270, 0x26B8));
    EXPECT_EQ(data.MusicTriggerLevels[2], DefaultMusicTriggerLevels[2]);
    EXPECT_EQ(data.MusicTriggerLevels[3], DefaultMusicTriggerLevels[3]);
}

TEST(TriggerFiles, LineFormsAndBrokenLines) {
    const auto d = DefaultMicTriggerLevels;
    struct Case {
        const char* what;
        QByteArray content;
        std::array<TTriggerLevel, MIC_TRIGGER_COUNT> expected;
    };
    // Each case reads one mic file. In "low 16 bits", 0x12345 keeps 0x2345, 0xFFFFF keeps 0xFFFF,
    // and any number of leading zeros does no harm. In "two fields", a line that ends early stops
    // the file, so V3 and the next line stay at their defaults. A leading space, "$", a minus
    // sign, an empty field or a NUL byte is a bad field, and whatever came before it in the record
    // is kept. A lone CR ends a line, a trailing ";" is accepted, and a leading UTF-8 byte-order
    // mark is skipped.
    const Case cases[] = {
        {"CR only", "1;2;3\r4;5;6\r", {T(1, 2, 3), T(4, 5, 6), d[2], d[3], d[4]}},
        {"mixed ends", "1;2;3\n4;5;6\r\n7;8;9", {T(1, 2, 3), T(4, 5, 6), T(7, 8, 9), d[3], d[4]}},
        {"empty line stops", "1;2;3\r\n\r\n7;8;9\r\n", {T(1, 2, 3), d[1], d[2], d[3], d[4]}},
        {"empty file", "", d},
        {"low 16 bits",
         "12345;FFFFF;0000000000001",
         {T(0x2345, 0xFFFF, 1), d[1], d[2], d[3], d[4]}},
        {"two fields", "1;2\r\n4;5;6", {T(1, 2, d[0].V3), d[1], d[2], d[3], d[4]}},
        {"blank", "1; 2;3", {T(1, d[0].V2, d[0].V3), d[1], d[2], d[3], d[4]}},
        {"prefix", "$1;2;3", d},
        {"sign", "-1;2;3", d},
        {"empty field", ";2;3", d},
        {"trailing ;", "1;2;3;", {T(1, 2, 3), d[1], d[2], d[3], d[4]}},
        {"NUL", QByteArray("1;2\0;3", 6), {T(1, d[0].V2, d[0].V3), d[1], d[2], d[3], d[4]}},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "1;2;3",
         {T(1, 2, 3), d[1], d[2], d[3], d[4]}},
    };
    // Comparing whole tables also catches writes into records that a case should not touch.
    for (const Case& c : cases)
        EXPECT_EQ(ReadTriggersBytes(c.content).MicTriggerLevels, c.expected) << c.what;
}

TEST(TriggerFiles, HugeAndBinaryFiles) {
    // A 10 MB tail of ignored fields does not spoil the three that matter.
    QByteArray longTail = "1;2;3;" + QByteArray(10 * 1024 * 1024, 'Z') + "\n4;5;6";
    // Fields after the third are skipped however long they are, and the next line is still found
    // and read.
    const TDataDef tail = ReadTriggersBytes(longTail);
    EXPECT_EQ(tail.MicTriggerLevels[0], T(1, 2, 3));
    EXPECT_EQ(tail.MicTriggerLevels[1], T(4, 5, 6));

    // A field as long as the file cannot be read whole, so nothing of that line is taken
    // (an honest reading would take hexadecimal 0001 for the third value only after 10 MB).
    const TDataDef longField =
        ReadTriggersBytes("1;2;" + QByteArray(10 * 1024 * 1024, '0') + "1\n4;5;6");
    // Even the first two fields of that line are dropped, and the second line is not read, so the
    // whole table keeps its defaults.
    EXPECT_EQ(longField.MicTriggerLevels, DefaultMicTriggerLevels);

    // The 64 KiB of random bytes differ on every run. Only the last record is checked, because
    // random data could still form a valid first line.
    QByteArray noise(64 * 1024, '\0');
    auto* rng = QRandomGenerator::global();
    for (char& c : noise) c = static_cast<char>(rng->bounded(256));
    const TDataDef binary = ReadTriggersBytes(noise);  // must simply not crash
    EXPECT_EQ(binary.MicTriggerLevels[4], DefaultMicTriggerLevels[4]);
}

TEST(TriggerFiles, FolderWithOrWithoutSeparator) {
    TempDir dir;
    dir.Write(MUSIC_TRIGGERS_FILE, "AAAA;BBBB;CCCC\r\n");
    // The same folder, given both ways, must give the same reading. Having only the music file
    // also shows that a missing mic file does not stop the read.
    for (const QString& folder : {dir.Path(), dir.Path() + "/"}) {
        TDataDef data;
        ReadTriggerFiles(data, folder);
        EXPECT_EQ(data.MusicTriggerLevels[0], T(0xAAAA, 0xBBBB, 0xCCCC)) << folder.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// The SR order file

TEST(StandardSort, SaveWritesCrLfLinesAndLoadsBack) {
    TempDir dir;
    const QString path = dir.File(STANDARD_SORT_FILE);
    TDataDef data;
    LoadStandardSort(data, path);  // no file yet: empty list, the path is remembered
    EXPECT_TRUE(data.SROrder.Lines().isEmpty());
    QString error;
    // The save also updates the order held in data, so the index is available without a reload.
    ASSERT_TRUE(SaveStandardSort(data, {12, 5, 300}, &error)) << error.toStdString();
    // Each ID is written as decimal text followed by CRLF, including the last one.
    EXPECT_EQ(dir.Read(STANDARD_SORT_FILE), "12\r\n5\r\n300\r\n");
    EXPECT_EQ(SROrderIndex(data, 300), 2);

    TDataDef again;
    ASSERT_TRUE(LoadStandardSort(again, path));
    EXPECT_EQ(SROrderIndex(again, 12), 0);
    EXPECT_EQ(SROrderIndex(again, 5), 1);
    EXPECT_EQ(SROrderIndex(again, 300), 2);
    // -1 means the ID is not in the list.
    EXPECT_EQ(SROrderIndex(again, 30), -1);

    // A shorter order replaces the file whole.
    ASSERT_TRUE(SaveStandardSort(again, {7}));
    EXPECT_EQ(dir.Read(STANDARD_SORT_FILE), "7\r\n");
    EXPECT_EQ(SROrderIndex(again, 12), -1);
    // Saving an empty order succeeds and leaves no lines in the file.
    ASSERT_TRUE(SaveStandardSort(again, {}));
    EXPECT_EQ(dir.Read(STANDARD_SORT_FILE), "");
}

TEST(StandardSort, LinesAreMatchedAsTextsAndUnlistedProgramsComeFirst) {
    TempDir dir;
    TDataDef data;
    ASSERT_TRUE(LoadStandardSort(
        data, dir.Write(STANDARD_SORT_FILE, "40\n 12\r012\r\n\r\n7\r\n40\r\n9999999999\n3")));
    EXPECT_EQ(SROrderIndex(data, 40), 0);  // the first of two lines counts
    // Neither " 12" nor "012" equals the text "12", so 12 is unlisted.
    EXPECT_EQ(SROrderIndex(data, 12), -1);
    EXPECT_EQ(SROrderIndex(data, 7), 4);
    EXPECT_EQ(SROrderIndex(data, 3), 7);
    EXPECT_EQ(data.SROrder.Lines().size(), 8);

    // The SR trees sort by the difference of positions.
    std::vector<int> ids = {3, 12, 40, 7, 99};
    // Worked through: 12 and 99 give -1, 40 gives 0, 7 gives 4 and 3 gives 7. The stable sort
    // keeps 12 before 99 as they came, giving 12, 99, 40, 7, 3.
    std::stable_sort(ids.begin(), ids.end(),
                     [&](int a, int b) { return SROrderIndex(data, a) < SROrderIndex(data, b); });
    EXPECT_EQ(ids, (std::vector<int>{12, 99, 40, 7, 3}));
}

TEST(StandardSort, LoadEmptiesTheListEvenWhenTheFileIsGone) {
    TempDir dir;
    TDataDef data;
    ASSERT_TRUE(LoadStandardSort(data, dir.Write(STANDARD_SORT_FILE, "5\r\n")));
    EXPECT_EQ(SROrderIndex(data, 5), 0);
    EXPECT_FALSE(LoadStandardSort(data, dir.File("missing.txt")));
    EXPECT_EQ(SROrderIndex(data, 5), -1);
    EXPECT_TRUE(data.SROrder.Lines().isEmpty());
}

TEST(StandardSort, HugeLineAndBinaryContent) {
    TempDir dir;
    TDataDef data;
    // A 10 MB line matches nothing but keeps its place, so the next line stays second.
    ASSERT_TRUE(LoadStandardSort(
        data, dir.Write(STANDARD_SORT_FILE, QByteArray(10 * 1024 * 1024, '1') + "\r\n42\r\n")));
    EXPECT_EQ(SROrderIndex(data, 42), 1);
    EXPECT_EQ(data.SROrder.Lines().size(), 2);
    // The kept entry is at most 32 characters long and still matches no ID.
    EXPECT_LE(data.SROrder.Lines().first().size(), 32);

    QByteArray noise(64 * 1024, '\0');
    auto* rng = QRandomGenerator::global();
    for (char& c : noise) c = static_cast<char>(rng->bounded(256));
    // 77 follows the noise on its own line. Its position depends on how many line breaks the
    // random bytes hold, so only its presence is checked.
    ASSERT_TRUE(LoadStandardSort(data, dir.Write("noise.txt", noise + "\n77")));
    EXPECT_GE(SROrderIndex(data, 77), 0);
}

TEST(StandardSort, FailedWriteIsReportedAndTheListIsUpdated) {
    TempDir dir;
    // A folder with the target's name makes the first write fail. The second case fails because
    // its parent folders do not exist.
    QDir(dir.Path()).mkdir("taken");
    struct Case {
        const char* what;
        QString path;
    };
    const Case cases[] = {
        {"target is a folder", dir.File("taken")},
        {"folder missing", dir.File("no/such/folder/StandardSort.txt")},
    };
    for (const Case& c : cases) {
        TDataDef data;
        // This load finds no file, yet it sets the path that the save then tries.
        LoadStandardSort(data, c.path);
        QString error;
        EXPECT_FALSE(SaveStandardSort(data, {8, 9}, &error)) << c.what;
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        // 9 is second in {8, 9}, so index 1 shows the list in memory was replaced despite the
        // failed write.
        EXPECT_EQ(SROrderIndex(data, 9), 1) << c.what;
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Source list filters

TEST(SourceLists, BuiltInTitlesAndCategories) {
    const TDataDef data;
    // In title order, index 0 is MU, index 2 is GM and index 4 is VL, matching the section names
    // the filter file uses.
    EXPECT_EQ(data.SourceListTitles[2], "GM + GFM");
    EXPECT_EQ(data.SourceListTitles[4], "VL, MD and others");
    // Case does not matter, as "mu_song.wav" and "gfm1.wav" show. With the built-in lists, ZZ.WAV,
    // M.WAV and the empty name all come out as VL.
    const std::pair<const char*, TSourceCategory> cases[] = {
        {"GR_TRACK.WAV", TSourceCategory::ACTIVES},
        {"ZZ.WAV", TSourceCategory::VL},
        {"mu_song.wav", TSourceCategory::MU},
        {"gfm1.wav", TSourceCategory::GM},
        {"X1.WAV", TSourceCategory::EXT},
        {"2GR.WAV", TSourceCategory::ACTIVES},
        {"ARIA.WAV", TSourceCategory::ACTIVES},
        {"", TSourceCategory::VL},
        {"M.WAV", TSourceCategory::VL},
    };
    for (auto [name, category] : cases) EXPECT_EQ(SourceCategory(data, name), category) << name;
}

TEST(SourceLists, FileOverridesTitlesAndPrefixes) {
    TempDir dir;
    // Section names and keys are matched without regard to case, so [listtitles], Gm and vl all
    // take effect. Prefix values are stored upper-cased, so "mu" and "zz" become MU and ZZ.
    const QString path = dir.Write(SOURCE_LIST_FILTERS_FILE,
                                   "[listtitles]\r\nGm=Gee Lists\r\nvl=Others\r\n"
                                   "[MU]\r\n1=mu\r\n2=zz\r\n"
                                   "[VL]\r\nA=vl\r\n"
                                   "[GM]\r\n");
    TDataDef data;
    ASSERT_TRUE(ReadSourceListFilters(data, path));
    // Titles the file does not name keep their built-in text.
    EXPECT_EQ(data.SourceListTitles[0], "MU");
    EXPECT_EQ(data.SourceListTitles[2], "Gee Lists");
    EXPECT_EQ(data.SourceListTitles[4], "Others");
    EXPECT_EQ(data.SourcePrefixes[0], (QStringList{"MU", "ZZ"}));
    EXPECT_EQ(data.SourcePrefixes[2], (QStringList{"GM", "GFM"}));  // empty section: kept
    const std::pair<const char*, TSourceCategory> cases[] = {
        {"ZZ.WAV", TSourceCategory::MU},       {"VL_1.WAV", TSourceCategory::VL},
        {"QQ.WAV", TSourceCategory::None},     {"GM1.WAV", TSourceCategory::GM},
        {"CRS.WAV", TSourceCategory::ACTIVES},
    };
    for (auto [name, category] : cases) EXPECT_EQ(SourceCategory(data, name), category) << name;

    // Read again after the sections were removed: the earlier prefixes stay.
    dir.Write(SOURCE_LIST_FILTERS_FILE, "[ListTitles]\nMU=Music\n");
    ASSERT_TRUE(ReadSourceListFilters(data, path));
    EXPECT_EQ(data.SourceListTitles[0], "Music");
    EXPECT_EQ(data.SourcePrefixes[0], (QStringList{"MU", "ZZ"}));
    // QQ.WAV stays uncategorised, which shows that VL kept the prefix from the first reading.
    EXPECT_EQ(SourceCategory(data, "QQ.WAV"), TSourceCategory::None);
}

TEST(SourceLists, OnlyEmptyPrefixesMatchNothing) {
    TempDir dir;
    TDataDef data;
    ASSERT_TRUE(
        ReadSourceListFilters(data, dir.Write(SOURCE_LIST_FILTERS_FILE, "[EXT]\n1=\n[VL]\n1=\n")));
    // X1.WAV, which is EXT with the built-in lists, now matches no category.
    EXPECT_EQ(SourceCategory(data, "X1.WAV"), TSourceCategory::None);
    EXPECT_EQ(SourceCategory(data, "MU1.WAV"), TSourceCategory::MU);
}

TEST(SourceLists, MissingOrBrokenFilesKeepTheBuiltInLists) {
    TempDir dir;
    QByteArray noise(64 * 1024, '\0');
    auto* rng = QRandomGenerator::global();
    for (char& c : noise) c = static_cast<char>(rng->bounded(256));
    // Brackets and "=" kept out of the noise, so it cannot form a section by chance.
    for (char& c : noise)
        if (c == '[' || c == '=') c = '?';
    // Built-in reference lists, compared whole so that a partial update is caught.
    const TDataDef builtIn;
    struct Case {
        const char* what;
        bool exists;
        QByteArray content;
    };
    const Case cases[] = {
        {"missing", false, {}},
        {"binary", true, noise},
        {"huge line", true, QByteArray(10 * 1024 * 1024, 'A')},
        {"no sections", true, "MU=Music\n1=zz\n"},
    };
    for (const Case& c : cases) {
        TDataDef data;
        const QString path =
            c.exists ? dir.Write(SOURCE_LIST_FILTERS_FILE, c.content) : dir.File("absent.ini");
        // The result is true for every existing file, however broken, and false only for the
        // missing one.
        EXPECT_EQ(ReadSourceListFilters(data, path), c.exists) << c.what;
        EXPECT_EQ(data.SourceListTitles, builtIn.SourceListTitles) << c.what;
        EXPECT_EQ(data.SourcePrefixes, builtIn.SourcePrefixes) << c.what;
    }
}
