// TInProcessSimBackend: the HidBackend contract over the simulator.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "BootloaderProtocol.h"
#include "HID_Msg.h"
#include "InProcessSimBackend.h"
#include "SimTestSupport.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

// Checks that TInProcessSimBackend presents the simulator as a HidBackend: one enumerated device,
// answers to writes that arrive through InputReport only once events are processed, a handle that
// stops working when the device restarts, and refused writes that report an error. Each test gets
// a fresh simulator with restart delays of zero, and the backend is built over that simulator, so
// control commands sent to Sim are seen through Backend.
class InProcessBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // QSignalSpy::wait and processEvents need a QCoreApplication, so one is ensured before
        // each test.
        velquin::test::EnsureCoreApp();
        // Zero restart delays let a restart's departure and arrival follow as soon as events run,
        // keeping the one-second waits short.
        Sim.SetRestartDelays(0, 0);
    }
    // Sim is declared before Backend, so it is constructed first and exists when Backend is built
    // over it.
    TDeviceSimulator Sim{NewSimState(10, true)};
    TInProcessSimBackend Backend{Sim};
};

TEST_F(InProcessBackend, EnumeratesTheDeviceWithItsIdentity) {
    const auto devices = Backend.Enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Path, "sim:inprocess");
    EXPECT_EQ(devices[0].VendorID, 0x04D8);
    EXPECT_EQ(devices[0].ProductID, 0x003F);
    EXPECT_EQ(devices[0].ProductString, "Velquin Device");
    EXPECT_TRUE(devices[0].HasDriver);

    // The spy exists before the control command, so the DevicesChanged for the driver change is
    // caught; wait gives false if nothing comes within 1000 ms.
    QSignalSpy changed(&Backend, &HidBackend::DevicesChanged);
    Sim.HandleControl("set driver no");
    ASSERT_TRUE(changed.wait(1000));
    EXPECT_FALSE(Backend.Enumerate().at(0).HasDriver);
    // Only the enumerated path opens; an unknown path fails and leaves the backend closed.
    EXPECT_FALSE(Backend.Open("sim:elsewhere"));
    EXPECT_FALSE(Backend.IsOpen());
}

TEST_F(InProcessBackend, AnswersArriveAfterWriteHasReturned) {
    ASSERT_TRUE(Backend.Open(Backend.Enumerate().at(0).Path));
    std::vector<QByteArray> received;
    bool insideWrite = false;
    bool reentered = false;
    // insideWrite is true only while the two Write calls run, so reentered turns true if any
    // InputReport is emitted from inside Write.
    QObject::connect(&Backend, &HidBackend::InputReport, [&](const QByteArray& r) {
        reentered = reentered || insideWrite;
        received.push_back(r);
    });
    insideWrite = true;
    EXPECT_TRUE(Backend.Write(BuildMemTableRequest(TAG_PROGRAM).ToOutputReport()));
    EXPECT_TRUE(Backend.Write(BuildNextPageRequest(SUBCMD_MEMTABLE).ToOutputReport()));
    insideWrite = false;
    // Nothing may arrive before events are processed; a single processEvents call then delivers
    // both answers.
    EXPECT_TRUE(received.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_FALSE(reentered);
    EXPECT_FALSE(velquin::test::MsgOf(received[0]).IsLastFrame());
    EXPECT_TRUE(velquin::test::MsgOf(received[1]).IsLastFrame());
    EXPECT_EQ(Backend.Written().size(), 2u);
    // A 64-byte buffer lacks the leading report byte of a 65-byte output report and is refused.
    EXPECT_FALSE(Backend.Write(QByteArray(64, '\0')));  // not an output report
}

TEST_F(InProcessBackend, HandleGoesStaleWhenTheDeviceRestarts) {
    ASSERT_TRUE(Backend.Open(Backend.Enumerate().at(0).Path));
    QSignalSpy changed(&Backend, &HidBackend::DevicesChanged);
    // The bootloader information command goes unanswered in application mode and restarts the
    // device into its bootloader; the first report of the split frame is written.
    const QByteArray info =
        SplitBootloaderReports(EncodeBootloaderFrame(BootloaderCommandPayload(BLCMD_READ_BOOTINFO)))
            .front();
    EXPECT_TRUE(Backend.Write(info));
    while (changed.count() < 1) ASSERT_TRUE(changed.wait(1000));
    // Between departure and arrival the device is not enumerated and writes fail with an error
    // text.
    EXPECT_TRUE(Backend.Enumerate().empty());  // gone
    EXPECT_FALSE(Backend.Write(info));
    EXPECT_FALSE(Backend.LastErrorText().isEmpty());
    while (changed.count() < 2) ASSERT_TRUE(changed.wait(1000));
    ASSERT_EQ(Backend.Enumerate().size(), 1u);  // back, in bootloader mode
    // The device is present again, yet the handle opened before the restart stays unusable until
    // Open is called anew.
    EXPECT_FALSE(Backend.Write(info));          // the old handle stays stale
    ASSERT_TRUE(Backend.Open(Backend.Enumerate().at(0).Path));
    QSignalSpy reports(&Backend, &HidBackend::InputReport);
    EXPECT_TRUE(Backend.Write(info));
    ASSERT_TRUE(reports.wait(1000));
    const auto version = BootInfoVersion(DecodeBootloaderFrame(reports[0][0].toByteArray()));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Major, 1);
}

TEST_F(InProcessBackend, RefusedWritesReportAnError) {
    ASSERT_TRUE(Backend.Open(Backend.Enumerate().at(0).Path));
    // With the refuse-write fault set, Write fails with a nonzero error code and nothing is
    // recorded in Written.
    Sim.HandleControl("fault refuse-write");
    EXPECT_FALSE(Backend.Write(BuildMemTableRequest(TAG_PROGRAM).ToOutputReport()));
    EXPECT_NE(Backend.LastErrorCode(), 0);
    EXPECT_TRUE(Backend.Written().empty());
}

}  // namespace
