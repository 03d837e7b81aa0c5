// The device link end to end against the device simulator in the same process: the
// simulator's own tables, record writes checked in the simulator's kept state, faults of
// the simulated device, and the link's side of a firmware update.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <functional>

#include "BootloaderLinkAdapter.h"
#include "BootloaderState.h"
#include "CoreApp.h"
#include "DeviceSimulator.h"
#include "HID_USBVelquin.h"
#include "HexFormat_u.h"
#include "HexTestData.h"
#include "InProcessSimBackend.h"
#include "LinkEvents.h"
#include "MessageBox.h"
#include "SimState.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

QByteArray Bytes(const auto& record) {
    return QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
}

/// One record line with its line end.
QByteArray HexRecordLine(uint8_t type, uint16_t address, const QByteArray& data) {
    return test::HexLine(type, address, data) + "\r\n";
}

class SimLink : public ::testing::Test, protected test::TLinkEvents {
protected:
    static void SetUpTestSuite() { test::EnsureCoreApp(); }

    test::TempDir Dir;
    // The device's own time when it runs on the link's virtual clock (Make(..., true)).
    TVirtualClock Clock;
    test::TVirtualScheduler Scheduler{Clock};
    std::unique_ptr<TDeviceSimulator> Sim;
    TInProcessSimBackend* Backend = nullptr;
    TManualTimerSource* Timer = nullptr;
    std::unique_ptr<THID_VelquinController> Link;
    TScriptedMessageBoxes Boxes;
    int Activity = 0;  // reports and device changes handed over by the backend

    /// `virtualDevice`: the simulator's restarts and late answers run on the virtual clock
    /// of the link's timer instead of real time.
    void Make(TSimDeviceState state = NewSimState(), bool virtualDevice = false) {
        Link.reset();
        Sim = std::make_unique<TDeviceSimulator>(std::move(state));
        if (virtualDevice) Sim->SetScheduler(std::ref(Scheduler));
        Relink(virtualDevice);
    }
    /// A new link (as at the program's next start) to the same simulated device.
    void Relink(bool virtualDevice) {
        Link.reset();
        auto backend = std::make_unique<TInProcessSimBackend>(*Sim);
        Backend = backend.get();
        auto timer = virtualDevice ? std::make_unique<TManualTimerSource>(Clock)
                                   : std::make_unique<TManualTimerSource>();
        Timer = timer.get();
        TLinkTiming timing{std::move(timer), {}};
        QObject::connect(Backend, &HidBackend::InputReport, [this] { ++Activity; });
        QObject::connect(Backend, &HidBackend::DevicesChanged, [this] { ++Activity; });
        Link = std::make_unique<THID_VelquinController>(std::move(backend), std::move(timing));
        Link->SetContentFiles(Dir.Path(), false, &Boxes);
        RecordEvents(*Link);
    }

    /// Runs the simulator's queued answers and the link's timer (in virtual time) until
    /// `done`; false when it does not happen within `realMs` of real time.
    bool RunUntil(const std::function<bool()>& done, int realMs = 10000) {
        return test::RunLinkUntil(done, Activity, *Timer, realMs);
    }
    static int Count(const std::vector<TVelquinStatus>& v, TVelquinStatus s) {
        return int(std::count(v.begin(), v.end(), s));
    }
    void StartIdentified() {
        Link->Start();
        ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_InitDone) == 1; }));
    }
    void ReadPrograms() {
        const int before = ProgramsReceived;
        Link->GetProgramTable();
        ASSERT_TRUE(RunUntil([&] { return ProgramsReceived > before || !Errors.isEmpty(); }));
        ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    }
};

TEST_F(SimLink, IdentifiesTheSimulatedDevice) {
    Make();
    StartIdentified();
    EXPECT_EQ(Link->ConnectedDeviceID(), QStringLiteral("VLQ-07-000001"));
    EXPECT_EQ(Link->ConnectedDeviceHWVersion(), 7);
    EXPECT_EQ(Link->ConnectedDeviceUID_FPGA(), QStringLiteral("09 0A 0B 0C 0D 0E 0F 10 "));
    EXPECT_EQ(Link->ConnectedDeviceFirmware().FullTxt, QStringLiteral("1.3a (Jan 01 2017)"));
    EXPECT_EQ(Link->ConnectedDeviceName(), QStringLiteral("Velquin Device ID=VLQ-07-000001"));
    bool found = false;
    EXPECT_TRUE(Link->SourceIsIntern("tone440.wav", found));
    EXPECT_FALSE(Link->SourceIsIntern("MUSIC002.MP3", found));
    EXPECT_TRUE(found);
    EXPECT_EQ(Dir.Read("VLQ-07-000001.txt"),
              QByteArray("MUSIC001.MP3\r\nMUSIC002.MP3\r\nSPEECH01.MP3\r\n"));
    EXPECT_TRUE(Errors.isEmpty());
}

TEST_F(SimLink, ProgramTableIsTheDevicesOwn) {
    struct Case {
        bool Extension;
        int RecordSize;
    };
    for (const Case c : {Case{true, 3776}, Case{false, 3776}, Case{true, 3760}}) {
        SCOPED_TRACE(c.RecordSize);
        TSimDeviceState state = NewSimState(6, c.Extension, c.RecordSize);
        for (int i = 0; i < 6; ++i) {
            QByteArray& p = state.Programs[size_t(i)];
            for (int b = 48; b < p.size(); ++b) p[b] = char(b * 13 + i);
        }
        Statuses.clear();
        ProgramsReceived = 0;
        Make(state);
        StartIdentified();
        ReadPrograms();
        ASSERT_EQ(Link->Table_Progs.size(), 6u);
        EXPECT_EQ(Link->HasExtensionTable(), c.Extension);
        for (size_t i = 0; i < 6; ++i) {
            // A device that keeps 3760 bytes leaves the client short name zero.
            const QByteArray expected =
                state.Programs[i] + QByteArray(3776 - state.Programs[i].size(), '\0');
            EXPECT_EQ(Bytes(Link->Table_Progs[i]), expected) << i;
            if (c.Extension) {
                EXPECT_EQ(Bytes(Link->Table_ProgsExt[i]), state.Extensions[i]);
            }
        }
        EXPECT_EQ(Link->Table_ProgMem[0].getLength, c.RecordSize);
    }
}

TEST_F(SimLink, RecordPairWrittenIsKeptByTheDeviceAndReadBackByteForByte) {
    Make();
    StartIdentified();
    ReadPrograms();
    const auto before = Sim->State();
    TAPP_Program_Control& p = Link->Table_Progs[3];
    TAPP_ExtProgram_Control& x = Link->Table_ProgsExt[3];
    for (size_t i = 0; i < p.size(); ++i) p.Bytes[i] = uint8_t(i * 31 + 7);
    for (size_t i = 0; i < x.size(); ++i) x.Bytes[i] = uint8_t(i * 17 + 3);
    p.SetwSize(3776);
    x.SetwSize(1904);
    const QByteArray written = Bytes(p), writtenExt = Bytes(x);

    ASSERT_TRUE(Link->WriteProgramSlot(3));
    ASSERT_TRUE(RunUntil([&] { return ProgramsSent == 1 || !Errors.isEmpty(); }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Sim->State().Programs[3], written);
    EXPECT_EQ(Sim->State().Extensions[3], writtenExt);
    for (size_t i = 0; i < before.Programs.size(); ++i) {
        if (i == 3) continue;
        EXPECT_EQ(Sim->State().Programs[i], before.Programs[i]) << i;
        EXPECT_EQ(Sim->State().Extensions[i], before.Extensions[i]) << i;
    }
    EXPECT_EQ(Sim->Counters().RecordsStored, 2);

    ReadPrograms();
    EXPECT_EQ(Bytes(Link->Table_Progs[3]), written);
    EXPECT_EQ(Bytes(Link->Table_ProgsExt[3]), writtenExt);
}

TEST_F(SimLink, UnplugDuringAWriteLeavesTheSlotAsItWas) {
    Make();
    StartIdentified();
    ReadPrograms();
    const QByteArray oldRecord = Sim->State().Programs[2];
    for (size_t i = 48; i < 3500; ++i) Link->Table_Progs[2].Bytes[i] = 0x5A;
    Sim->UnplugAfterFrames(30);
    ASSERT_TRUE(Link->SetTable_ProgInfo(2));
    ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_Disconnected) == 1; }));
    EXPECT_EQ(ProgramsSent, 0);
    EXPECT_FALSE(Link->DevConnected());
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
    EXPECT_EQ(Sim->State().Programs[2], oldRecord);

    Sim->Plug();
    ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_InitDone) == 2; }));
    ReadPrograms();
    EXPECT_EQ(Bytes(Link->Table_Progs[2]), oldRecord);
}

TEST_F(SimLink, FaultsOfTheSimulatedDevice) {
    // A corrupted program frame abandons the read with its message.
    Make();
    StartIdentified();
    Sim->CorruptNextChecksum(TSimRequest::SR_ProgramTable);
    Link->GetProgramTable();
    ASSERT_TRUE(RunUntil([&] { return !Errors.isEmpty(); }));
    EXPECT_EQ(Errors, QStringList{Str(S::DevErrProgramTable)});
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);
    Errors.clear();
    ReadPrograms();

    // A device that says it has no extension table is used without one.
    Sim->SetExtensionAnswersSub1(true);
    ReadPrograms();
    EXPECT_FALSE(Link->HasExtensionTable());
    EXPECT_TRUE(Link->Table_ProgsExt.empty());
    EXPECT_EQ(Link->Table_Progs.size(), 10u);

    // Refused writes are write failures.
    Sim->ClearFaults();
    Sim->RefuseWritesAfter(5);
    ASSERT_TRUE(Link->SetTable_ProgInfo(1));
    ASSERT_TRUE(RunUntil([&] { return !Errors.isEmpty(); }));
    EXPECT_TRUE(Errors[0].startsWith("Error writing to device - ")) << Errors[0].toStdString();
    EXPECT_EQ(ProgramsSent, 0);

    // A silenced request leaves the link waiting, without a timeout.
    Sim->ClearFaults();
    Errors.clear();
    Sim->SetSilenced(TSimRequest::SR_ExtensionMemTable, true);
    const int received = ProgramsReceived;
    Link->GetProgramTable();
    EXPECT_FALSE(RunUntil([&] { return ProgramsReceived > received || !Errors.isEmpty(); }, 300));
    EXPECT_EQ(Link->RequestStatus().Request, REQ_EXTENSION_MEMTABLE);
}

TEST_F(SimLink, FirmwareUpdateThroughTheLinksBootloaderMode) {
    TSimDeviceState state = NewSimState();
    state.UpdatedFirmwareEntry = SimFirmwareEntry("1.4b", "Mar 03 2024");
    Make(state);
    Sim->SetRestartDelays(1, 1);
    StartIdentified();

    QByteArray text = HexRecordLine(4, 0, QByteArray::fromHex("1D00"));
    for (int i = 0; i < 30; ++i)
        text += HexRecordLine(0, uint16_t(i * 16), QByteArray(16, char(i * 5)));
    text += HexRecordLine(1, 0, {});
    THexFile hex;
    ASSERT_TRUE(hex.OpenHexFile(Dir.Write("fw.hex", text)));
    THexImageInfo info;
    ASSERT_TRUE(hex.GetHexImageInfo(info));
    Link->SetHexFile(&hex);

    // The information command reaches the application, which restarts into its bootloader
    // without answering.
    Link->SetBootloaderMode(true);
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_READ_BOOTINFO, 1, 200));
    ASSERT_TRUE(RunUntil([&] {
        return NoResponses.size() == 1 && Sim->IsPlugged() &&
               Sim->Mode() == TSimMode::SM_Bootloader && Link->DevConnected();
    }));
    EXPECT_EQ(NoResponses[0], BLCMD_READ_BOOTINFO);
    EXPECT_EQ(Count(Statuses, TS_Disconnected), 1);
    EXPECT_EQ(Count(Statuses, TS_Connected), 1);  // bound again without identification
    Link->Reopen();
    ASSERT_TRUE(Link->DevConnected());

    const auto ask = [&](TBootloaderCmds cmd, uint16_t delay) -> QByteArray {
        OKResponses.clear();
        EXPECT_TRUE(Link->SendBootloaderCommand(cmd, 2, delay));
        EXPECT_TRUE(RunUntil([&] { return !OKResponses.empty() || NoResponses.size() > 1; }));
        if (OKResponses.empty()) return {};
        EXPECT_EQ(OKResponses[0].first, cmd);
        return OKResponses[0].second;
    };
    EXPECT_EQ(ask(BLCMD_READ_BOOTINFO, 500).left(3), QByteArray::fromHex("010102"));
    EXPECT_FALSE(ask(BLCMD_ERASE_FLASH, 5000).isEmpty());
    EXPECT_FALSE(ask(BLCMD_PROGRAM_FLASH, 500).isEmpty());
    const QByteArray crc = ask(BLCMD_READ_CRC, 500);
    ASSERT_GE(crc.size(), 3);
    EXPECT_EQ(uint8_t(crc[1]) | (uint8_t(crc[2]) << 8), info.Crc);
    EXPECT_EQ(NoResponses.size(), 1u);

    // Starting the application: the device comes back in application mode and is bound
    // again; leaving bootloader mode identifies it with its new firmware.
    ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_JMP_TO_APP, 1, 500));
    ASSERT_TRUE(RunUntil([&] {
        return Count(Statuses, TS_Disconnected) == 2 && Sim->Mode() == TSimMode::SM_Application &&
               Link->DevConnected();
    }));
    Link->SetBootloaderMode(false);
    ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_InitDone) == 2; }));
    EXPECT_EQ(Link->ConnectedDeviceFirmware().FullTxt, QStringLiteral("1.4b (Mar 03 2024)"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace

namespace {

/// Writes of one slot's record pair cut at several points, on storage that is atomic and on
/// storage that is not: what the link reports at once, and what the slot shows when it is
/// read again.
TEST_F(SimLink, WriteCutBetweenTheRecordsOfASlotLeavesItIncomplete) {
    enum class TCut { Unplug, RefuseWrites };
    struct Case {
        const char* What;
        bool NonAtomic;
        TCut Cut;
        int AfterFrames;  // of the write; the extension record takes 35
        bool ReportedIncomplete;
        bool ReadIncomplete;
    };
    const Case cases[] = {
        {"unplugged after the extension record", false, TCut::Unplug, 40, true, true},
        {"unplugged during the extension record", false, TCut::Unplug, 10, false, false},
        {"unplugged during the extension record, frame by frame storage", true, TCut::Unplug, 10,
         false, true},
        {"writes refused after the extension record", false, TCut::RefuseWrites, 37, true, true},
        // The program record's head (with the new program's ID) is stored before the cut: the
        // IDs of the pair agree, and only the link's record of the cut write tells.
        {"unplugged during the program record, frame by frame storage", true, TCut::Unplug, 40,
         true, true},
        {"writes refused during the program record, frame by frame storage", true,
         TCut::RefuseWrites, 50, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ClearEvents();
        Make(NewSimState(5, true), true);
        std::vector<std::pair<int, bool>> interrupted;
        std::vector<QString> order;
        QObject::connect(Link.get(), &THID_VelquinController::OnWriteInterrupted,
                         [&](int slot, bool incomplete) {
                             interrupted.emplace_back(slot, incomplete);
                             order.push_back("interrupted");
                         });
        QObject::connect(Link.get(), &THID_VelquinController::OnStatusChanged,
                         [&](TVelquinStatus st) {
                             if (st == TS_Disconnected) order.push_back("disconnected");
                         });
        StartIdentified();
        ReadPrograms();
        const auto setSlot = [&](uint32_t id, uint8_t fill) {
            for (size_t i = 48; i < 3500; ++i) Link->Table_Progs[3].Bytes[i] = fill;
            for (size_t i = 48; i < 1900; ++i) Link->Table_ProgsExt[3].Bytes[i] = fill;
            Link->Table_Progs[3].SetProgramID(id);
            Link->Table_ProgsExt[3].SetProgramID(id);
        };
        // Slot 3 holds program 100; program 200 goes in and is cut.
        setSlot(100, 0x11);
        ASSERT_TRUE(Link->WriteProgramSlot(3));
        ASSERT_TRUE(RunUntil([&] { return ProgramsSent == 1; }));
        EXPECT_FALSE(Link->LastSlotWrite().SlotIncomplete());
        Sim->SetNonAtomicStorage(c.NonAtomic);
        if (c.Cut == TCut::Unplug)
            Sim->UnplugAfterFrames(c.AfterFrames);
        else
            Sim->RefuseWritesAfter(c.AfterFrames);
        setSlot(200, 0x22);
        ASSERT_TRUE(Link->WriteProgramSlot(3));
        ASSERT_TRUE(RunUntil([&] { return !interrupted.empty(); }));
        EXPECT_EQ(ProgramsSent, 1);
        EXPECT_EQ(interrupted, (std::vector<std::pair<int, bool>>{{3, c.ReportedIncomplete}}));
        EXPECT_EQ(Link->LastSlotWrite().SlotIncomplete(), c.ReportedIncomplete);
        EXPECT_FALSE(Link->WriteRunning());
        if (c.Cut == TCut::Unplug) {
            ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_Disconnected) == 1; }));
            EXPECT_EQ(order, (std::vector<QString>{"interrupted", "disconnected"}));
            EXPECT_TRUE(Errors.isEmpty());
            Sim->Plug();
            ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_InitDone) == 2; }));
        } else {
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].startsWith("Error writing to device - "));
            Errors.clear();
        }
        Sim->ClearFaults();

        // Read back, the slot shows what the device holds, and stays so, also for a link
        // started afresh on the same working folder.
        for (int read = 0; read < 2; ++read) {
            ReadPrograms();
            EXPECT_EQ(Link->ProgramIncomplete(3), c.ReadIncomplete);
            EXPECT_FALSE(Link->ProgramIncomplete(2));
        }
        EXPECT_EQ(QFileInfo::exists(Dir.File(
                      THID_VelquinController::CutSlotsFileName(Link->ConnectedDeviceID()))),
                  c.ReportedIncomplete);
        ClearEvents();
        Relink(true);
        StartIdentified();
        ReadPrograms();
        EXPECT_EQ(Link->ProgramIncomplete(3), c.ReadIncomplete);
        EXPECT_FALSE(Link->ProgramIncomplete(2));
        ProgramsSent = 1;  // the count of this case, kept across the new link

        // Written again, it is whole.
        setSlot(200, 0x22);
        ASSERT_TRUE(Link->WriteProgramSlot(3));
        ASSERT_TRUE(RunUntil([&] { return ProgramsSent == 2; }));
        ReadPrograms();
        EXPECT_FALSE(Link->ProgramIncomplete(3));
        EXPECT_EQ(Link->Table_Progs[3].ProgramID(), 200u);
        EXPECT_FALSE(QFileInfo::exists(
            Dir.File(THID_VelquinController::CutSlotsFileName(Link->ConnectedDeviceID()))));
    }
}

// A device that waits in its bootloader leaves the identification unanswered; the link asks it
// one harmless framed question and reports it as in its bootloader. An application that is
// merely slow is neither taken for one nor sent into its bootloader.
TEST_F(SimLink, DeviceWaitingInItsBootloaderIsReportedAsSuch) {
    TSimDeviceState erased = NewSimState();
    erased.ApplicationErased = true;
    Make(erased, true);
    Link->Start();
    ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_Bootloader) == 1; }));
    EXPECT_TRUE(Link->DeviceInBootloader());
    EXPECT_EQ(Sim->Mode(), TSimMode::SM_Bootloader);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Count(Statuses, TS_InitDone), 0);

    ClearEvents();
    Make(NewSimState(), true);
    Sim->SetAnswerDelay(TSimRequest::SR_SerialMemTable, 5000);
    StartIdentified();
    EXPECT_FALSE(Link->DeviceInBootloader());
    EXPECT_EQ(Sim->Mode(), TSimMode::SM_Application);
    EXPECT_EQ(Count(Statuses, TS_Bootloader), 0);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(SimLink, FirmwareUpdateCutShortIsFinishedFromTheBootloader) {
    TSimDeviceState state = NewSimState();
    state.UpdatedFirmwareEntry = SimFirmwareEntry("1.4b", "Mar 03 2024");
    Make(state, true);
    StartIdentified();
    QByteArray text = HexRecordLine(4, 0, QByteArray::fromHex("1D00"));
    for (int i = 0; i < 60; ++i)
        text += HexRecordLine(0, uint16_t(i * 16), QByteArray(16, char(i * 3)));
    text += HexRecordLine(1, 0, {});
    THexFile hex;
    TManualTimerSource blTimer(Clock), progressTimer(Clock);
    TBootloaderStateMachine machine(hex, blTimer, progressTimer);
    TControllerBootloaderLink adapter(*Link, machine, hex);
    machine.FormShow("1.4b", Dir.Write("fw.hex", text));
    ASSERT_TRUE(machine.StartEnabled());

    // Unplugged while the records are being programmed: the update fails.
    machine.DownloadFirmwareClick();
    ASSERT_TRUE(RunUntil([&] { return machine.BLState() == BL_ERASED; }));
    Sim->UnplugAfterFrames(3);
    ASSERT_TRUE(RunUntil([&] { return !machine.Running(); }));
    EXPECT_EQ(machine.Status(), Str(S::BLErrorDownloading));
    Errors.clear();  // the writes that found the device gone

    // Plugged in again the device is in its bootloader (its application is erased), and
    // the next download runs to its end.
    Sim->Plug();
    ASSERT_TRUE(RunUntil([&] { return Link->DevConnected(); }));
    EXPECT_EQ(Sim->Mode(), TSimMode::SM_Bootloader);
    machine.DownloadFirmwareClick();
    ASSERT_TRUE(RunUntil([&] { return machine.Result() == TBootloadResult::OK; }))
        << machine.Log().join('|').toStdString();
    EXPECT_EQ(machine.Log().first(), QStringLiteral("Bootloader Version 1.2"));
    machine.FormClose();
    ASSERT_TRUE(RunUntil([&] { return Count(Statuses, TS_InitDone) == 2; }));
    EXPECT_EQ(Sim->Mode(), TSimMode::SM_Application);
    EXPECT_EQ(Link->ConnectedDeviceFirmware().FullTxt, QStringLiteral("1.4b (Mar 03 2024)"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(SimLink, EraseThatOutlastsTheFirstWaitIsAnsweredWithinTheSecond) {
    // The erase command is given 5 s and sent twice: an erase of 7 s is answered while the
    // second transmission waits; one of 11 s is not answered at all.
    for (const int eraseMs : {7000, 11000}) {
        SCOPED_TRACE(eraseMs);
        ClearEvents();
        Make(NewSimState(), true);
        Sim->Plug(TSimMode::SM_Bootloader);
        Link->SetBootloaderMode(true);
        Link->Start();
        ASSERT_TRUE(Link->DevConnected());
        Sim->SetEraseTime(eraseMs);
        const long long start = Clock.Now();
        ASSERT_TRUE(Link->SendBootloaderCommand(BLCMD_ERASE_FLASH, 2, 5000));
        ASSERT_TRUE(RunUntil([&] { return !OKResponses.empty() || !NoResponses.empty(); }));
        if (eraseMs < 10000) {
            ASSERT_EQ(OKResponses.size(), 1u);
            EXPECT_EQ(OKResponses[0].first, BLCMD_ERASE_FLASH);
            EXPECT_GE(Clock.Now() - start, eraseMs);
        } else {
            EXPECT_EQ(NoResponses, std::vector<TBootloaderCmds>{BLCMD_ERASE_FLASH});
            EXPECT_TRUE(OKResponses.empty());
        }
    }
}

}  // namespace
