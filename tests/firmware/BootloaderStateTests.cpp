/*
 * Runs the firmware download window's state machine against a fake link and device on virtual
 * time, so retries, device restarts and reconnect waits take no real time. The Download fixture
 * routes the sender's answer, no-answer and progress callbacks into TBootloaderStateMachine, which
 * drives the link through one timer for bootloader steps and a second for progress, and reports to
 * a TRecordingView. Tests follow a full download, the waits around the device restart, a device
 * already in its bootloader, each failure point, a missing link, unusable firmware files and
 * auto-start.
 */
#include <gtest/gtest.h>

#include "BootloaderState.h"
#include "FakeBootloaderLink.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// Records every status text, the highest determinate progress position and how many times the
// window was asked to close.
class TRecordingView final : public IBootloadView {
public:
    void StatusChanged(const QString& text) override { Statuses.append(text); }
    void ProgressChanged(int position, bool marquee) override {
        // Marquee positions carry no amount of progress, so only determinate ones raise
        // MaxProgress.
        if (!marquee) MaxProgress = std::max(MaxProgress, position);
    }
    void CloseRequested() override { ++Closes; }
    QStringList Statuses;
    int MaxProgress = 0;
    int Closes = 0;
};

// The download window's machine on a fake link and device, all on virtual time.
class Download : public ::testing::Test {
protected:
    // The sender's OnError is left unset here; the firmware file has 21 data records, which the
    // device receives in groups of 11, 11 and 1.
    Download() {
        Link.Sender.OnBLNoResponse = [this](TBootloaderCmds cmd) { Machine.OnBLNoResponse(cmd); };
        Link.Sender.OnBLOKResponse = [this](TBootloaderCmds cmd, const QByteArray& data) {
            Machine.OnBLOKResponse(cmd, data);
        };
        Link.Sender.OnProgress = [this](int percent) { Machine.OnProgress(percent); };
        Machine.SetLink(&Link);
        Machine.SetView(&View);
        FirmwarePath = Dir.Write("firmware.hex", HexFileText(FirmwareLines(21)));
    }

    // Runs virtual time until the machine rests (or a minute has passed).
    void RunToRest() {
        // One minute of virtual time is the cap, in case the machine never rests.
        const long long limit = Clock.Now() + 60000;
        // FireNext returns false once no timer is left to fire, which also ends the loop.
        while (Clock.Now() < limit && Clock.FireNext()) {
            // Rest means the machine has stopped and its step timer is off.
            if (!Machine.Running() && !BlTimer.Enabled()) break;
        }
        Clock.Advance(100);  // let a straggler show itself
    }

    TempDir Dir;
    TVirtualClock Clock;
    THexFile Hex;
    TFakeBootloaderDevice Device;
    TFakeBootloaderLink Link{Hex, Clock, Device};
    TManualTimerSource BlTimer{Clock};
    TManualTimerSource ProgressTimer{Clock};
    // Members are built in declaration order, so Hex and both timers must come before the machine
    // that holds them, as Hex, Clock and Device must come before Link.
    TBootloaderStateMachine Machine{Hex, BlTimer, ProgressTimer};
    TRecordingView View;
    QString FirmwarePath;
};

}  // namespace

TEST_F(Download, HappyPathProgramsVerifiesAndStartsTheApplication) {
    // Showing the window switches the link into bootloader mode once.
    Machine.FormShow("V 3.1.0", FirmwarePath);
    EXPECT_TRUE(Machine.StartEnabled());
    EXPECT_EQ(Machine.VersionText(), "V 3.1.0");
    EXPECT_EQ(Link.ModeChanges, QList<bool>({true}));

    Machine.DownloadFirmwareClick();
    EXPECT_EQ(Machine.BLState(), BL_NOTCONNECTED);
    EXPECT_FALSE(Machine.CloseBox());
    EXPECT_EQ(Machine.Status(), "Connecting...");
    RunToRest();

    EXPECT_EQ(Machine.Result(), TBootloadResult::OK);
    EXPECT_EQ(View.Closes, 1);
    EXPECT_EQ(Machine.BLState(), BL_NONE);
    // Each step appends its lines to the log: version, erase, program, verify.
    EXPECT_EQ(Machine.Log(), QStringList({"Bootloader Version 2.7", "Erasing...", "Flash erased.",
                                          "Programming...", "Flash programmed.", "Verifying...",
                                          "Device programmed successful."}));
    EXPECT_EQ(View.Statuses,
              QStringList({"", "Connecting...", "Connecting...", "Connecting...", "Erasing...",
                           "Downloading...", "Verifying...", "Download successful"}));
    EXPECT_EQ(View.MaxProgress, 100);
    // The device restarts from its application into the bootloader, so the link is reopened
    // exactly once.
    EXPECT_EQ(Link.Reopens, 1);
    EXPECT_TRUE(Device.Jumped);
    EXPECT_EQ(Device.RecordsPerProgramCommand, QList<int>({11, 11, 1}));
    THexImageInfo info;
    ASSERT_TRUE(Hex.GetHexImageInfo(info));
    EXPECT_TRUE(std::equal(Device.Flash.begin(), Device.Flash.begin() + info.Length,
                           Hex.HexImage().begin()));

    // Commands in order: the unanswered request in application mode, then the bootloader's.
    QList<int> order;
    // Resends of the same command collapse into one entry, leaving only the order of distinct
    // commands.
    for (const QByteArray& c : Device.Commands)
        if (order.isEmpty() || order.last() != uint8_t(c.at(0))) order.append(uint8_t(c.at(0)));
    EXPECT_EQ(order, QList<int>({1, 2, 3, 4, 5}));

    Machine.FormClose();
    EXPECT_EQ(Machine.Result(), TBootloadResult::OK);
    // Closing the window switches the link back out of bootloader mode.
    EXPECT_EQ(Link.ModeChanges, QList<bool>({true, false}));
}

TEST_F(Download, StepsWaitForTheDeviceToComeBack) {
    Machine.FormShow("V", FirmwarePath);
    Machine.DownloadFirmwareClick();
    // The information request goes out twice, 200 ms apart, unanswered: the device is
    // restarting. Five seconds later the link reconnects, one second after that asks again.
    Clock.Advance(500);
    EXPECT_EQ(Machine.BLState(), BL_CONNECTED1);
    EXPECT_EQ(Link.Reopens, 0);
    Clock.Advance(5000);
    EXPECT_EQ(Link.Reopens, 1);
    EXPECT_EQ(Machine.BLState(), BL_REOPENED);
    const int writes = Link.Writes.size();
    Clock.Advance(900);
    // No request goes out within 900 ms of the reopen, because the machine waits a full second
    // before asking again.
    EXPECT_EQ(Link.Writes.size(), writes);
    Clock.Advance(200);
    EXPECT_EQ(Machine.BLState(), BL_CONNECTED2);
    // Starting again while the download runs changes nothing.
    Machine.DownloadFirmwareClick();
    EXPECT_EQ(Machine.BLState(), BL_CONNECTED2);
    EXPECT_FALSE(Machine.CloseBox());
}

TEST_F(Download, DeviceAlreadyInItsBootloaderIsFlashedToTheEnd) {
    // After an update that was cut short the device comes back in its bootloader: it
    // answers the very first information request, and there is no restart to wait for.
    Device.Mode = TFakeBootloaderDevice::TMode::Bootloader;
    // The flash starts erased over the whole image size.
    Device.Flash.assign(kHexImageSize, 0xFF);
    Machine.FormShow("V", FirmwarePath);
    Machine.DownloadFirmwareClick();
    Clock.Advance(100);
    EXPECT_EQ(Machine.BLState(), BL_CONNECTED2);
    RunToRest();

    EXPECT_EQ(Machine.Result(), TBootloadResult::OK);
    EXPECT_EQ(View.Closes, 1);
    EXPECT_TRUE(Device.Jumped);
    // No reopen: the first information request was answered in bootloader mode.
    EXPECT_EQ(Link.Reopens, 0);
    EXPECT_EQ(Machine.Log(), QStringList({"Bootloader Version 2.7", "Erasing...", "Flash erased.",
                                          "Programming...", "Flash programmed.", "Verifying...",
                                          "Device programmed successful."}));
    THexImageInfo info;
    ASSERT_TRUE(Hex.GetHexImageInfo(info));
    EXPECT_TRUE(std::equal(Device.Flash.begin(), Device.Flash.begin() + info.Length,
                           Hex.HexImage().begin()));
}

TEST_F(Download, FailuresEndWithTheWindowOpenAndReady) {
    struct Case {
        const char* Name;
        std::function<void(TFakeBootloaderDevice&)> Fault;
        const char* Status;
        QStringList LogHas;
        int EraseCommands;  // how far it got
    } cases[] = {
        {"device CRC differs",
         [](TFakeBootloaderDevice& d) { d.FlipOneByte = true; },
         "Error downloading program!",
         {"Flash programmed.", "Verify Error!"},
         1},
        {"erase unanswered",
         [](TFakeBootloaderDevice& d) { d.NeverAnswer = {BLCMD_ERASE_FLASH}; },
         "Error downloading program!",
         {"Erasing..."},
         2},
        {"programming unanswered",
         [](TFakeBootloaderDevice& d) { d.NeverAnswer = {BLCMD_PROGRAM_FLASH}; },
         "Error downloading program!",
         {"Flash erased.", "Error erasing"},
         1},
        {"CRC request unanswered",
         [](TFakeBootloaderDevice& d) { d.NeverAnswer = {BLCMD_READ_CRC}; },
         "Error downloading program!",
         {"Flash programmed.", "Error programming"},
         1},
        {"device does not come back",
         [](TFakeBootloaderDevice& d) { d.ComesBack = false; },
         "Cannot connect to device!",
         {},
         0},
        {"bootloader does not answer",
         [](TFakeBootloaderDevice& d) { d.NeverAnswer = {BLCMD_READ_BOOTINFO}; },
         "Cannot connect to device!",
         {},
         0},
        {"answers always broken",
         [](TFakeBootloaderDevice& d) { d.CorruptAnswers = true; },
         "Cannot connect to device!",
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeBootloaderDevice device;
        // Each case gets a fresh device, link, timers and machine; only Hex and the clock are
        // shared, and no view or progress callback is attached.
        TFakeBootloaderLink link(Hex, Clock, device);
        TManualTimerSource blTimer(Clock), progressTimer(Clock);
        TBootloaderStateMachine machine(Hex, blTimer, progressTimer);
        link.Sender.OnBLNoResponse = [&](TBootloaderCmds cmd) { machine.OnBLNoResponse(cmd); };
        link.Sender.OnBLOKResponse = [&](TBootloaderCmds cmd, const QByteArray& data) {
            machine.OnBLOKResponse(cmd, data);
        };
        machine.SetLink(&link);
        c.Fault(device);

        machine.FormShow("V", FirmwarePath);
        machine.DownloadFirmwareClick();
        const long long limit = Clock.Now() + 60000;
        // The same rest condition as RunToRest, without the extra 100 ms.
        while (Clock.Now() < limit && Clock.FireNext() &&
               (machine.Running() || blTimer.Enabled())) {
        }
        EXPECT_EQ(machine.Status(), c.Status);
        for (const QString& line : c.LogHas)
            EXPECT_TRUE(machine.Log().contains(line)) << line.toStdString();
        // Every failure leaves the machine idle with the close box enabled, progress back at 0,
        // its timer off and no result until the window closes.
        EXPECT_EQ(machine.BLState(), BL_NONE);
        EXPECT_TRUE(machine.CloseBox());
        EXPECT_EQ(machine.ProgressPosition(), 0);
        EXPECT_FALSE(progressTimer.Enabled());
        EXPECT_FALSE(device.Jumped);
        EXPECT_EQ(machine.Result(), TBootloadResult::None);
        int erases = 0;
        // Counts erase commands by the first payload byte, which shows how far the download got
        // before failing.
        for (const QByteArray& cmd : device.Commands)
            erases += uint8_t(cmd.at(0)) == BLCMD_ERASE_FLASH;
        EXPECT_EQ(erases, c.EraseCommands);

        // The user may start again, or close the window (Cancel).
        EXPECT_TRUE(machine.StartEnabled());
        machine.FormClose();
        // Closing after a failure counts as Cancel and takes the link out of bootloader mode.
        EXPECT_EQ(machine.Result(), TBootloadResult::Cancel);
        EXPECT_FALSE(link.BootloaderMode());
    }
}

TEST_F(Download, WithoutALinkNothingHappensButTheMessage) {
    // With no link the machine only reports that it cannot connect; no command reaches the device.
    Machine.SetLink(nullptr);
    Machine.FormShow("V", FirmwarePath);
    Machine.DownloadFirmwareClick();
    RunToRest();
    EXPECT_EQ(Machine.Status(), "Cannot connect to device!");
    EXPECT_EQ(Machine.BLState(), BL_NONE);
    EXPECT_TRUE(Machine.CloseBox());
    EXPECT_TRUE(Device.Commands.isEmpty());
    Machine.FormClose();
    EXPECT_EQ(Machine.Result(), TBootloadResult::Cancel);
}

TEST_F(Download, UnusableFirmwareFileCannotBeStarted) {
    const QString missing = Dir.File("missing.hex");
    QList<QByteArray> lines = FirmwareLines(3);
    lines[2].chop(2);
    const QString broken = Dir.Write("broken.hex", HexFileText(lines));
    struct Case {
        QString File;
        QString Status;
        QStringList Log;
    } cases[] = {
        {missing, StrF(S::BLErrorOpening, {missing}), {StrF(S::BLErrorOpeningLog, {missing})}},
        {broken,
         StrF(S::HexLineBadLength, {3LL}),
         {StrF(S::BLErrorOpeningLog, {broken}), StrF(S::HexLineBadLength, {3LL})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // AutoStart is set, yet an unusable file must keep the download from starting, on show or
        // by click.
        Machine.AutoStart = true;
        Machine.FormShow("V", c.File);
        EXPECT_EQ(Machine.Status(), c.Status);
        EXPECT_EQ(Machine.Log(), c.Log);
        EXPECT_FALSE(Machine.StartEnabled());
        Machine.DownloadFirmwareClick();
        EXPECT_EQ(Machine.BLState(), BL_NONE);
        Clock.Advance(10000);
        EXPECT_TRUE(Link.Writes.isEmpty());
        EXPECT_TRUE(Link.ModeChanges.isEmpty());  // the link never left its normal mode
        Machine.FormClose();
    }
}

TEST_F(Download, AutoStartStartsWhenShownAndIsClearedOnClose) {
    Machine.AutoStart = true;
    Machine.FormShow("V", FirmwarePath);
    // With AutoStart, showing the window already starts the download.
    EXPECT_EQ(Machine.BLState(), BL_NOTCONNECTED);
    // Closing clears AutoStart, stops both timers and counts as Cancel.
    Machine.FormClose();
    EXPECT_FALSE(Machine.AutoStart);
    EXPECT_FALSE(BlTimer.Enabled());
    EXPECT_FALSE(ProgressTimer.Enabled());
    EXPECT_EQ(Machine.Result(), TBootloadResult::Cancel);
}
