// The device link over the simulator socket: velquin-devsim runs as its own process and
// the link talks to it through TSocketSimBackend, as the program does when
// VELQUIN_DEVICE_SIM is set.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "CoreApp.h"
#include "HID_USBVelquin.h"
#include "HidapiBackend.h"
#include "LinkEvents.h"
#include "MessageBox.h"
#include "ProcessSupport.h"
#include "SocketSimBackend.h"
#include "TempDir.h"

using namespace velquin;

namespace {

// Path of the simulator executable, taken from the DEVSIM_EXE compile definition.
const QString kDevsim = QStringLiteral(DEVSIM_EXE);

/// velquin-devsim serving a state file of four slots on a socket.
test::TDevsimProcess StartSim(const QString& socket, const QString& state) {
    // Every test here starts the simulator with four slots, which is why the program table read
    // back over the socket has four entries.
    return {kDevsim, socket, state, {"--slots", "4"}};
}

class SocketLink : public ::testing::Test, protected test::TLinkEvents {
protected:
    static void SetUpTestSuite() { test::EnsureCoreApp(); }

    test::TempDir Dir;
    // Dir is declared before Socket, so it is built first and Dir.File can name the socket inside
    // the test's own temporary folder; each test thus gets a socket path of its own.
    QString Socket = Dir.File("sim.sock");
    TSocketSimBackend* Backend = nullptr;
    TManualTimerSource* Timer = nullptr;
    std::unique_ptr<THID_VelquinController> Link;
    TScriptedMessageBoxes Boxes;
    int Activity = 0;  // reports and device changes handed over by the backend

    // The link takes ownership of the backend and the manual timer; Backend and Timer stay valid
    // only while Link lives. Every report and device change from the backend bumps Activity, which
    // RunUntil uses to notice that something arrived.
    void Make() {
        auto backend = std::make_unique<TSocketSimBackend>(Socket);
        Backend = backend.get();
        QObject::connect(Backend, &HidBackend::InputReport, [this] { ++Activity; });
        QObject::connect(Backend, &HidBackend::DevicesChanged, [this] { ++Activity; });
        auto timer = std::make_unique<TManualTimerSource>();
        Timer = timer.get();
        Link = std::make_unique<THID_VelquinController>(std::move(backend),
                                                        TLinkTiming{std::move(timer), {}});
        Link->SetContentFiles(Dir.Path(), false, &Boxes);
        RecordEvents(*Link);
    }
    // Drives the backend's traffic and the manual timer until `done` holds; false when it does not
    // within `realMs` of real time.
    bool RunUntil(const std::function<bool()>& done, int realMs = 10000) {
        return test::RunLinkUntil(done, Activity, *Timer, realMs);
    }
    int Count(TVelquinStatus s) const {
        return int(std::count(Statuses.begin(), Statuses.end(), s));
    }
};

// The simulator is started and serving before Make, so the backend finds its presence message
// while being built.
TEST_F(SocketLink, IdentifyWriteAndReadBackOverTheSocket) {
    test::TDevsimProcess sim = StartSim(Socket, Dir.File("state.json"));
    ASSERT_TRUE(sim.Serving());
    Make();
    // The first presence message has been taken already: the device is listed at once.
    ASSERT_EQ(Backend->Enumerate().size(), 1u);
    EXPECT_EQ(Backend->Enumerate()[0].Path, "sim:" + Socket);
    Link->Start();
    ASSERT_TRUE(RunUntil([&] { return Count(TS_InitDone) == 1; }));
    EXPECT_EQ(Link->ConnectedDeviceID(), QStringLiteral("VLQ-07-000001"));

    Link->GetProgramTable();
    ASSERT_TRUE(RunUntil([&] { return ProgramsReceived == 1; }));
    ASSERT_EQ(Link->Table_Progs.size(), 4u);
    TAPP_Program_Control& p = Link->Table_Progs[2];
    // The record is changed from byte 48 on and given program ID 4711; the copies taken before the
    // write are what the second read must return, with the extension record unchanged.
    for (size_t i = 48; i < p.size(); ++i) p.Bytes[i] = uint8_t(i ^ 0xA5);
    p.SetProgramID(4711);
    const TAPP_Program_Control written = p;
    const TAPP_ExtProgram_Control writtenExt = Link->Table_ProgsExt[2];
    ASSERT_TRUE(Link->WriteProgramSlot(2));
    ASSERT_TRUE(RunUntil([&] { return ProgramsSent == 1 || !Errors.isEmpty(); }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();

    Link->GetProgramTable();
    ASSERT_TRUE(RunUntil([&] { return ProgramsReceived == 2; }));
    EXPECT_EQ(Link->Table_Progs[2], written);
    EXPECT_EQ(Link->Table_ProgsExt[2], writtenExt);
}

TEST_F(SocketLink, UnplugRefusalAndTheSimulatorGoingAway) {
    test::TDevsimProcess sim = StartSim(Socket, Dir.File("state.json"));
    ASSERT_TRUE(sim.Serving());
    Make();
    Link->Start();
    ASSERT_TRUE(RunUntil([&] { return Count(TS_InitDone) == 1; }));

    // Control sends one text command to the simulator; value_or("") turns a missing answer into a
    // failed startsWith check.
    EXPECT_TRUE(Backend->Control("unplug").value_or("").startsWith("OK"));
    ASSERT_TRUE(RunUntil([&] { return Count(TS_Disconnected) == 1; }));
    EXPECT_FALSE(Link->DevConnected());
    EXPECT_TRUE(Backend->Control("plug").value_or("").startsWith("OK"));
    ASSERT_TRUE(RunUntil([&] { return Count(TS_InitDone) == 2; }));

    // With writes refused from the first one, even reading the program table fails, since the read
    // begins by writing a request report; the refusal comes back as an error message carrying the
    // simulator's status.
    EXPECT_TRUE(Backend->Control("fault refuse-write 0").value_or("").startsWith("OK"));
    Link->GetProgramTable();
    ASSERT_TRUE(RunUntil([&] { return !Errors.isEmpty(); }));
    EXPECT_EQ(
        Errors[0],
        QStringLiteral("Error writing to device - the simulated device refused the report (5)"));
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);

    // The simulator process ends: the device is gone, writes fail at once.
    sim.Kill();
    // Killing the process is seen by the link as a second disconnect, after which the backend
    // lists no device.
    ASSERT_TRUE(RunUntil([&] { return Count(TS_Disconnected) == 2; }));
    EXPECT_TRUE(Backend->Enumerate().empty());
    // A full 65-byte report is refused at once, without waiting for the gone process.
    EXPECT_FALSE(Backend->Write(QByteArray(65, '\0')));
}

// The link starts with no simulator listening; once one serves on the socket, the backend
// reconnects by itself and identification completes without errors.
TEST_F(SocketLink, ASimulatorStartedLaterIsFoundByReconnecting) {
    Make();
    Link->Start();
    EXPECT_FALSE(Backend->Connected());
    EXPECT_FALSE(Link->DevConnected());
    test::TDevsimProcess sim = StartSim(Socket, Dir.File("state.json"));
    ASSERT_TRUE(sim.Serving());
    ASSERT_TRUE(RunUntil([&] { return Count(TS_InitDone) == 1; }));
    EXPECT_TRUE(Errors.isEmpty());
}

// The variable alone selects the socket backend, even for a socket that does not exist, which then
// lists no device; with the variable removed the hidapi backend is made.
TEST(CreateHidBackend, SimulatorSocketWhenTheVariableIsSet) {
    test::EnsureCoreApp();
    test::TempDir dir;
    qputenv("VELQUIN_DEVICE_SIM", dir.File("none.sock").toLocal8Bit());
    auto sim = CreateHidBackend(nullptr);
    EXPECT_NE(dynamic_cast<TSocketSimBackend*>(sim.get()), nullptr);
    EXPECT_TRUE(sim->Enumerate().empty());
    qunsetenv("VELQUIN_DEVICE_SIM");
    auto real = CreateHidBackend(nullptr);
    EXPECT_NE(dynamic_cast<THidapiBackend*>(real.get()), nullptr);
}

}  // namespace
