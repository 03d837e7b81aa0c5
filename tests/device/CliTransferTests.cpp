// velquin-cli send-program and flash-firmware against velquin-devsim, both as processes.
#include <gtest/gtest.h>

#include "DBData.h"
#include "Data_def.h"
#include "HID_Msg.h"
#include "HexTestData.h"
#include "MessageBox.h"
#include "ProcessSupport.h"
#include "SimState.h"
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

TEST(CliTransfer, SendProgramWritesTheSlotTheDeviceThenHolds) {
    test::TempDir dir;
    int programID = 0;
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
