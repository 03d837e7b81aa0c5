// The device link over the simulator socket: velquin-devsim runs as its own process and
// the link talks to it through TSocketSimBackend, as the program does when
// VELQUIN_DEVICE_SIM is set.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>

#include "HID_USBVelquin.h"
#include "HidapiBackend.h"
#include "MessageBox.h"
#include "SocketSimBackend.h"
#include "TempDir.h"

using namespace velquin;

namespace {

const QString kDevsim = QStringLiteral(DEVSIM_EXE);

void EnsureCoreApp() {
    static int argc = 1;
    static char arg0[] = "device_sim_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

/// velquin-devsim serving a state file on a socket; killed at the end.
class TSimProcess {
public:
    TSimProcess(const QString& socket, const QString& state) {
        FProcess.start(kDevsim, {"--socket", socket, "--state", state, "--slots", "4"});
        QElapsedTimer clock;
        clock.start();
        while (!FOut.contains("serving") && clock.elapsed() < 10000 &&
               FProcess.state() != QProcess::NotRunning) {
            FProcess.waitForReadyRead(100);
            FOut += FProcess.readAllStandardOutput();
        }
    }
    ~TSimProcess() { Kill(); }
    bool Serving() const { return FOut.contains("serving"); }
    void Kill() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.kill();
        FProcess.waitForFinished();
    }

private:
    QProcess FProcess;
    QByteArray FOut;
};

class SocketLink : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApp(); }

    test::TempDir Dir;
    QString Socket = Dir.File("sim.sock");
    TSocketSimBackend* Backend = nullptr;
    TManualTimerSource* Timer = nullptr;
    std::unique_ptr<THID_VelquinController> Link;
    TScriptedMessageBoxes Boxes;
    std::vector<TVelquinStatus> Statuses;
    QStringList Errors;
    int ProgramsReceived = 0, ProgramsSent = 0, Activity = 0;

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
        QObject::connect(Link.get(), &THID_VelquinController::OnStatusChanged,
                         [this](TVelquinStatus s) { Statuses.push_back(s); });
        QObject::connect(Link.get(), &THID_VelquinController::OnError,
                         [this](const QString& e) { Errors << e; });
        QObject::connect(Link.get(), &THID_VelquinController::OnProgramsReceived,
                         [this] { ++ProgramsReceived; });
        QObject::connect(Link.get(), &THID_VelquinController::OnProgramSent,
                         [this] { ++ProgramsSent; });
    }
    bool RunUntil(const std::function<bool()>& done, int realMs = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > realMs) return false;
            const int before = Activity;
            QCoreApplication::processEvents();
            if (done()) break;
            if (Activity != before || Timer->FireNext()) continue;
            QThread::msleep(1);
        }
        return true;
    }
    int Count(TVelquinStatus s) const {
        return int(std::count(Statuses.begin(), Statuses.end(), s));
    }
};

TEST_F(SocketLink, IdentifyWriteAndReadBackOverTheSocket) {
    TSimProcess sim(Socket, Dir.File("state.json"));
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
    TSimProcess sim(Socket, Dir.File("state.json"));
    ASSERT_TRUE(sim.Serving());
    Make();
    Link->Start();
    ASSERT_TRUE(RunUntil([&] { return Count(TS_InitDone) == 1; }));

    EXPECT_TRUE(Backend->Control("unplug").value_or("").startsWith("OK"));
    ASSERT_TRUE(RunUntil([&] { return Count(TS_Disconnected) == 1; }));
    EXPECT_FALSE(Link->DevConnected());
    EXPECT_TRUE(Backend->Control("plug").value_or("").startsWith("OK"));
    ASSERT_TRUE(RunUntil([&] { return Count(TS_InitDone) == 2; }));

    EXPECT_TRUE(Backend->Control("fault refuse-write 0").value_or("").startsWith("OK"));
    Link->GetProgramTable();
    ASSERT_TRUE(RunUntil([&] { return !Errors.isEmpty(); }));
    EXPECT_EQ(
        Errors[0],
        QStringLiteral("Error writing to device - the simulated device refused the report (5)"));
    EXPECT_EQ(Link->RequestStatus().Request, REQ_IDLE);

    // The simulator process ends: the device is gone, writes fail at once.
    sim.Kill();
    ASSERT_TRUE(RunUntil([&] { return Count(TS_Disconnected) == 2; }));
    EXPECT_TRUE(Backend->Enumerate().empty());
    EXPECT_FALSE(Backend->Write(QByteArray(65, '\0')));
}

TEST_F(SocketLink, ASimulatorStartedLaterIsFoundByReconnecting) {
    Make();
    Link->Start();
    EXPECT_FALSE(Backend->Connected());
    EXPECT_FALSE(Link->DevConnected());
    TSimProcess sim(Socket, Dir.File("state.json"));
    ASSERT_TRUE(sim.Serving());
    ASSERT_TRUE(RunUntil([&] { return Count(TS_InitDone) == 1; }));
    EXPECT_TRUE(Errors.isEmpty());
}

TEST(CreateHidBackend, SimulatorSocketWhenTheVariableIsSet) {
    EnsureCoreApp();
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
