// The device link against a scripted fake device: discovery, identification, program table
// reads, record writes with their pacing, and every error path of the normal protocol.

#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "Strings.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// ---- Discovery ---------------------------------------------------------------------------

TEST_F(DeviceLink, DevicePresentAtStartIsBoundAndAskedTwoSecondsLater) {
    // The fixture's device is bound at once, and the name is a placeholder until identification
    // has read the ID.
    Link->Start();
    EXPECT_TRUE(Link->DevConnected());
    EXPECT_EQ(Statuses, std::vector<TVelquinStatus>{TS_Connected});
    EXPECT_EQ(Link->ConnectedDeviceName(), QStringLiteral("Velquin Device-ID not found!"));
    // At 1999 ms nothing has been sent, and the single write at exactly 2000 ms is the serial
    // memory table request stamped with the fixture's clock time.
    Timer->Advance(1999);
    EXPECT_EQ(WritesSoFar(), 0u);
    Timer->Advance(1);
    ASSERT_EQ(WritesSoFar(), 1u);
    EXPECT_EQ(Fake->WrittenMessages()[0].Bytes,
              BuildSerialMemTableRequest(QDateTime(QDate(2019, 2, 17), QTime(9, 5, 3))).Bytes);
    // After the queued answers are delivered, the name carries the ID read from the serial
    // entries.
    Pump();
    EXPECT_EQ(Link->ConnectedDeviceName(), QStringLiteral("Velquin ID=VQ-A07-1234/5"));
}

TEST_F(DeviceLink, DevicesThatAreNotOursOrHaveNoDriverAreNotBound) {
    // Only the product ID differs from a Velquin device here, so the product ID alone keeps it
    // out.
    THidDeviceInfo other = TFakeBackend::VelquinDevice("/dev/hidraw1", "Mouse");
    other.ProductID = 0x0040;
    THidDeviceInfo noDriver = TFakeBackend::VelquinDevice("/dev/hidraw2");
    noDriver.HasDriver = false;
    // Both devices are still listed in HIDDevList, but neither is bound, no status is raised and
    // no request timer starts.
    Fake->Present = {other, noDriver};
    Link->Start();
    EXPECT_FALSE(Link->DevConnected());
    EXPECT_TRUE(Link->ConnectedDeviceName().isEmpty());
    EXPECT_EQ(Link->HIDDevList().size(), 2u);
    EXPECT_TRUE(Statuses.empty());
    EXPECT_FALSE(Timer->Enabled());
}

TEST_F(DeviceLink, IgnoreVelquinDeviceNeverBinds) {
    // The flag is set before Start, and even a Velquin device plugged in later stays unbound with
    // nothing written.
    Link->SetIgnoreHIDDevice(true);
    Link->Start();
    Fake->Plug(TFakeBackend::VelquinDevice("/dev/hidraw5"));
    EXPECT_FALSE(Link->DevConnected());
    EXPECT_TRUE(Link->ConnectedDeviceName().isEmpty());
    EXPECT_TRUE(Statuses.empty());
    EXPECT_EQ(WritesSoFar(), 0u);
}

TEST_F(DeviceLink, SecondDeviceWaitsUntilTheFirstIsGoneAndTheNextChange) {
    StartIdentified();
    // While a device is bound, a newly plugged one does not replace it.
    Fake->Plug(TFakeBackend::VelquinDevice("/dev/hidraw7", ""));
    EXPECT_EQ(Link->CurrDevice()->Path, QStringLiteral("/dev/hidraw0"));
    // This notification only unbinds and clears every identity field and table; the waiting device
    // is not taken in the same change.
    Fake->Unplug("/dev/hidraw0");
    EXPECT_FALSE(Link->DevConnected());
    EXPECT_EQ(Statuses.back(), TS_Disconnected);
    EXPECT_TRUE(Link->ConnectedDeviceID().isEmpty());
    EXPECT_TRUE(Link->ConnectedDeviceUID_Flash().isEmpty());
    EXPECT_EQ(Link->ConnectedDeviceFirmware(), TFirmware{});
    EXPECT_EQ(Link->ConnectedDeviceHWVersion(), 0);
    EXPECT_TRUE(Link->Table_SerNr.empty());
    EXPECT_TRUE(Link->Table_FNames.empty());
    // The next notification binds the remaining device.
    Fake->Plug(TFakeBackend::VelquinDevice("/dev/hidraw9", "Mouse"));
    ASSERT_TRUE(Link->DevConnected());
    EXPECT_EQ(Link->CurrDevice()->Path, QStringLiteral("/dev/hidraw7"));
    // With an empty product string the name is built from the vendor and product IDs.
    EXPECT_EQ(Link->ConnectedDeviceName(),
              QStringLiteral("Device VID=04d8 PID=003f Device-ID not found!"));
    EXPECT_EQ(Statuses.back(), TS_Connected);
}

TEST_F(DeviceLink, AFailingOpenIsReportedAndLeavesNothingBound) {
    // Open then fails with "Permission denied", and the error shown names both the path and that
    // text.
    Fake->FailOpen = true;
    Link->Start();
    EXPECT_FALSE(Link->DevConnected());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("/dev/hidraw0"));
    EXPECT_TRUE(Errors[0].contains("Permission denied"));
    EXPECT_TRUE(Statuses.empty());
    Fake->FailOpen = false;
    // The next change binds the first present device, which is still /dev/hidraw0, not the one
    // just plugged.
    Fake->Plug(TFakeBackend::VelquinDevice("/dev/hidraw4", "Keyboard"));
    EXPECT_TRUE(Link->DevConnected());
    EXPECT_EQ(Link->CurrDevice()->Path, QStringLiteral("/dev/hidraw0"));
}

// ---- Identification ----------------------------------------------------------------------

TEST_F(DeviceLink, IdentificationReadsIdentityFileListsAndWritesTheContentFile) {
    StartIdentified();
    EXPECT_EQ(Link->ConnectedDeviceID(), QStringLiteral("VQ-A07-1234/5"));
    EXPECT_EQ(Link->ConnectedDeviceHWVersion(), 7);
    // Each UID byte is written as two hex digits plus a space, including after the last byte.
    EXPECT_EQ(Link->ConnectedDeviceUID_Flash(), QStringLiteral("01 02 03 04 05 06 07 08 "));
    EXPECT_EQ(Link->ConnectedDeviceUID_FPGA(), QStringLiteral("09 0A 0B 0C 0D 0E 0F 10 "));
    const TFirmware& fw = Link->ConnectedDeviceFirmware();
    // The year is taken from the date in the firmware text, and this firmware is not older than
    // the gating minimum.
    EXPECT_EQ(fw.FullTxt, QStringLiteral("1.3a (Jan 01 2017)"));
    EXPECT_EQ(fw.Year, 2017);
    EXPECT_FALSE(FirmwareIsOlder(fw, MinGatingFirmware()));
    ASSERT_EQ(Link->Table_FNames.size(), 4u);
    EXPECT_EQ(Link->Table_FNames[1].ShortName(), QStringLiteral("INT2.WAV"));
    EXPECT_EQ(Link->Table_FNames[1].Long, QStringLiteral("intern two.wav"));
    // After identification the engine is idle and no timer is left running.
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
    EXPECT_FALSE(Timer->Enabled());

    // External names in the order received, CR LF, named after the ID with "/" as "_".
    EXPECT_EQ(Dir.Read("VQ-A07-1234_5.txt"), QByteArray("EXT1.WAV\r\nEXT2.WAV\r\n"));
    EXPECT_TRUE(Boxes.Shown.empty());

    bool found = false;
    // The lookup ignores case; found tells whether the name is in either list, and the return
    // value tells whether it is internal.
    EXPECT_TRUE(Link->SourceIsIntern("int2.wav", found));
    EXPECT_TRUE(found);
    EXPECT_FALSE(Link->SourceIsIntern("Ext1.WAV", found));
    EXPECT_TRUE(found);
    EXPECT_FALSE(Link->SourceIsIntern("NONE.WAV", found));
    EXPECT_FALSE(found);
}

TEST_F(DeviceLink, FewerSerialEntriesLeaveTheRestCleared) {
    // With only the first serial entry, the ID is still read, but the UID and firmware stay at
    // their empty defaults.
    Fake->SerialEntries.resize(1);
    StartIdentified();
    EXPECT_EQ(Link->ConnectedDeviceID(), QStringLiteral("VQ-A07-1234/5"));
    EXPECT_TRUE(Link->ConnectedDeviceUID_Flash().isEmpty());
    EXPECT_EQ(Link->ConnectedDeviceFirmware(), TFirmware{});
}

TEST_F(DeviceLink, ContentComparisonWithContentTxt) {
    struct Case {
        const char* Name;
        std::optional<QByteArray> Content;  // nullopt: no file
        bool Check;
        QStringList Expected;
    };
    const QString diff = Str(S::DevContentDifferences);
    const Case cases[] = {
        {"same names, other case, order and duplicates",
         QByteArray("int2.wav\nINT1.WAV\nInt2.Wav\n"),
         true,
         {}},
        {"a name missing on the device",
         QByteArray("INT1.WAV\r\nINT2.WAV\r\nINT3.WAV\r\n"),
         true,
         {diff}},
        {"a device name missing in the file", QByteArray("INT1.WAV\r\n"), true, {diff}},
        {"comparison switched off", QByteArray("OTHER.WAV\r\n"), false, {}},
        {"file missing", std::nullopt, true, {}},
    };
    // Each case gets its own directory and scripted message boxes, so boxes from one case cannot
    // leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        TScriptedMessageBoxes boxes;
        if (c.Content) dir.Write("Content.txt", *c.Content);
        Link->SetContentFiles(dir.Path(), c.Check, &boxes);
        // The table is rebuilt with only location and short name, since the comparison looks at
        // short names alone.
        Link->Table_FNames.clear();
        for (const TFakeFile& f : Fake->Files) {
            TFileNameInfo info;
            info.Location = f.Location;
            const QByteArray s = f.Short.toLatin1();
            // Short is a fixed byte array, so the Latin-1 bytes are copied into it rather than
            // assigned.
            std::copy(s.begin(), s.end(), info.Short.begin());
            Link->Table_FNames.push_back(info);
        }
        Link->StoreDeviceContent();
        // A missing file only matters when checking is on, and then it is reported as information,
        // not as a difference.
        if (!c.Content && c.Check) {
            ASSERT_EQ(boxes.Shown.size(), 1u);
            EXPECT_TRUE(boxes.Shown[0].Text.contains("Content.txt"));
            EXPECT_EQ(boxes.Shown[0].Kind, MsgKind::Information);
        } else {
            EXPECT_EQ(boxes.Texts(), c.Expected);
        }
    }
    // No internal files matches an empty file.
    EXPECT_EQ(THID_VelquinController::ContentMatches({}, Dir.Write("Empty.txt", "")),
              std::optional<bool>(true));
}

TEST_F(DeviceLink, EmptySerialMemoryTableIsAnInvalidTableIndex) {
    // A serial memory table with no entries is reported as an invalid table index, and the engine
    // goes back to idle.
    Fake->SerialEntries.clear();
    Link->Start();
    Pump();
    EXPECT_EQ(Errors, QStringList{Str(S::DevErrTableIndexInvalid)});
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
    EXPECT_FALSE(Timer->Enabled());
}

// ---- Program table -----------------------------------------------------------------------

TEST_F(DeviceLink, ProgramTableIsReadRecordForRecord) {
    // With three entries per frame, the ten program entries arrive in four frames of 3, 3, 3 and
    // 1.
    Fake->EntriesPerFrame = 3;  // memory tables over several frames
    (*Fake->Extensions)[4] = MakeExtension(104, 2, 4);
    StartIdentified();
    ReadPrograms();
    ASSERT_EQ(Link->Table_Progs.size(), 10u);
    ASSERT_EQ(Link->Table_ProgsExt.size(), 10u);
    ASSERT_EQ(Link->Table_ProgMem.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(Link->Table_Progs[i], Fake->Programs[i]) << i;
        EXPECT_EQ(Link->Table_ProgsExt[i], (*Fake->Extensions)[i]) << i;
    }
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
    EXPECT_TRUE(Link->HasExtensionTable());
    // The day count adds the extension's days to the program's, so slot 4 with two extension days
    // gives 3 + 2.
    EXPECT_EQ(Link->GetProgramDayCount(3), 3);
    EXPECT_EQ(Link->GetProgramDayCount(4), 3 + 2);
    EXPECT_EQ(Link->GetProgramSessionCount(4, 0), 3);
    // Day 15 falls in the extension's filled days with their four sessions, while day 17 lies past
    // them and counts as an empty day, 1.
    EXPECT_EQ(Link->GetProgramSessionCount(4, 15), 4);
    EXPECT_EQ(Link->GetProgramSessionCount(4, 17), 1);

    // A second read starts over from empty tables.
    (*Fake->Extensions)[4] = MakeExtension(104, 0, 0);
    // The tables are emptied when the request starts, not when its answer arrives.
    Link->GetProgramTable();
    EXPECT_TRUE(Link->Table_Progs.empty());
    Pump();
    // ProgramsReceived counts every completed read, so this is the second.
    EXPECT_EQ(ProgramsReceived, 2);
    EXPECT_EQ(Link->GetProgramDayCount(4), 3);
}

TEST_F(DeviceLink, DeviceWithoutExtensionTable) {
    // Without extensions the fake answers the extension memory table with a no-table reply.
    Fake->Extensions.reset();
    StartIdentified();
    ReadPrograms();
    EXPECT_EQ(Link->Table_Progs.size(), 10u);
    EXPECT_TRUE(Link->Table_ProgsExt.empty());
    EXPECT_FALSE(Link->HasExtensionTable());
    EXPECT_EQ(Link->GetProgramSessionCount(2, 16), 1);
    // Without extension records a slot is written as its program record alone.
    const size_t before = WritesSoFar();
    ASSERT_TRUE(Link->WriteProgramSlot(2));
    Pump();
    // 68 frames is exactly one program record: 48 bytes in the first frame, 66 frames of 56 bytes,
    // and 32 bytes in the last, which adds up to 3776.
    EXPECT_EQ(WritesSoFar() - before, 68u);
    EXPECT_EQ(ProgramsSent, 1);
}

TEST_F(DeviceLink, DayAndSessionCounting) {
    StartIdentified();
    ReadPrograms();
    auto& p = Link->Table_Progs[1];
    auto& x = Link->Table_ProgsExt[1];
    p = MakeProgram(1, 5, 1);
    x = MakeExtension(1, 0, 0);
    // This session has size 0xFFFF and lies outside the five filled days, yet the day count stays
    // at 5.
    TSessionRecord s;
    s.SetU16(TSessionRecord::OFS_SIZE, 0xFFFF);
    p.SetSession(6, 1, s);
    EXPECT_EQ(Link->GetProgramDayCount(1), 5);
    // One extension day is added on top, giving 5 + 1 = 6.
    x = MakeExtension(1, 1, 2);
    EXPECT_EQ(Link->GetProgramDayCount(1), 6);
    p = MakeProgram(1, 0, 0);
    EXPECT_EQ(Link->GetProgramDayCount(1), 1);  // extension days count on their own

    struct Case {
        int Sessions, Expected;
    };
    // The session count is one more than the used sessions, capped at 4: 0 gives 1, 3 gives 4, and
    // 4 also gives 4.
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 4}, Case{4, 4}}) {
        p = MakeProgram(1, 1, c.Sessions);
        EXPECT_EQ(Link->GetProgramSessionCount(1, 0), c.Expected) << c.Sessions;
    }
    // 0xFFFF is a used session for the session count (only 0 marks an unused one).
    p = MakeProgram(1, 1, 1);
    p.SetSession(1, 2, s);
    // One filled session plus the 0xFFFF one makes two used sessions, so the count is 3.
    EXPECT_EQ(Link->GetProgramSessionCount(1, 0), 3);

    // Slots outside 0 to 9 and days outside the range give 0 rather than an error.
    EXPECT_EQ(Link->GetProgramDayCount(-1), 0);
    EXPECT_EQ(Link->GetProgramDayCount(10), 0);
    EXPECT_EQ(Link->GetProgramSessionCount(10, 0), 0);
    EXPECT_EQ(Link->GetProgramSessionCount(1, 23), 0);
    EXPECT_EQ(Link->GetProgramSessionCount(1, -1), 0);
}

// ---- Record writes -----------------------------------------------------------------------

TEST_F(DeviceLink, ProgramRecordGoesOutFrameByFrameOnePerAcknowledgement) {
    StartIdentified();
    ReadPrograms();
    auto& rec = Link->Table_Progs[3];
    rec = MakeProgram(4242, 15, 4);
    // The record's last byte is set to a marker so the check of the final frame covers the very
    // end of the record.
    rec.SetU8(3775, 0xE7);
    const size_t before = WritesSoFar();
    ASSERT_TRUE(Link->SetTable_ProgInfo(3));
    EXPECT_EQ(WritesSoFar() - before, 1u);  // the first frame leaves at once

    // Every acknowledgement schedules the next frame 10 ms later, not sooner.
    int frames = 1;
    // Each pass delivers one acknowledgement and checks that the next frame leaves exactly 10 ms
    // later.
    while (Fake->HasPending()) {
        Fake->DeliverOne();
        if (ProgramsSent) break;
        ASSERT_EQ(Timer->DueIn(), 10);
        Timer->Advance(9);
        ASSERT_EQ(WritesSoFar() - before, size_t(frames));
        Timer->Advance(1);
        ASSERT_EQ(WritesSoFar() - before, size_t(++frames));
    }
    EXPECT_EQ(ProgramsSent, 1);
    EXPECT_EQ(frames, 68);
    EXPECT_FALSE(Timer->Enabled());

    const auto msgs = Fake->WrittenMessages();
    const THidMessage& first = msgs[before];
    // The first frame names the target entry from offset 4, and all middle frames share the same
    // length byte.
    EXPECT_EQ(first.Bytes[2], 0x3C);
    EXPECT_EQ(TMemory_Get_Ctr::Read(first.Bytes.data() + 4), Link->Table_ProgMem[3]);
    const THidMessage& last = msgs.back();
    EXPECT_EQ(last.Bytes[2], 0xA4);
    // The last frame carries the final 32 bytes, from offset 3744, starting at its byte 8.
    EXPECT_EQ(last.ToByteArray().mid(8, 32), rec.Slice(3744, 32));
    for (size_t i = before + 1; i + 1 < msgs.size(); ++i) ASSERT_EQ(msgs[i].Bytes[2], 0x3C);

    EXPECT_EQ(Fake->Programs[3], rec);
    // Progress gets one value per acknowledged frame except the last: 48 of 3776 bytes rounds to
    // 1, and 3744 of 3776 rounds to 99.
    ASSERT_EQ(Progress.size(), 67u);
    EXPECT_EQ(Progress.front(), 1);
    EXPECT_EQ(Progress.back(), 99);
    EXPECT_TRUE(std::is_sorted(Progress.begin(), Progress.end()));
    // 104 of 3776 bytes is 2.75 %: rounded, not cut.
    EXPECT_EQ(Progress[1], 3);
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
}

TEST_F(DeviceLink, RecordPairGoesOutExtensionFirst) {
    StartIdentified();
    ReadPrograms();
    Link->Table_Progs[5] = MakeProgram(777, 15, 4);
    Link->Table_ProgsExt[5] = MakeExtension(777, 8, 4);
    const size_t before = WritesSoFar();
    ASSERT_TRUE(Link->WriteProgramSlot(5));
    Pump();
    EXPECT_EQ(ProgramsSent, 1);
    const auto msgs = Fake->WrittenMessages();
    // The 35 extension frames come before the 68 program frames, and each part starts by naming
    // its own memory table entry.
    ASSERT_EQ(msgs.size() - before, 35u + 68u);
    EXPECT_EQ(TMemory_Get_Ctr::Read(msgs[before].Bytes.data() + 4), Link->Table_ProgMemExt[5]);
    EXPECT_EQ(msgs[before + 34].Bytes[2], 0x8C);
    EXPECT_EQ(TMemory_Get_Ctr::Read(msgs[before + 35].Bytes.data() + 4), Link->Table_ProgMem[5]);
    EXPECT_EQ((*Fake->Extensions)[5], Link->Table_ProgsExt[5]);
    EXPECT_EQ(Fake->Programs[5], Link->Table_Progs[5]);
    // After the write, the day count uses the new records: 15 program days plus 8 extension days
    // gives 23.
    EXPECT_EQ(Link->GetProgramDayCount(5), 23);
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(DeviceLink, WritesThatCannotStartAreRefusedWithAReason) {
    StartIdentified();
    ReadPrograms();
    const size_t before = WritesSoFar();
    // Indices 10 and -1 are refused before anything is written, and each refusal adds its own
    // error.
    EXPECT_FALSE(Link->SetTable_ProgInfo(10));
    EXPECT_FALSE(Link->SetTable_ProgInfo(-1));
    EXPECT_FALSE(Link->SetTable_ProgInfoExt(10));
    EXPECT_EQ(Errors, QStringList(3, Str(S::DevErrTableIndexInvalid)));
    EXPECT_EQ(WritesSoFar(), before);

    // While a read is pending a write would scramble both.
    Errors.clear();
    Link->GetProgramTable();
    // A pending read makes the write fail with a busy error, while the read itself still
    // completes.
    EXPECT_FALSE(Link->SetTable_ProgInfo(2));
    EXPECT_EQ(Errors, QStringList{Str(S::DevErrBusy)});
    Pump();
    EXPECT_EQ(ProgramsReceived, 2);
    EXPECT_EQ(ProgramsSent, 0);
}

// ---- Errors ------------------------------------------------------------------------------

TEST_F(DeviceLink, BadChecksumAbandonsTheRequestWithItsMessage) {
    // Answers of a full session: 1 serial memory table, 3 serial entries, 2 + 1 internal
    // file frames, 2 + 1 external ones (init: 10), then the program memory table (11, 12:
    // ten entries in two frames), the extension memory table (13, 14), the first program
    // frame (15).
    struct Case {
        int AnswerNo;
        S Text;
    };
    const Case cases[] = {{1, S::DevErrSerialMemTable},   {2, S::DevErrSerialTable},
                          {5, S::DevErrFilenamesTable},   {10, S::DevErrFilenamesTable},
                          {11, S::DevErrProgramMemTable}, {13, S::DevErrProgramMemTable},
                          {15, S::DevErrProgramTable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.AnswerNo);
        // SetUp runs again for every case, so each one starts from a fresh fixture and a fresh
        // fake.
        SetUp();
        // This gives the content comparison a file that matches the internal names.
        Dir.Write("Content.txt", "INT1.WAV\r\nINT2.WAV\r\n");
        // The fake flips byte 3 of the answer with this number, counted from the first answer of
        // the session.
        Fake->CorruptAnswerNo = c.AnswerNo;
        Link->Start();
        Pump();
        Link->GetProgramTable();
        Pump();
        ASSERT_FALSE(Errors.isEmpty());
        EXPECT_EQ(Errors.front(), Str(c.Text));
        EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
        EXPECT_FALSE(Timer->Enabled());
        // When the failure is in the program read, a fresh read afterwards starts over and
        // completes cleanly.
        if (c.AnswerNo > 10) {
            // The next read starts over and succeeds.
            Errors.clear();
            Link->GetProgramTable();
            Pump();
            EXPECT_TRUE(Errors.isEmpty());
            EXPECT_EQ(ProgramsReceived, 1);
        }
    }
}

TEST_F(DeviceLink, BadChecksumOnAWriteAcknowledgementStopsTheWriteVisibly) {
    StartIdentified();
    ReadPrograms();
    // The third answer after the write starts is the acknowledgement of its third frame.
    Fake->CorruptAnswerNo = Fake->AnswersSent + 3;
    ASSERT_TRUE(Link->SetTable_ProgInfo(1));
    Pump();
    EXPECT_EQ(Errors, QStringList{Str(S::DevErrWriteAck)});
    EXPECT_EQ(ProgramsSent, 0);
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
}

TEST_F(DeviceLink, UnknownAnswerKeepsTheRequestWaiting) {
    StartIdentified();
    // The wrong answer gets a command and subcommand of 9 with a checksum that still matches, so
    // it is well formed but fits no request.
    Fake->WrongAnswerNo = Fake->AnswersSent + 5;  // the first program frame
    Link->GetProgramTable();
    Pump();
    EXPECT_EQ(Errors, QStringList{Str(S::DevErrUnknownMessage)});
    EXPECT_EQ(Link->RequestStatus().Request, REQ_PROGRAM_TABLE);
    EXPECT_FALSE(Timer->Enabled());
    EXPECT_EQ(ProgramsReceived, 0);
    // Further wrong answers change nothing either.
    Fake->Inject(
        THidMessage::Build(CMD_WRITE, SUBCMD_TABLEDATA, QByteArray(4, '\xFF'), true).ToByteArray());
    Pump();
    EXPECT_EQ(Errors.size(), 2);
    EXPECT_EQ(Link->RequestStatus().Request, REQ_PROGRAM_TABLE);

    // Any answer while idle is unknown too.
    SetUp();
    StartIdentified();
    Fake->Inject(BuildNextPageRequest(SUBCMD_TABLEDATA).ToByteArray());
    Pump();
    EXPECT_EQ(Errors, QStringList{Str(S::DevErrUnknownMessage)});
}

TEST_F(DeviceLink, WriteFailureReportsTheSystemErrorAndResets) {
    Fake->FailFromWrite = 3;  // the second serial entry request
    Link->Start();
    Pump();
    EXPECT_EQ(Errors,
              QStringList{QStringLiteral("Error writing to device - Input/output error (5)")});
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
    EXPECT_FALSE(Timer->Enabled());

    SetUp();
    StartIdentified();
    ReadPrograms();
    // This makes the very first frame fail, so the call itself returns false, unlike a failure in
    // a later frame.
    Fake->FailFromWrite = int(WritesSoFar()) + 1;
    EXPECT_FALSE(Link->SetTable_ProgInfo(2));
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);

    // A later frame failing ends the write without a program-sent event.
    SetUp();
    StartIdentified();
    ReadPrograms();
    // Here the first frame succeeds and the call returns true; the failure on the 20th write then
    // ends the write during Pump.
    Fake->FailFromWrite = int(WritesSoFar()) + 20;
    EXPECT_TRUE(Link->SetTable_ProgInfo(2));
    Pump();
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(ProgramsSent, 0);
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
}

TEST_F(DeviceLink, UnplugInTheMiddleOfAWrite) {
    StartIdentified();
    ReadPrograms();
    // After the 30th write the fake removes the device and queues a device change instead of an
    // answer.
    Fake->UnplugAfterWrite = int(WritesSoFar()) + 30;
    ASSERT_TRUE(Link->SetTable_ProgInfoExt(4));
    Pump();
    EXPECT_EQ(Statuses.back(), TS_Disconnected);
    EXPECT_FALSE(Link->DevConnected());
    EXPECT_EQ(ProgramsSent, 0);
    // The unplug clears the tables that were read, and the write ends without a program-sent
    // event.
    EXPECT_TRUE(Link->Table_Progs.empty());
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
    EXPECT_FALSE(Timer->Enabled());
    // Plugged in again: identified afresh.
    Fake->Plug(TFakeBackend::VelquinDevice());
    Pump();
    // The fresh device runs through identification again until it reports that init is done.
    EXPECT_EQ(Statuses.back(), TS_InitDone);
}

TEST_F(DeviceLink, DeviceThatNeverAnswersLeavesTheRequestPending) {
    StartIdentified();
    // Only the extension memory table request goes unanswered, so the read stops at that step.
    Fake->Silence = [](const THidMessage& m) {
        return m.Command() == CMD_READ && m.SubCommand() == SUBCMD_MEMTABLE &&
               m.Bytes[4] == TAG_EXTENSION;
    };
    Link->GetProgramTable();
    Pump();
    EXPECT_EQ(Link->RequestStatus().Request, REQ_EXTENSION_MEMTABLE);
    // No timeout timer is armed, so a request with no answer stays pending.
    EXPECT_FALSE(Timer->Enabled());
    const size_t before = WritesSoFar();
    // A repeated read request while one is pending sends nothing, even after a minute of timer
    // time.
    Link->GetProgramTable();
    Timer->Advance(60000);
    EXPECT_EQ(WritesSoFar(), before);
    EXPECT_EQ(ProgramsReceived, 0);
    // Unplugging resets the engine.
    Fake->Unplug("/dev/hidraw0");
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
}

}  // namespace
