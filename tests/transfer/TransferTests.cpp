// Composition of device records from stored programs, and the delete chains.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "DBData.h"
#include "Data_def.h"
#include "HID_USBVelquin.h"
#include "MessageBox.h"
#include "ProgramTransfer.h"
#include "TempDir.h"

using namespace velquin;
using velquin::test::TempDir;

namespace {

/// A backend with no device: writes fail, nothing is enumerated.
class TNoDeviceBackend final : public HidBackend {
public:
    // Checks how stored sessions become device records and how transfers behave when no device is
    // present. MakeSessionRecord is tested on its own, using rows based on DefaultRow and reading
    // fields back by byte offset; ProgOwnerText, MakeDownloadOptions and date packing are checked
    // as free functions. TransferTest builds a database and a link over a backend that enumerates
    // nothing and fails every write. FillProgData4Download can still be checked for content, while
    // SendProgramToDevice and DeleteAll must fail without changing the link's tables.
    std::vector<THidDeviceInfo> Enumerate() override { return {}; }
    bool Open(const QString&) override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    bool Write(const QByteArray&) override { return false; }
};

// A session row with every field that feeds the record set. Each test changes only the fields it
// examines, so every other byte stays the same across cases.
TSessionRow DefaultRow() {
    TSessionRow r;
    r.SessionNr = 1;
    r.DayNr = 1;
    r.Language = "Pedagogic";
    r.C1_1 = 5;
    r.C1_2 = -5;
    r.C2_1 = -5;
    r.C2_2 = 5;
    r.Delay = 10;
    r.Presession = 100;
    r.HPSlope = 24;
    r.HPFilter = 500;
    r.MicOpen_ID = 1;
    r.BoneBoost = 6;
    r.Balance = 10;
    r.Trigger_ID = 3;
    r.StartVol = -36;
    r.MicTrigger_ID = 2;
    r.TrackDur = 20;
    return r;
}

// Month and day are fixed at 1; the gating test varies only major, minor, build letter and year.
TFirmware Firmware(int major, int minor, char build, int year) {
    TFirmware f;
    f.VersMaj = major;
    f.VersMin = minor;
    f.Build = build;
    f.Year = year;
    f.Month = 1;
    f.Day = 1;
    return f;
}

// These must outlive the QCoreApplication that each TransferTest builds.
int Argc = 1;
char Arg0[] = "transfer_tests";
char* Argv[] = {Arg0, nullptr};

}  // namespace

// With Language German the word at offset 56 is 0xFF00 plus 10, and with an unrecognised name it
// is just 0xFF00, so the low byte falls to 0 when the language is not found. For byte 25, a
// session time of 255 keeps TrackDur's 20, while 15 writes 15.
TEST(SessionRecord, FixedFieldsGainsDelayAndLanguage) {
    TDataDef dd;
    TSessionRow r = DefaultRow();
    r.C1_1 = -2;
    r.C1_2 = 0;
    r.C2_1 = 3;
    r.C2_2 = -8;
    r.Delay = 5;
    r.Presession = 2;
    r.Language = "German";
    r.BoneAir = 2;
    // No device lists and no missing-source flag are passed, and 255 stands for no chosen session
    // time.
    const TSessionRecord rec = MakeSessionRecord(r, dd, nullptr, {}, 255, nullptr);
    EXPECT_EQ(rec.U16(0), 58);
    EXPECT_EQ(rec.U8(2), 16);
    EXPECT_EQ(rec.U8(4), 10);
    EXPECT_EQ(rec.U8(5), uint8_t(-30));
    EXPECT_EQ(rec.U8(6), uint8_t(-36));
    EXPECT_EQ(rec.U8(12), 0x10);
    EXPECT_EQ(rec.U8(13), 0xF0);
    EXPECT_EQ(rec.U16(16), 0x1000);
    EXPECT_EQ(rec.U16(50), 0x0B86);
    EXPECT_EQ(rec.U16(52), 0x0507);
    EXPECT_EQ(rec.U16(56), 0xFF00 + 10);
    EXPECT_EQ(rec.U8(24), 0x20);  // bone/air 2, no source
    EXPECT_EQ(rec.U8(25), 20);    // no session time chosen: the track's own duration
    r.Language = "unknown";
    EXPECT_EQ(MakeSessionRecord(r, dd, nullptr, {}, 255, nullptr).U16(56), 0xFF00);
    EXPECT_EQ(MakeSessionRecord(r, dd, nullptr, {}, 15, nullptr).U8(25), 15);
}

TEST(SessionRecord, MicrophoneMusicModeAndTriggers) {
    TDataDef dd;
    TSessionRow r = DefaultRow();
    r.Sourcepath = "GR_LONGNAME_01.WAV";
    // Microphone off: 0xDE and music mode 0x1000 whatever the source.
    TSessionRecord rec = MakeSessionRecord(r, dd, nullptr, {}, 30, nullptr);
    EXPECT_EQ(rec.U8(15), 0xDE);
    EXPECT_EQ(rec.U16(26), 0x1000);
    EXPECT_EQ(rec.U16(28), dd.MusicTriggerLevels[3].V1);
    EXPECT_EQ(rec.Slice(34, 12), QByteArray("GR_LONGNAME_"));  // cut to 12
    // Source, microphone on, no repeat: 0x0400 and music trigger record 0.
    r.MicFlag = true;
    rec = MakeSessionRecord(r, dd, nullptr, {}, 30, nullptr);
    EXPECT_EQ(rec.U8(15), 0x00);
    EXPECT_EQ(rec.U16(26), 0x0400);
    EXPECT_EQ(rec.U16(28), dd.MusicTriggerLevels[0].V1);
    EXPECT_EQ(rec.U16(18), dd.MicTriggerLevels[2].V1);
    r.RepeatFlag = true;
    r.MicOpen_ID = 2;
    r.MicTrigger_ID = 9;  // out of range: record 0
    rec = MakeSessionRecord(r, dd, nullptr, {}, 30, nullptr);
    EXPECT_EQ(rec.U8(15), 0x05);
    EXPECT_EQ(rec.U16(26), 0x1000);
    EXPECT_EQ(rec.U16(28), dd.MusicTriggerLevels[3].V1);
    EXPECT_EQ(rec.U16(18), dd.MicTriggerLevels[0].V1);
    // The source is on no list of the (absent) device: flagged as not internal.
    bool missing = false;
    EXPECT_EQ(MakeSessionRecord(r, dd, nullptr, {}, 30, &missing).U8(24) & 1, 1);
    EXPECT_TRUE(missing);
    // A blank source counts as no source: bit 0 of byte 24 stays clear, and the missing flag is
    // reset to false.
    r.Sourcepath = "  ";
    EXPECT_EQ(MakeSessionRecord(r, dd, nullptr, {}, 30, &missing).U8(24) & 1, 0);
    EXPECT_FALSE(missing);
}

// For gating 1, firmware 1.3 build 'a' adds 0x2000 to the word at offset 54 and firmware 1.2 does
// not. Gating 0 leaves the word at 0x0301 even on firmware 2.0.
TEST(SessionRecord, GatingNeedsFirmwareThatKnowsIt) {
    TDataDef dd;
    TSessionRow r = DefaultRow();
    r.Gating = 1;
    EXPECT_EQ(MakeSessionRecord(r, dd, nullptr, Firmware(1, 3, 'a', 17), 30, nullptr).U16(54),
              0x2301);
    EXPECT_EQ(MakeSessionRecord(r, dd, nullptr, Firmware(1, 2, 0, 17), 30, nullptr).U16(54),
              0x0301);
    r.Gating = 0;
    EXPECT_EQ(MakeSessionRecord(r, dd, nullptr, Firmware(2, 0, 0, 20), 30, nullptr).U16(54),
              0x0301);
}

TEST(SessionRecord, FilterBytesByMode) {
    TDataDef dd;
    // Each case sets filter mode, high-pass edge and slope, predefined filter, stop frequency and
    // sweep flags, then expects bytes 46 to 49. The expected codes come from the same code
    // functions, so the test checks where values are placed, not the code tables.
    struct Case {
        const char* Name;
        int Mode, HP, Slope, Predef;
        std::optional<int> Stop;
        bool Reverse, Peak;
        std::array<uint8_t, 4> Expected;
    } cases[] = {
        {"none", 0, 500, 24, 0, std::nullopt, false, false, {0, 0, 0, 0}},
        {"high-pass",
         1,
         500,
         24,
         0,
         std::nullopt,
         false,
         false,
         {1, uint8_t(LowerEdgeCode(500, -1)), uint8_t(SlopeCode6(24)), 0}},
        {"band by mode 1",
         1,
         1000,
         24,
         0,
         3000,
         false,
         false,
         {0x21, uint8_t(EdgeFreqCode(1000)), uint8_t(EdgeFreqCode(3000)), 0}},
        {"predefined", 2, 0, 12, 4, 6000, false, false, {2, 4, 0, 0}},
        {"low-pass",
         3,
         0,
         24,
         0,
         2000,
         false,
         false,
         {3, 0, uint8_t(SlopeCode4(24) * 16 + 15), uint8_t(UpperEdgeFreqCode(2000))}},
        {"edges both",
         4,
         500,
         36,
         24,
         3000,
         false,
         false,
         {4, uint8_t(LowerEdgeCode(500, 36)), uint8_t(SlopeCode4(24) * 16 + SlopeCode4(36)),
          uint8_t(UpperEdgeFreqCode(3000))}},
        {"edge lower only",
         6,
         375,
         12,
         0,
         std::nullopt,
         false,
         false,
         {4, uint8_t(LowerEdgeCode(375, 12)), uint8_t(0xF0 + SlopeCode4(12)), 0}},
        {"edge upper only",
         4,
         0,
         0,
         24,
         4000,
         false,
         false,
         {4, 0, uint8_t(SlopeCode4(24) * 16 + 15), uint8_t(UpperEdgeFreqCode(4000))}},
        {"edge none", 4, 0, 0, 0, 0, false, false, {4, 0, 0xFF, 0}},
        {"scan up and back",
         5,
         1000,
         24,
         0,
         4000,
         true,
         true,
         {0x25 + 0x80 + 0x40, uint8_t(EdgeFreqCode(1000)), uint8_t(EdgeFreqCode(4000)),
          uint8_t(ScanSlopeCode(24))}},
    };
    // Mode 1 with a stop frequency yields the band form 0x21 instead of high-pass. Mode 6 is
    // written as mode 4, and "edge none" puts 15 in both nibbles of byte 48, which gives 0xFF.
    for (const auto& c : cases) {
        TSessionRow r = DefaultRow();
        r.FilterMode = c.Mode;
        r.HPFilter = c.HP;
        r.HPSlope = c.Slope;
        r.Predef_Filter = c.Predef;
        r.Stop_fStored = c.Stop;
        // Both forms of the stop frequency are set together, with -1 standing for none.
        r.Stop_f = c.Stop.value_or(-1);
        r.ReverseSweep = c.Reverse;
        r.Peak = c.Peak;
        const TSessionRecord rec = MakeSessionRecord(r, dd, nullptr, {}, 30, nullptr);
        const std::array<uint8_t, 4> got = {rec.U8(46), rec.U8(47), rec.U8(48), rec.U8(49)};
        EXPECT_EQ(got, c.Expected) << c.Name;
    }
}

TEST(TransferOptions, OwnerNameDateAndFlags) {
    // Non-client lists map to fixed owner texts, and the flag turns SR PROGRAM into PROGRAM; a
    // client name is cut to 22 characters.
    EXPECT_EQ(ProgOwnerText(TTransferSource::SRList, "", false), "SR PROGRAM");
    EXPECT_EQ(ProgOwnerText(TTransferSource::SRList, "", true), "PROGRAM");
    EXPECT_EQ(ProgOwnerText(TTransferSource::ERList, "", false), "ER PROGRAM");
    EXPECT_EQ(ProgOwnerText(TTransferSource::CUSTOMList, "", false), "CUSTOM");
    EXPECT_EQ(ProgOwnerText(TTransferSource::ClientList, "Abcdefghij Klmnopqrstuvwxyz", false),
              "Abcdefghij Klmnopqrstu");
    TTransferChoices c;
    c.SessionTimeTag = -1;
    c.Wired = false;
    c.PlayMode = TPlayMode::Replay;
    // Tag -1 gives duration 255, unwired gives HSType 1, and Replay sets random, replay and
    // autoplay together. The 30-character name fills all 24 bytes, while the 5-letter owner leaves
    // byte 5 zero.
    const auto opts = MakeDownloadOptions(c, "Owner", QString(30, 'N'));
    EXPECT_EQ(opts.Duration, 255);
    EXPECT_EQ(opts.HSType, 1);
    EXPECT_TRUE(opts.RandomPlay && opts.Replay && opts.AutoPlay);
    EXPECT_EQ(opts.ProgName[23], 'N');  // cut to 24 bytes, no terminator
    EXPECT_EQ(opts.ProgOwner[5], 0);
    c.PlayMode = TPlayMode::Random;
    EXPECT_FALSE(MakeDownloadOptions(c, "", "").Replay);
    EXPECT_EQ(SessionTimeOfTag(1), 15);
    // The packed date is the two-digit year times 512, plus the month times 32, plus the day,
    // which gives 13708 here. A time in the previous century packs to 0.
    EXPECT_EQ(ProgDateOf(QDateTime(QDate(2026, 12, 12), QTime(10, 0))), 26 * 512 + 12 * 32 + 12);
    EXPECT_EQ(ProgDateOf(QDateTime(QDate(1999, 12, 12), QTime(10, 0))), 0);
}

// Declaration order carries the dependencies here too: the link is built over the no-device
// backend before Transfer takes references to Db, DataDef, Link and Boxes.
class TransferTest : public ::testing::Test {
protected:
    QCoreApplication App{Argc, Argv};
    TempDir Dir;
    TFolders Folders{Dir.Path(), Dir.Path()};
    TScriptedMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    THID_VelquinController Link{std::make_unique<TNoDeviceBackend>()};
    TProgramTransfer Transfer{Db, DataDef, Link, Boxes};

    void SetUp() override { ASSERT_TRUE(Db.DataModuleCreate()); }

    // Each day's first session gets source D<day>.WAV, so days in the extension can be told apart
    // from days in the main record.
    int Program(int days) {
        const int id = Db.CreateNewTherapy("P", days, "", true, 0, "", -1, false, false,
                                           QDateTime::currentDateTime(), false, 0);
        Db.InsertTherapyDays(id, 0, days, true);
        for (int d = 1; d <= days; ++d)
            Db.SetSessionSource(Db.GetSessionID(id, d, 1), QStringLiteral("D%1.WAV").arg(d));
        return id;
    }
};

TEST_F(TransferTest, TwentyDaysFillExtensionOrStopAtFifteen) {
    const int id = Program(20);
    TProgDownloadAddData opts;
    TAPP_Program_Control rec;
    TAPP_ExtProgram_Control ext;
    // With an extension record, days 1 to 15 go to the main record and days 16 to 20 to the
    // extension. Filled sessions report size 58, and extension days 21 to 23 stay empty with size
    // 0.
    ASSERT_TRUE(Transfer.FillProgData4Download(id, &rec, {}, opts, &ext));
    EXPECT_EQ(rec.Session(15, 1).SourceName(), "D15.WAV");
    EXPECT_EQ(ext.Session(16, 1).SourceName(), "D16.WAV");
    EXPECT_EQ(ext.Session(20, 4).RecSize(), 58);
    for (int d = 21; d <= 23; ++d)
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(ext.Session(d, s).RecSize(), 0) << d;
    // The sources are on no list of the device: each listed once, sorted.
    EXPECT_EQ(Transfer.SourceWarningList().size(), 20);
    EXPECT_EQ(Transfer.SourceWarningList().front(), "D1.WAV");

    TAPP_Program_Control only;
    // Without an extension pointer the fill still succeeds and stops at day 15; without a main
    // record it fails.
    ASSERT_TRUE(Transfer.FillProgData4Download(id, &only, {}, opts, nullptr));
    EXPECT_EQ(only.Session(15, 4).RecSize(), 58);
    EXPECT_FALSE(Transfer.FillProgData4Download(id, nullptr, {}, opts, nullptr));
}

TEST_F(TransferTest, DayWithoutSessionsFailsAndNothingIsWritten) {
    const int id = Program(3);
    Db.DeleteTherapyDays(id, 1, 2);  // day 2 gone, DayCount still 3
    TAPP_Program_Control rec;
    // A single day with no sessions makes the whole fill fail, even though the other days exist.
    EXPECT_FALSE(Transfer.FillProgData4Download(id, &rec, {}, {}, nullptr));

    // Through SendProgramToDevice: the box, and the link's tables unchanged.
    Link.Table_Progs.resize(2);
    Link.Table_ProgMem.resize(2);
    Link.Table_ProgMem[1].getLength = 3776;
    Link.Table_Progs[1].SetProgramID(kEmptyProgramID);
    const auto before = Link.Table_Progs[1];
    EXPECT_FALSE(Transfer.SendProgramToDevice(id, 1, {}));
    EXPECT_EQ(Boxes.Texts(), QStringList{"Error! Data could not be downloaded!"});
    EXPECT_TRUE(Link.Table_Progs[1] == before);
    EXPECT_FALSE(Transfer.SendProgramToDevice(id, 2, {}));  // no such slot: nothing at all
    EXPECT_EQ(Boxes.Shown.size(), 1u);
}

TEST_F(TransferTest, DeleteAllAsksFirstAndStopsWithoutDevice) {
    Link.Table_Progs.resize(3);
    Link.Table_ProgMem.resize(3);
    // The scripted answer No declines the confirmation, so nothing is cleared and DeleteAll
    // returns false.
    Boxes.Answers.push_back(MB_No);
    EXPECT_FALSE(Transfer.DeleteAll({0, 1, 2}));
    EXPECT_EQ(Boxes.Texts(),
              QStringList{"Do you really want to delete ALL programs on the device?"});
    EXPECT_FALSE(Link.Table_Progs[0].IsEmptySlot());
    // Without a device the first write fails and the chain ends at once.
    EXPECT_FALSE(Transfer.DeleteAll({0, 1, 2}));
    // Busy is false, so the failed first write ended the chain rather than leaving it waiting for
    // a sent signal.
    EXPECT_FALSE(Transfer.Busy());
}
