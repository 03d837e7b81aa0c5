// Writing programs into the simulated device and reading them back byte for byte.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "DBData.h"
#include "Data_def.h"
#include "DeviceSimulator.h"
#include "HID_USBVelquin.h"
#include "InProcessSimBackend.h"
#include "MessageBox.h"
#include "ProgramTransfer.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::devsim;
using velquin::test::TempDir;

namespace {

// Drives program transfers end to end against the in-process device simulator. SimTransfer builds
// a database, a simulated device with a chosen slot count and optional extension table, and a
// controller link whose timer only moves when the test advances it. Its constructor waits for
// identification and the first program table. Each test then calls DownloadProgram or DeleteAll,
// runs virtual time until the link reports a sent program, and compares the simulator's stored
// bytes with the link's own tables. Argc and Argv must outlive the QCoreApplication that each test
// fixture builds.
int Argc = 1;
char Arg0[] = "transfer_sim_tests";
char* Argv[] = {Arg0, nullptr};

/// A database, the simulated device and the link between them on virtual time.
class SimTransfer {
public:
    // Members are initialised in declaration order, so Sim exists before the backend is built on
    // it, and Db, DataDef, Link and Boxes all exist before Transfer takes them. Reordering the
    // fields would hand unconstructed objects to these constructors.
    explicit SimTransfer(bool extension, int slotCount = 4)
        : Sim(NewSimState(slotCount, extension)),
          Timer(new TManualTimerSource),
          Link(std::make_unique<TInProcessSimBackend>(Sim), MakeTiming(Timer)),
          Transfer(Db, DataDef, Link, Boxes) {
        EXPECT_TRUE(Db.DataModuleCreate());
        // RunUntil predicates poll these signal counters. They only ever grow, so tests compare
        // them against a value saved before each step.
        QObject::connect(&Link, &THID_VelquinController::OnProgramsReceived,
                         [this] { ++ProgramsReceived; });
        QObject::connect(&Link, &THID_VelquinController::OnProgramSent, [this] { ++Sent; });
        QObject::connect(&Link, &THID_VelquinController::OnError,
                         [this](const QString& e) { Errors << e; });
        QObject::connect(&Link, &THID_VelquinController::OnStatusChanged,
                         [this](TVelquinStatus s) { Status = s; });
        Link.SetContentFiles(Dir.Path(), false, &Boxes);
        Link.Start();
        // Identification first; the program table is read once it is done.
        EXPECT_TRUE(RunUntil([this] { return Status == TS_InitDone && !Link.RequestPending(); }));
        Link.GetProgramTable();
        EXPECT_TRUE(RunUntil([this] { return ProgramsReceived > 0; }))
            << Errors.join('|').toStdString() << " frames=" << Sim.Counters().FramesReceived
            << " answers=" << Sim.Counters().AnswersSent << " ignored=" << Sim.Counters().Ignored;
    }

    /// Runs queued answers and virtual time until `done` holds; false after 60 virtual s.
    template <typename F>
    bool RunUntil(F done) {
        // 6000 steps of 10 ms give the 60 virtual seconds. Each step first delivers queued
        // answers, then moves the timer so that timeouts can fire.
        for (int i = 0; i < 6000 && !done(); ++i) {
            QCoreApplication::processEvents();
            Timer->Advance(10);
        }
        // This last pass lets answers queued by the final Advance count before done is checked.
        QCoreApplication::processEvents();
        return done();
    }

    // Builds a stored program of `days` days with a fixed start time. Session 1 of each day gets
    // source GR_<day>.WAV and session 2 a delay of day mod 12, so day 20 gets delay 8. The last
    // extension day can therefore be told apart from the first.
    int Program(int days, const QString& name) {
        const int id = Db.CreateNewTherapy(name, days, "", true, 0, "", -1, false, false,
                                           QDateTime(QDate(2026, 12, 1), QTime(8, 0)), false, 0);
        Db.InsertTherapyDays(id, 0, days, true);
        for (int d = 1; d <= days; ++d) {
            Db.SetSessionSource(Db.GetSessionID(id, d, 1), QStringLiteral("GR_%1.WAV").arg(d));
            Db.SetSessionDelay(Db.GetSessionID(id, d, 2), d % 12);
        }
        return id;
    }

    TempDir Dir;
    TFolders Folders{Dir.Path(), Dir.Path()};
    TScriptedMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    TDeviceSimulator Sim;
    TManualTimerSource* Timer;
    THID_VelquinController Link;
    TProgramTransfer Transfer;
    int ProgramsReceived = 0;
    int Sent = 0;
    TVelquinStatus Status = TS_None;
    QStringList Errors;

private:
    // The returned timing owns the timer through reset, while SimTransfer keeps the same raw
    // pointer to advance it. The fixed clock keeps every composed program date the same from run
    // to run.
    static TLinkTiming MakeTiming(TManualTimerSource* timer) {
        TLinkTiming t;
        t.Timer.reset(timer);
        t.Clock = [] { return QDateTime(QDate(2026, 12, 12), QTime(12, 0)); };
        return t;
    }
};

}  // namespace

// A fresh application object is built for each test, before SimTransfer is built in the test body,
// because processEvents and the link's queued signals need it.
class TransferSim : public ::testing::Test {
protected:
    QCoreApplication App{Argc, Argv};
};

TEST_F(TransferSim, TwentyDayProgramWithExtensionIsStoredByteForByte) {
    SimTransfer t(true);
    ASSERT_TRUE(t.Link.HasExtensionTable());
    const int id = t.Program(20, "Twenty days");
    // The program goes to slot 2 from the SR list with an empty owner, so the owner field gets
    // that list's default text.
    ASSERT_TRUE(t.Transfer.DownloadProgram(TTransferSource::SRList, id, "Twenty days", "", false, 2,
                                           TTransferChoices{}));
    ASSERT_TRUE(t.RunUntil([&] { return t.Sent > 0; })) << t.Errors.join('|').toStdString();
    EXPECT_TRUE(t.Errors.isEmpty());
    EXPECT_EQ(t.Transfer.DeviceProgramSent(), TProgramTransfer::TSentResult::TransferDone);

    // What the device keeps is exactly what the link composed.
    const QByteArray stored = t.Sim.State().Programs[2];
    const auto& rec = t.Link.Table_Progs[2];
    // The device may keep fewer bytes than the 3776-byte main record, so the composed record is
    // compared only up to the stored length. The extension is compared in full at 1904 bytes.
    EXPECT_EQ(stored.left(3776), rec.Slice(0, 3776).left(stored.size()));
    EXPECT_EQ(t.Sim.State().Extensions[2], t.Link.Table_ProgsExt[2].Slice(0, 1904));
    EXPECT_EQ(rec.ProgramID(), uint32_t(id));
    EXPECT_EQ(rec.Session(1, 1).SourceName(), "GR_1.WAV");
    EXPECT_EQ(t.Link.Table_ProgsExt[2].Session(20, 1).SourceName(), "GR_20.WAV");
    EXPECT_EQ(rec.ProgNameText(), "Twenty days");
    EXPECT_EQ(rec.OwnerText(), "SR PROGRAM");
    // None of the sources is on the simulated device: one warning box.
    ASSERT_EQ(t.Boxes.Shown.size(), 1u);
    EXPECT_TRUE(t.Boxes.Shown[0].Text.startsWith(
        "Warning: These sources defined in program \"Twenty days\" were not found on the device!"));

    // Read back from the device: the same records.
    const auto before = t.Link.Table_Progs[2];
    // Reading the table again replaces Table_Progs with what the device returns. Equality with the
    // saved copy shows that the round trip kept every byte and all 20 days.
    t.Link.GetProgramTable();
    ASSERT_TRUE(t.RunUntil([&] { return t.ProgramsReceived > 1; }));
    EXPECT_TRUE(t.Link.Table_Progs[2] == before);
    EXPECT_EQ(t.Link.GetProgramDayCount(2), 20);
}

// Without an extension table only the main record is written, so a 20-day program reads back with
// 15 days.
TEST_F(TransferSim, WithoutExtensionOnlyFifteenDaysAreWritten) {
    SimTransfer t(false);
    ASSERT_FALSE(t.Link.HasExtensionTable());
    const int id = t.Program(20, "No extension");
    ASSERT_TRUE(t.Transfer.DownloadProgram(TTransferSource::ClientList, id, "No extension",
                                           "Doe Jane", false, 0, TTransferChoices{}));
    ASSERT_TRUE(t.RunUntil([&] { return t.Sent > 0; }));
    EXPECT_EQ(t.Link.Table_Progs[0].OwnerText(), "Doe Jane");
    t.Link.GetProgramTable();
    ASSERT_TRUE(t.RunUntil([&] { return t.ProgramsReceived > 1; }));
    EXPECT_EQ(t.Link.GetProgramDayCount(0), 15);
}

TEST_F(TransferSim, DeleteAllWritesSlotAfterSlot) {
    SimTransfer t(true, 3);
    const int id = t.Program(2, "P");
    // Fills all three slots first so the delete chain has real programs to clear.
    // DeviceProgramSent after each write ends that transfer before the next one starts.
    for (int slot = 0; slot < 3; ++slot) {
        const int sent = t.Sent;
        ASSERT_TRUE(t.Transfer.DownloadProgram(TTransferSource::SRList, id, "P", "", false, slot,
                                               TTransferChoices{}));
        ASSERT_TRUE(t.RunUntil([&] { return t.Sent > sent; }));
        t.Transfer.DeviceProgramSent();
    }
    t.Boxes.Clear();
    ASSERT_TRUE(t.Transfer.DeleteAll({0, 1, 2}));
    // A second transfer while the chain runs is refused.
    EXPECT_FALSE(t.Transfer.DownloadProgram(TTransferSource::SRList, id, "P", "", false, 0,
                                            TTransferChoices{}));
    EXPECT_EQ(t.Boxes.Shown.back().Text,
              "A transfer to the device is still running. Please wait until it has finished.");
    int results = 0;
    TProgramTransfer::TSentResult last{};
    // DeviceProgramSent is called once per slot as each write completes; only the result of the
    // third call is checked, and it must be ChainDone.
    while (results < 3) {
        const int sent = t.Sent;
        ASSERT_TRUE(t.RunUntil([&] { return t.Sent > sent; }));
        last = t.Transfer.DeviceProgramSent();
        ++results;
    }
    EXPECT_EQ(last, TProgramTransfer::TSentResult::ChainDone);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(t.Link.Table_Progs[slot].IsEmptySlot());
        // The simulator's copy of each emptied slot carries 0xFF in bytes 4 to 7.
        EXPECT_EQ(t.Sim.State().Programs[slot].mid(4, 4), QByteArray(4, '\xFF'));
    }
}

TEST_F(TransferSim, UnplugDuringWriteEndsItAndKeepsTheDatabase) {
    SimTransfer t(true);
    const int id = t.Program(20, "Cut");
    const auto sessionsBefore = t.Db.ProgramSessions(id).size();
    // The simulator disconnects after five frames, partway through writing a 20-day program.
    t.Sim.UnplugAfterFrames(5);
    t.Transfer.DownloadProgram(TTransferSource::SRList, id, "Cut", "", false, 1,
                               TTransferChoices{});
    EXPECT_TRUE(t.RunUntil([&] { return !t.Link.DevConnected() || !t.Errors.isEmpty(); }));
    // Abort clears Busy. No sent signal arrived, and the stored program keeps its sessions and its
    // name.
    t.Transfer.Abort();
    EXPECT_FALSE(t.Transfer.Busy());
    EXPECT_EQ(t.Sent, 0);
    EXPECT_EQ(t.Db.ProgramSessions(id).size(), sessionsBefore);
    EXPECT_EQ(t.Db.GetTherapy(id)->Name, "Cut");
}
