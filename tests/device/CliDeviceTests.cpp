// velquin-cli device-info and device-programs against velquin-devsim: both run as
// processes, the command line finds the simulator through VELQUIN_DEVICE_SIM.

#include <gtest/gtest.h>

#include <QFile>

#include "Ansi.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "HID_Msg.h"
#include "MessageBox.h"
#include "ProcessSupport.h"
#include "SimState.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

// Runs the CLI as a process to its end with VELQUIN_DEVICE_SIM set, so it finds the simulator on
// that socket.
test::TToolRun RunCli(const QStringList& args, const QString& simSocket) {
    return test::RunTool(QStringLiteral(CLI_EXE), args, {{"VELQUIN_DEVICE_SIM", simSocket}});
}

// Builds a program slot record: size, version and ID are set, then owner, name and client short
// name go in converted to ANSI at their fixed offsets.
QByteArray Record(uint32_t id, uint16_t size, uint8_t version, const char* owner, const char* name,
                  const char* clientShort) {
    TAPP_Program_Control r;
    r.SetwSize(size);
    r.SetbVers(version);
    r.SetProgramID(id);
    const auto put = [&](size_t off, const char* text) {
        const QByteArray b = ToAnsi(QString::fromUtf8(text));
        r.SetBytes(off, reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
    };
    put(TAPP_Program_Control::OFS_OWNER, owner);
    put(TAPP_Program_Control::OFS_PROGNAME, name);
    put(TAPP_Program_Control::OFS_CLIENTSHORT, clientShort);
    // Records of 3760 bytes are cut there. Callers then add 16 zero bytes, so every slot holds
    // 3776 bytes, the size given to NewSimState.
    return r.Slice(0, size == 3760 ? 3760 : 3776);
}

TEST(CliDevice, DeviceInfoAndProgramsAsTheProgramShowsThem) {
    const test::TScopedWorkingDir workingDir;
    test::TempDir dir;
    int knownID = 0;
    {
        const TFolders folders = TFolders::Resolve(dir.Path());
        TScriptedMessageBoxes boxes;
        TDataDef dataDef;
        TDBDataModule db(folders, boxes, dataDef);
        ASSERT_TRUE(db.DataModuleCreate());
        // The enclosing block ends the database module before the simulator and CLI run; only the
        // new therapy's ID is kept.
        knownID =
            db.CreateNewTherapy("Morning calm", 2, "", true, 0, "", -1, true, true, {}, false, 0);
    }
    // Slots: 1 empty, 2 unknown program, 3 a stored one, 4 owner and name kept in the
    // record (version 17), 5 client short name before the stored name (older version).
    TSimDeviceState state = NewSimState(6, true, 3776);
    // Slot 2 carries an ID with no stored program, so the listing shows "--".
    state.Programs[2] = Record(999, 3760, 17, "", "", "") + QByteArray(16, '\0');
    // At 3760 bytes, slot 3 is listed by the stored program's name, and its own owner and name "x"
    // and "y" are not shown.
    state.Programs[3] = Record(uint32_t(knownID), 3760, 17, "x", "y", "") + QByteArray(16, '\0');
    state.Programs[4] = Record(uint32_t(knownID), 3776, 17, "Doe, John", "Evening", "");
    // At version 16, the client short name is joined to the stored name with a hyphen, while slot
    // 4 joins owner and name with " - ".
    state.Programs[5] = Record(uint32_t(knownID), 3776, 16, "", "", "JD01");
    QString error;
    ASSERT_TRUE(SaveSimState(dir.File("state.json"), state, &error)) << error.toStdString();

    const QString socket = dir.File("sim.sock");
    test::TDevsimProcess sim(QStringLiteral(DEVSIM_EXE), socket, dir.File("state.json"));
    // On failure, prints what the simulator wrote while starting.
    ASSERT_TRUE(sim.Serving()) << sim.StartOutput().constData();

    const test::TToolRun info = RunCli({"device-info"}, socket);
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_EQ(info.Out,
              "Device: Velquin Device ID=VLQ-07-000001\nID: VLQ-07-000001\nHardware version: 7\n"
              "Firmware: 1.3a (Jan 01 2017)\nSlots: 6\nExtension table: yes\n");

    const test::TToolRun programs =
        RunCli({"device-programs", "--program-dir", dir.Path()}, socket);
    EXPECT_EQ(programs.ExitCode, 0) << programs.Err.toStdString();
    EXPECT_EQ(programs.Out,
              "P 1: Empty\nP 2: --\nP 3: Morning calm\nP 4: Doe, John - Evening\n"
              "P 5: JD01-Morning calm\n");

    // With the simulator gone, device-info gives up after --timeout 5 and exits 1; a timeout that
    // is not a number also exits 1.
    sim.Kill();
    const test::TToolRun none = RunCli({"device-info", "--timeout", "5"}, socket);
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_TRUE(none.Err.contains("no Velquin device found")) << none.Err.toStdString();
    EXPECT_EQ(RunCli({"device-info", "--timeout", "soon"}, socket).ExitCode, 1);
}

TEST(CliDevice, DeviceInItsBootloaderIsNamedSo) {
    const test::TScopedWorkingDir workingDir;
    test::TempDir dir;
    TSimDeviceState state = NewSimState();
    // An erased application keeps the simulated device in its bootloader, and device-info then
    // exits 1 with a message pointing to flash-firmware.
    state.ApplicationErased = true;
    QString error;
    ASSERT_TRUE(SaveSimState(dir.File("state.json"), state, &error)) << error.toStdString();
    const QString socket = dir.File("sim.sock");
    test::TDevsimProcess sim(QStringLiteral(DEVSIM_EXE), socket, dir.File("state.json"));
    ASSERT_TRUE(sim.Serving()) << sim.StartOutput().constData();
    const test::TToolRun info = RunCli({"device-info", "--timeout", "20"}, socket);
    EXPECT_EQ(info.ExitCode, 1);
    EXPECT_EQ(info.Err,
              "velquin-cli: the device is in its bootloader: a firmware update (velquin-cli "
              "flash-firmware FILE) finishes it\n");
}

}  // namespace
