// velquin-cli send-program and flash-firmware against velquin-devsim, both as processes.
#include <gtest/gtest.h>

#include "DBData.h"
#include "Data_def.h"
#include "DbFixture.h"
#include "HID_Msg.h"
#include "HexTestData.h"
#include "MessageBox.h"
#include "ProcessSupport.h"
#include "SimState.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

/// velquin-cli to its end, talking to the simulator on `simSocket`.
test::TToolRun RunCli(const QStringList& args, const QString& simSocket) {
    return test::RunTool(QStringLiteral(CLI_EXE), args, {{"VELQUIN_DEVICE_SIM", simSocket}},
                         180000);
}

/// The simulator process on a socket of the test folder.
test::TDevsimProcess StartSim(const test::TempDir& dir, int slotCount) {
    return {QStringLiteral(DEVSIM_EXE),
            dir.File("sim.sock"),
            dir.File("state.json"),
            {"--slots", QString::number(slotCount)}};
}

/// One control command to the simulator; its answer.
QString Ctl(const test::TDevsimProcess& sim, const QStringList& command) {
    const test::TToolRun r = test::RunTool(QStringLiteral(DEVSIM_EXE),
                                           QStringList{"ctl", "--socket", sim.Socket} + command);
    EXPECT_EQ(r.ExitCode, 0) << command.join(' ').toStdString() << ": " << r.Out.toStdString();
    return r.Out;
}

/// Frames the simulator has taken so far (from its status).
int FramesTaken(const test::TDevsimProcess& sim) {
    for (const QString& line : Ctl(sim, {"status"}).split('\n'))
        if (line.startsWith("frames ")) return line.section(' ', 1, 1).toInt();
    return -1;
}

/// An Intel HEX file of `records` 16-byte data records in the program flash.
QByteArray MakeHex(int records) {
    QByteArray hex = test::HexLinear(0x1D00) + "\r\n";
    for (int i = 0; i < records; ++i) {
        QByteArray data;
        for (int b = 0; b < 16; ++b) data.append(char((i * 31 + b * 7) & 0xFF));
        hex += test::HexData(uint16_t(i * 16), data) + "\r\n";
    }
    return hex + test::HexLine(1, 0, {}) + "\r\n";
}

}  // namespace

/// The practice folder's database on either engine.
class CliSendProgram : public ::testing::TestWithParam<TDbEngine> {};
VELQUIN_ON_BOTH_ENGINES(CliSendProgram);

TEST_P(CliSendProgram, WritesTheSlotTheDeviceThenHolds) {
    const test::TScopedWorkingDir workingDir;
    test::TempDir dir;
    int programID = 0;
    if (GetParam() == TDbEngine::PostgreSQL) {
        ASSERT_FALSE(test::ServerPracticeIn(dir.Path()).isEmpty());
    }
    {
        const TFolders folders = TFolders::Resolve(dir.Path());
        TScriptedMessageBoxes boxes;
        TDataDef dataDef;
        TDBDataModule db(folders, boxes, dataDef);
        ASSERT_TRUE(db.DataModuleCreate());
        const int client = db.InsertClient("Doe", "Jane", "");
        programID = db.CreateNewTherapy("Calm", 3, "", false, 0, "", -1, false, false,
                                        QDateTime::currentDateTime(), false, 0);
        db.UpdateTherapyClientID(programID, client);
        db.InsertTherapyDays(programID, 0, 3, true);
    }
    const test::TDevsimProcess sim = StartSim(dir, 4);
    ASSERT_TRUE(sim.Serving());
    const test::TToolRun sent = RunCli(
        {"send-program", "--program-dir", dir.Path(), QString::number(programID), "2"}, sim.Socket);
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err.toStdString();
    EXPECT_TRUE(sent.Out.contains("to slot 2: 3 days")) << sent.Out.toStdString();

    const test::TToolRun programs =
        RunCli({"device-programs", "--program-dir", dir.Path()}, sim.Socket);
    EXPECT_TRUE(programs.Out.contains("P 2: Doe Jane - Calm")) << programs.Out.toStdString();

    // A slot that does not exist and a program that does not exist fail clearly.
    EXPECT_EQ(RunCli({"send-program", "--program-dir", dir.Path(), QString::number(programID), "9"},
                     sim.Socket)
                  .ExitCode,
              1);
    const test::TToolRun missing =
        RunCli({"send-program", "--program-dir", dir.Path(), "12345", "1"}, sim.Socket);
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains("no program with ID 12345"));
}

TEST(CliTransfer, FlashFirmwareRunsTheWholeBootloaderSequence) {
    const test::TScopedWorkingDir workingDir;
    test::TempDir dir;
    const QString hex = dir.Write("fw.hex", MakeHex(600));
    const test::TDevsimProcess sim = StartSim(dir, 2);
    ASSERT_TRUE(sim.Serving());
    const test::TToolRun flash = RunCli({"flash-firmware", hex}, sim.Socket);
    ASSERT_EQ(flash.ExitCode, 0) << flash.Out.toStdString() << flash.Err.toStdString();
    // Each state in order; the device's CRC matched ours, or the sequence stops before
    // BL_VERIFIED.
    qsizetype at = 0;
    for (const char* state : {"BL_CONNECTED1", "BL_REOPENED", "BL_CONNECTED2", "BL_ERASED",
                              "BL_PROGRAMMED", "BL_VERIFIED", "BL_JUMPEDTOAPP"}) {
        at = flash.Out.indexOf(QStringLiteral("state: ") + state, at);
        EXPECT_GE(at, 0) << state;
    }
    // The device is back in its application afterwards.
    const test::TToolRun info = RunCli({"device-info"}, sim.Socket);
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();

    const QString broken = dir.Write("broken.hex", ":10000000GARBAGE\r\n");
    const test::TToolRun bad = RunCli({"flash-firmware", broken}, sim.Socket);
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_FALSE(bad.Err.isEmpty());
}

TEST(CliTransfer, SendProgramCutByAnUnplugStopsAtOnceAndTheSlotShowsIncomplete) {
    const test::TScopedWorkingDir workingDir;
    test::TempDir dir;
    int calm = 0, rest = 0;
    {
        const TFolders folders = TFolders::Resolve(dir.Path());
        TScriptedMessageBoxes boxes;
        TDataDef dataDef;
        TDBDataModule db(folders, boxes, dataDef);
        ASSERT_TRUE(db.DataModuleCreate());
        const int client = db.InsertClient("Doe", "Jane", "");
        for (int* id : {&calm, &rest}) {
            *id = db.CreateNewTherapy(id == &calm ? "Calm" : "Rest", 2, "", false, 0, "", -1, false,
                                      false, QDateTime::currentDateTime(), false, 0);
            db.UpdateTherapyClientID(*id, client);
            db.InsertTherapyDays(*id, 0, 2, true);
        }
    }
    const test::TDevsimProcess sim = StartSim(dir, 4);
    ASSERT_TRUE(sim.Serving());
    const auto send = [&](int program, const QString& slot) {
        return RunCli({"send-program", "--program-dir", dir.Path(), QString::number(program), slot},
                      sim.Socket);
    };

    // Slot 0 is the device's own: refused before the device is asked anything.
    const int framesBefore = FramesTaken(sim);
    const test::TToolRun zero = send(calm, "0");
    EXPECT_EQ(zero.ExitCode, 1);
    EXPECT_TRUE(zero.Err.contains(Str(S::DevSlotZeroRefused))) << zero.Err.toStdString();
    EXPECT_EQ(FramesTaken(sim), framesBefore);

    // Slot 2 holds "Calm", written under slow acknowledgements.
    Ctl(sim, {"fault", "delay", "extension-write", "5"});
    Ctl(sim, {"fault", "delay", "program-write", "5"});
    const test::TToolRun first = send(calm, "2");
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    // That run took the reads of the device and the slot's 35 + 68 record frames.
    const int sendFrames = FramesTaken(sim) - framesBefore;

    // "Rest" is cut by an unplug after its extension record and 3 frames of its program record.
    Ctl(sim, {"fault", "unplug-after", QString::number(sendFrames - 68 + 3)});
    const test::TToolRun cut = send(rest, "2");
    EXPECT_EQ(cut.ExitCode, 1);
    EXPECT_TRUE(cut.Err.contains(StrF(S::DevWriteDisconnected, {2LL})) &&
                cut.Err.contains(StrF(S::DevSlotIncomplete, {2LL})))
        << cut.Err.toStdString();

    Ctl(sim, {"plug"});
    const test::TToolRun programs =
        RunCli({"device-programs", "--program-dir", dir.Path()}, sim.Socket);
    EXPECT_EQ(programs.ExitCode, 0) << programs.Err.toStdString();
    EXPECT_TRUE(programs.Out.contains(QStringLiteral("P 2: ") + Str(S::DevSlotIncompleteName)))
        << programs.Out.toStdString();
}

TEST(CliTransfer, FlashFirmwareAfterAnUpdateCutShortFinishesFromTheBootloader) {
    const test::TScopedWorkingDir workingDir;
    test::TempDir dir;
    const QString hex = dir.Write("fw.hex", MakeHex(100));
    const test::TDevsimProcess sim = StartSim(dir, 2);
    ASSERT_TRUE(sim.Serving());
    Ctl(sim, {"set", "update-firmware", "1.4b", "Mar", "03", "2024"});
    Ctl(sim, {"set", "restart-delays", "50", "100"});
    // The device is in its bootloader already; the update is cut by an unplug while the
    // records are programmed (information, erase, then programming commands).
    Ctl(sim, {"plug", "bootloader"});
    Ctl(sim, {"fault", "unplug-after", "8"});
    const test::TToolRun cut = RunCli({"flash-firmware", hex, "--timeout", "60"}, sim.Socket);
    EXPECT_EQ(cut.ExitCode, 1) << cut.Out.toStdString();
    EXPECT_TRUE(cut.Out.contains("state: BL_ERASED")) << cut.Out.toStdString();
    EXPECT_TRUE(cut.Err.contains("Error downloading program!")) << cut.Err.toStdString();

    // Plugged in again, the device with its erased application stays in its bootloader; the
    // update runs to its end and the device then reports the new firmware.
    Ctl(sim, {"plug"});
    EXPECT_TRUE(Ctl(sim, {"status"}).contains("mode bootloader"));
    const test::TToolRun flash = RunCli({"flash-firmware", hex, "--timeout", "60"}, sim.Socket);
    ASSERT_EQ(flash.ExitCode, 0) << flash.Out.toStdString() << flash.Err.toStdString();
    qsizetype at = 0;
    for (const char* state :
         {"BL_CONNECTED2", "BL_ERASED", "BL_PROGRAMMED", "BL_VERIFIED", "BL_JUMPEDTOAPP"}) {
        at = flash.Out.indexOf(QStringLiteral("state: ") + state, at);
        EXPECT_GE(at, 0) << state;
    }
    const test::TToolRun info = RunCli({"device-info"}, sim.Socket);
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains("Firmware: 1.4b (Mar 03 2024)")) << info.Out.toStdString();
}
