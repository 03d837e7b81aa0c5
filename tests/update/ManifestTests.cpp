// The update files: "update.ini", the manifest's software and firmware sections, the
// firmware version text, and the rules for newer program and firmware versions.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "SWUpdate_u.h"
#include "TempDir.h"
#include "parsefile.h"

using namespace velquin;

namespace {

// The build is fixed at 77 whatever the caller asks, so a test can only pass if the comparison
// leaves the build out.
TFileVersion Version(int major, int minor, int release) {
    TFileVersion v;
    v.Major = uint16_t(major);
    v.Minor = uint16_t(minor);
    v.Release = uint16_t(release);
    v.Build = 77;
    return v;
}

// Only the three version numbers and a URL are filled; every other field keeps its default.
TSoftwareInfo Offer(int major, int minor, int release) {
    TSoftwareInfo s;
    s.MajVers = major;
    s.MinVers = minor;
    s.Release = release;
    s.URL = QStringLiteral("setup.deb");
    return s;
}

// The three numbers are compared in order: against 6.0.2, the offer 6.1.0 is newer although its
// release 0 is lower, and 5.9.9 is older although its minor and release are higher.
TEST(Manifest, SoftwareIsNewerByMajorMinorAndReleaseOnly) {
    const TFileVersion own = Version(6, 0, 2);
    EXPECT_TRUE(SoftwareIsNewer(own, Offer(6, 0, 3)));
    EXPECT_TRUE(SoftwareIsNewer(own, Offer(6, 1, 0)));
    EXPECT_TRUE(SoftwareIsNewer(own, Offer(7, 0, 0)));
    EXPECT_FALSE(SoftwareIsNewer(own, Offer(6, 0, 2)));  // the build is not compared
    EXPECT_FALSE(SoftwareIsNewer(own, Offer(5, 9, 9)));
    EXPECT_FALSE(SoftwareIsNewer(own, Offer(6, 0, 1)));
    // A program file without a version is never older.
    test::TempDir dir;
    // Write returns the path of the file it made; a file with no version resource reads as no
    // version, and then even 99.0.0 is not offered.
    EXPECT_FALSE(SoftwareIsNewer(dir.Write("plain", "no marker"), Offer(99, 0, 0)));
}

// The text has fixed positions over 18 characters: major at 0, minor at 2, build letter at 3, a
// three-letter month from 6, a two-digit day from 10, a four-digit year from 13, and a closing
// bracket at 17.
TEST(Manifest, FirmwareTextOfEighteenCharacters) {
    const TFirmware fw = FirmwareFromText(QStringLiteral("1.2c (Mar 05 2016)"));
    EXPECT_EQ(fw.VersMaj, 1);
    EXPECT_EQ(fw.VersMin, 2);
    EXPECT_EQ(fw.Build, 'c');
    EXPECT_EQ(fw.Month, 3);
    EXPECT_EQ(fw.Day, 5);
    EXPECT_EQ(fw.Year, 2016);
    EXPECT_EQ(fw.DateTxt, QStringLiteral("Mar 05 2016"));
    EXPECT_EQ(fw.FullTxt, QStringLiteral("1.2c (Mar 05 2016)"));

    // The day field " 5" still reads as 5, so a date padded with a blank instead of a zero gives
    // the same day.
    EXPECT_EQ(FirmwareFromText(QStringLiteral("1.2c (Mar  5 2016)")).Day, 5);  // leading blank
    // Each field is read on its own: "x" and "y" give 0, the lowercase "mar" names no month and
    // gives 0, and "20a6" gives year 0, while the build letter, the day and both texts are still
    // kept.
    EXPECT_EQ(FirmwareFromText(QStringLiteral("x.yc (mar 05 20a6)")),
              (TFirmware{0, 0, 'c', "mar 05 20a6", 5, 0, 0, "x.yc (mar 05 20a6)"}));
    // Any other length reads as no version at all.
    for (const char* text : {"", "1.2c (Mar 05 2016", "1.2c (Mar 05 2016) ", "1.2c"})
        EXPECT_EQ(FirmwareFromText(QString::fromLatin1(text)), TFirmware{}) << text;
}

// The list is indexed by hardware version minus one, so hardware 1 uses entry 0 and hardware 9
// uses entry 8; here every entry holds the same firmware dated a month after the device's.
TEST(Manifest, FirmwareIsNewerForHardwareVersionsOneToNine) {
    TFirmwareInfoList downloaded;
    for (auto& d : downloaded) d.Vers = FirmwareFromText(QStringLiteral("1.2c (Apr 01 2016)"));
    const TFirmware device = FirmwareFromText(QStringLiteral("1.2c (Mar 05 2016)"));
    EXPECT_TRUE(FirmwareIsNewer(device, 1, downloaded));  // later date, same numbers
    EXPECT_TRUE(FirmwareIsNewer(device, 9, downloaded));
    EXPECT_FALSE(FirmwareIsNewer(device, 10, downloaded));  // read, never offered
    EXPECT_FALSE(FirmwareIsNewer(device, 0, downloaded));
    EXPECT_FALSE(FirmwareIsNewer(device, -3, downloaded));

    // 'b' comes before 'c', so this entry is older than the device even though its date lies years
    // later.
    downloaded[1].Vers = FirmwareFromText(QStringLiteral("1.2b (Dec 31 2030)"));
    EXPECT_FALSE(FirmwareIsNewer(device, 2, downloaded));  // build letter before date
    downloaded[1].Vers = device;
    EXPECT_FALSE(FirmwareIsNewer(device, 2, downloaded));  // equal is not newer
    // Text of the wrong length gives an empty firmware, which is never newer than a real one.
    downloaded[1].Vers = FirmwareFromText(QStringLiteral("garbage"));
    EXPECT_FALSE(FirmwareIsNewer(device, 2, downloaded));
}

// Accepted forms are decimal with surrounding blanks, hex after '$', and hex after "0x" or "0X",
// all within signed 32 bits; a bare prefix, trailing letters, an exponent or one past 2147483647
// fails.
TEST(Manifest, IntegersOfTheUpdateFiles) {
    struct Case {
        const char* Text;
        bool Ok;
        int32_t Value;
    } cases[] = {
        {"12", true, 12},          {" -7 ", true, -7},      {"$1F", true, 31},
        {"0x10", true, 16},        {"0XfF", true, 255},     {"2147483647", true, 2147483647},
        {"2147483648", false, 0},  {"99999999999999999999", false, 0},
        {"abc", false, 0},         {"", false, 0},          {"12abc", false, 0},
        {"$", false, 0},           {"0x", false, 0},        {"1e3", false, 0},
    };
    // The value is only checked when parsing succeeded.
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TIniParse::ParseInteger(QString::fromLatin1(c.Text), v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
}

// Section and key names match regardless of case, so "[software]" and "majvers" are still read.
TEST(Manifest, FilesReadWithTheirDefaults) {
    test::TempDir dir;
    const QString long300(300, u'u');
    const QString manifest = dir.Write(
        "download.inf",
        QByteArray("[software]\nmajvers=6\nMinVers=$1\nRelease=0x2\nSize=abc\nURL=") + long300.toUtf8() +
         "\n[Firmware-HW2]\nVersion=1.4c (Feb 03 2021)\nURL=fw\\hw2.hex\nSize=abc\n"
         "[Firmware-HW3]\nVersion=1.4c\nURL=hw3.hex\nSize=99999999999999\n"
         "[Firmware-HW10]\nVersion=9.9z (Dec 31 2099)\nURL=hw10.hex\nSize=12\n");
    TSoftwareInfo sw;
    ASSERT_TRUE(ReadSoftwareInfo(manifest, sw));
    EXPECT_EQ(sw.MajVers, 6);
    EXPECT_EQ(sw.MinVers, 1);
    EXPECT_EQ(sw.Release, 2);
    // In the software section "abc" leaves the size at -1, unlike a firmware section.
    EXPECT_EQ(sw.Size, -1);
    // The URL is cut to its first 255 characters.
    EXPECT_EQ(sw.URL, long300.left(255));

    // A section "[Firmware-HWn]" fills entry n-1: HW2 goes to entry 1 and HW10 to entry 9.
    TFirmwareInfoList offers;
    offers[0].URL = QStringLiteral("stale");
    ASSERT_TRUE(ReadFirmwareOffers(manifest, offers));
    EXPECT_EQ(offers[0].URL, QString());  // a missing section clears its entry
    EXPECT_EQ(offers[0].Size, -1);
    EXPECT_EQ(offers[1].Vers.FullTxt, QStringLiteral("1.4c (Feb 03 2021)"));
    EXPECT_EQ(offers[1].URL, QStringLiteral("fw\\hw2.hex"));
    EXPECT_EQ(offers[1].Size, 0);  // "abc" in a firmware section
    // "1.4c" is not the 18-character form, so the version stays empty.
    EXPECT_EQ(offers[2].Vers, TFirmware{});
    EXPECT_EQ(offers[2].Size, 0);  // a size beyond 32 bits is no number
    EXPECT_EQ(offers[9].Size, 12);

    // Missing, garbage and binary files: nothing is offered, nothing breaks.
    static const char kGarbage[] = "\x00\xFF[[[=\n=\n[Software\nURL\nMajVers=7";
    // The length is given explicitly, leaving out the terminating zero, so the embedded zero byte
    // stays in the file instead of ending the data.
    const QString garbage =
        dir.Write("garbage.inf", QByteArray(kGarbage, qsizetype(sizeof kGarbage - 1)));
    // Both calls reset the values passed in before reading, so data set earlier never survives an
    // unreadable file.
    for (const QString& file : {dir.File("missing.inf"), garbage}) {
        TSoftwareInfo s = Offer(9, 9, 9);
        ReadSoftwareInfo(file, s);
        EXPECT_TRUE(s.URL.isEmpty());
        EXPECT_EQ(s.MajVers, 0);
        TFirmwareInfoList o;
        o[4].URL = QStringLiteral("x");
        ReadFirmwareOffers(file, o);
        for (const auto& entry : o) EXPECT_TRUE(entry.URL.isEmpty());
    }
    TSoftwareInfo missing = Offer(1, 1, 1);
    // A missing file returns false and leaves the whole record at its defaults.
    EXPECT_FALSE(ReadSoftwareInfo(dir.File("missing.inf"), missing));
    EXPECT_EQ(missing, TSoftwareInfo{});

    // Unlike the manifest readers, a missing update.ini leaves the link untouched.
    TSWUpdateInfo info;
    info.Link = QStringLiteral("kept");
    EXPECT_FALSE(ReadUpdateSource(dir.File("update.ini"), info));
    EXPECT_EQ(info.Link, QStringLiteral("kept"));
    ASSERT_TRUE(ReadUpdateSource(
        dir.Write("update.ini", "[UPDATE]\nlink=http://h/p\nUser=u\nPwd=p\nType=x\n"), info));
    EXPECT_EQ(info.Link, QStringLiteral("http://h/p"));
    // "x" is not a number, so the type reads as 0.
    EXPECT_EQ(info.Typ, 0);
}

// Refused names are empty or dot names, database files in any letter case, the program's own
// files, and names holding control characters such as a zero byte, a newline, an escape or DEL.
TEST(Manifest, DownloadedFilesStayInThePlacesTheProgramKeeps) {
    for (const char* name : {"", ".", "..", "Data.db", "backup_3.DB", "download.inf",
                             "UPDATE.INI", "udat.dat", "velquin-program-manager.ini"})
        EXPECT_FALSE(UpdateFileNameAllowed(QString::fromLatin1(name))) << name;
    for (const QString& name : {QStringLiteral("Data.db\0.hex"), QStringLiteral("hw2\n.hex"),
                                QStringLiteral("\x1b[2Jhw2.hex"), QStringLiteral("hw2.hex\x7f")}) {
        EXPECT_FALSE(UpdateFileNameAllowed(name)) << name.toStdString();
        // A refused name gives an empty path, so nothing is written.
        EXPECT_EQ(LocalUpdateFile("/p", "fw/" + name), QString());
    }
    for (const char* name : {"hw2.hex", "velquin-program-manager_6.1.0-1_amd64.deb", "setup.sh"})
        EXPECT_TRUE(UpdateFileNameAllowed(QString::fromLatin1(name))) << name;
    // Only the last path segment counts, so "../" cannot climb out; the segment "Data.db" is
    // refused on its own.
    EXPECT_EQ(LocalUpdateFile("/p", "fw/../Data.db"), QString());
    // Both '/' and '\' split segments: "a\b/c\hw2.hex" keeps "hw2.hex" and places it in "/p".
    EXPECT_EQ(LocalUpdateFile("/p", "a\\b/c\\hw2.hex"), QStringLiteral("/p/hw2.hex"));
    // A name that begins with ':' is still a file in the folder (QDir took it for a resource).
    EXPECT_EQ(LocalUpdateFile("/p", "fw/:2c (Mar 05 2016#"),
              QStringLiteral("/p/:2c (Mar 05 2016#"));
    // In the root folder the path is "/hw2.hex", without a doubled slash.
    EXPECT_EQ(LocalUpdateFile("/", "hw2.hex"), QStringLiteral("/hw2.hex"));

    // The firmware of an earlier run: its file in the program folder, of the offered size.
    test::TempDir dir;
    // ReadDownloadedFirmware reads the manifest kept in the folder and points each offer's URL at
    // the file of that name beside it.
    dir.Write("download.inf", "[Firmware-HW2]\nVersion=1.4c (Feb 03 2021)\nURL=fw/hw2.hex\n"
                              "Size=5\n[Firmware-HW3]\nVersion=1.4c (Feb 03 2021)\n"
                              "URL=hw3.hex\nSize=0\n");
    dir.Write("hw2.hex", "12345");
    const TFirmwareInfoList list = ReadDownloadedFirmware(dir.Path());
    EXPECT_EQ(list[1].URL, QDir(dir.Path()).filePath("hw2.hex"));
    // Ready means the file exists with exactly the offered size: "12345" is 5 bytes, matching
    // Size=5.
    EXPECT_TRUE(LocalFirmwareReady(list[1].URL, list[1].Size));
    EXPECT_FALSE(LocalFirmwareReady(list[2].URL, list[2].Size));  // not there
    dir.Write("hw2.hex", "1234");
    // Four bytes no longer match the offered 5, as after a download cut short.
    EXPECT_FALSE(LocalFirmwareReady(list[1].URL, list[1].Size));  // cut short
}

}  // namespace
