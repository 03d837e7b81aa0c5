// The firmware download window against the device simulator, all on virtual time: the whole
// update, an erase that is never answered, a CRC that does not match, a file that cannot be
// opened, and closing the window. Then the main window's part: newer firmware on disk is
// offered to a connected device and flashed through the window, or declined for the run.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include "BootLoadFrm.h"
#include "ClientProgramsPage.h"
#include "DeviceSimulator.h"
#include "DownloadSupport.h"
#include "GuiTestSupport.h"
#include "HID_USBVelquin.h"
#include "HexTestData.h"
#include "InProcessSimBackend.h"
#include "LinkEvents.h"
#include "SimState.h"
#include "Strings.h"
#include "TempDir.h"
#include "UpdateFlow.h"

using namespace velquin;
using namespace velquin::test;
using namespace velquin::devsim;

namespace {

/// A firmware file whose last record writes over the first one's bytes: the reader's image
/// keeps the last value, flash memory can only clear bits, so the device's CRC differs.
QByteArray OverlappingFirmware() {
    QList<QByteArray> lines = FirmwareLines(12, 16, -1);
    // All 0xFF at address 0, overlapping the first record, placed ahead of the final line.
    lines.insert(lines.size() - 1, HexData(0, QByteArray(16, '\xFF')));
    return HexFileText(lines);
}

// A device simulator on a virtual clock and a link whose timer is a manual source on the same
// clock, so the link's and window's timeouts run only as the test advances time.
class FirmwareWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    TempDir Dir;
    TVirtualClock Clock;
    TVirtualScheduler Scheduler{Clock};
    std::unique_ptr<TDeviceSimulator> Sim;
    // Non-owning: the timer is moved into Link, and this pointer stays valid only while Link
    // lives.
    TManualTimerSource* LinkTimer = nullptr;
    std::unique_ptr<THID_VelquinController> Link;
    TLinkEvents Events;
    // Counts the backend's reports; Run passes it to RunLinkUntil with the link timer.
    int Activity = 0;

    // Each test begins with the device connected and identified: SetUp waits until the link has
    // read a nonzero major version.
    void SetUp() override {
        TSimDeviceState state = NewSimState();
        // The firmware the simulator reports once it has been flashed, as the tests below check.
        state.UpdatedFirmwareEntry = SimFirmwareEntry("1.4c", "Feb 03 2021");
        Sim = std::make_unique<TDeviceSimulator>(std::move(state));
        // std::ref makes the simulator use this fixture's scheduler rather than a copy.
        Sim->SetScheduler(std::ref(Scheduler));
        auto backend = std::make_unique<TInProcessSimBackend>(*Sim);
        QObject::connect(backend.get(), &HidBackend::InputReport, [this] { ++Activity; });
        QObject::connect(backend.get(), &HidBackend::DevicesChanged, [this] { ++Activity; });
        auto timer = std::make_unique<TManualTimerSource>(Clock);
        LinkTimer = timer.get();
        Link = std::make_unique<THID_VelquinController>(std::move(backend),
                                                        TLinkTiming{std::move(timer), {}});
        Events.RecordEvents(*Link);
        Link->Start();
        ASSERT_TRUE(Run([&] { return Link->ConnectedDeviceFirmware().VersMaj != 0; }));
    }
    // Members are destroyed in reverse order, which would end Events before Link; resetting Link
    // here ends the link first, while its recorder and the simulator still exist.
    void TearDown() override { Link.reset(); }

    // Drives the link on virtual time until `done` holds, with 20000 as RunLinkUntil's limit.
    bool Run(const std::function<bool()>& done) {
        return RunLinkUntil(done, Activity, *LinkTimer, 20000);
    }
    // Each call makes a manual timer on the shared clock, so the window's own timeouts are virtual
    // too.
    std::function<std::unique_ptr<ITimerSource>()> Timers() {
        return [this] { return std::make_unique<TManualTimerSource>(Clock); };
    }
    // The download starts with a click on the label named DownloadLabel.
    static void Click(TBootloadForm& form) {
        QTest::mouseClick(form.findChild<QLabel*>("DownloadLabel"), Qt::LeftButton);
    }
};

TEST_F(FirmwareWindow, UpdatesTheDeviceAndClosesWithOK) {
    // The reference parses the same text, so its image can be compared with the simulator's flash
    // afterwards.
    const QByteArray text = HexFileText(FirmwareLines(40));
    THexFile reference;
    ASSERT_TRUE(reference.OpenHexData(text, "fw.hex"));
    THexImageInfo info;
    ASSERT_TRUE(reference.GetHexImageInfo(info));

    TBootloadForm form(Link.get(), Timers());
    form.SetFirmware("1.4c (Feb 03 2021)", Dir.Write("fw.hex", text));
    form.show();
    EXPECT_EQ(form.windowTitle(), "Download Firmware");
    EXPECT_EQ(form.size(), QSize(625, 164));
    EXPECT_EQ(form.VersionLabel()->text(), "1.4c (Feb 03 2021)");
    EXPECT_EQ(form.findChild<QLabel*>("Label1")->text(), "Please do not disconnect the Velquin® !");
    ASSERT_TRUE(form.DownloadPanel()->isEnabled());
    // Showing the window with an openable file has already put the link into bootloader mode,
    // before any click.
    EXPECT_TRUE(Link->BootloaderMode());

    Click(form);
    EXPECT_EQ(form.StatusLabel()->text(), "Connecting...");
    // While it runs the window cannot be closed.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    int top = 0;
    // top keeps the highest progress seen until the window closes itself on success; if the limit
    // runs out, the machine's log is printed.
    ASSERT_TRUE(Run([&] {
        top = std::max(top, form.ProgressBar()->value());
        return !form.isVisible();
    })) << form.Machine().Log().join('|').toStdString();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(top, 100);
    // The memo holds one line per step, in this order.
    EXPECT_EQ(form.Memo()->toPlainText().split('\n'),
              QStringList({"Bootloader Version 1.2", "Erasing...", "Flash erased.",
                           "Programming...", "Flash programmed.", "Verifying...",
                           "Device programmed successful."}));
    EXPECT_EQ(form.StatusLabel()->text(), "Download successful");
    // The device runs its new firmware and is identified again.
    EXPECT_FALSE(Link->BootloaderMode());
    ASSERT_TRUE(Run([&] { return Link->ConnectedDeviceFirmware().VersMaj == 1 &&
                                 Link->ConnectedDeviceFirmware().Build == 'c'; }));
    EXPECT_EQ(Link->ConnectedDeviceFirmware().FullTxt, "1.4c (Feb 03 2021)");
    // Sizes are compared first so that a mismatch is plain before the byte comparison.
    ASSERT_EQ(Sim->FlashImage().size(), reference.HexImage().size());
    EXPECT_TRUE(Sim->FlashImage() == reference.HexImage());
    EXPECT_TRUE(Events.Errors.isEmpty()) << Events.Errors.join('\n').toStdString();
}

TEST_F(FirmwareWindow, FailuresLeaveTheWindowOpenWithTheirMessage) {
    struct Case {
        const char* What;
        QByteArray File;
        int EraseMs;
        QString LastLog;
    } cases[] = {
        {"erase never answered", HexFileText(FirmwareLines(8)), 11000, "Erasing..."},
        {"CRC differs", OverlappingFirmware(), 0, "Verify Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case sets its own erase time on the simulator; 0 answers at once.
        Sim->SetEraseTime(c.EraseMs);
        TBootloadForm form(Link.get(), Timers());
        form.SetFirmware("1.4c (Feb 03 2021)", Dir.Write("fw.hex", c.File));
        form.show();
        Click(form);
        // Waits until the machine stops, not until the window closes: a failure keeps it open.
        ASSERT_TRUE(Run([&] { return !form.Machine().Running(); }));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.StatusLabel()->text(), "Error downloading program!");
        EXPECT_EQ(form.Memo()->toPlainText().split('\n').last(), c.LastLog);
        // Closable again; closing it is a cancel and leaves bootloader mode.
        form.reject();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_FALSE(Link->BootloaderMode());
        // The device stays in its bootloader (its application is erased).
        Sim->SetEraseTime(0);
        // The device must be back before the next case opens a new window.
        ASSERT_TRUE(Run([&] { return Link->DevConnected(); }));
    }
}

TEST_F(FirmwareWindow, FileThatCannotBeOpenedStartsNothing) {
    TBootloadForm form(Link.get(), Timers());
    const QString missing = Dir.File("gone.hex");
    form.SetFirmware("1.4c (Feb 03 2021)", missing);
    form.show();
    EXPECT_EQ(form.StatusLabel()->text(), "Error opening " + missing + "!");
    EXPECT_EQ(form.Memo()->toPlainText(), "Error opening Firmwarefile " + missing + "!");
    // The panel stays disabled, so the click below starts nothing.
    EXPECT_FALSE(form.DownloadPanel()->isEnabled());
    Click(form);
    EXPECT_FALSE(form.Machine().Running());
    EXPECT_FALSE(Link->BootloaderMode());
    form.reject();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// ---------------------------------------------------------------------------- main window

class FirmwareHandOver : public FirmwareWindow {
protected:
    TempDir ProgramDir;
    TScriptedMessageBoxes Boxes;
    std::unique_ptr<TProgramManager> Manager;

    // Overridden to do nothing so no second link is built; StartProgram sets Sim and LinkTimer
    // instead.
    void SetUp() override {}  // the main window makes its own link
    // Manager owns the main window and its link, and is reset before the fixture's simulator and
    // clock.
    void TearDown() override { Manager.reset(); }

    // Builds a fresh simulator and a program manager whose main window uses the in-process
    // backend, the manual link timer and virtual timers, with the hex text in ProgramDir as
    // earlier downloaded firmware.
    TMainFrm* StartProgram(const QByteArray& firmwareText) {
        TSimDeviceState state = NewSimState();
        state.UpdatedFirmwareEntry = SimFirmwareEntry("1.4c", "Feb 03 2021");
        Sim = std::make_unique<TDeviceSimulator>(std::move(state));
        Sim->SetScheduler(std::ref(Scheduler));
        TStartupOptions o;
        // All three folders point at ProgramDir, so the run touches only this test's temporary
        // folder.
        o.ProgramDir = o.WorkingDir = o.LockDir = ProgramDir.Path();
        o.SplashMinimumMs = 0;
        o.Boxes = &Boxes;
        o.MainFrm.ProgramFile = QCoreApplication::applicationFilePath();
        o.MainFrm.CreateBackend = [this] {
            auto backend = std::make_unique<TInProcessSimBackend>(*Sim);
            QObject::connect(backend.get(), &HidBackend::InputReport, [this] { ++Activity; });
            QObject::connect(backend.get(), &HidBackend::DevicesChanged, [this] { ++Activity; });
            return std::unique_ptr<HidBackend>(std::move(backend));
        };
        o.MainFrm.CreateLinkTiming = [this] {
            auto timer = std::make_unique<TManualTimerSource>(Clock);
            // Set when the main window makes its link, so LinkTimer is the timer that link
            // actually uses.
            LinkTimer = timer.get();
            return TLinkTiming{std::move(timer), {}};
        };
        o.MainFrm.CreateTimer = Timers();
        // Firmware of an earlier run for the device's hardware version 7.
        TFirmwareInfoList downloaded;
        downloaded[6].Vers = FirmwareFromText("1.4c (Feb 03 2021)");
        downloaded[6].URL = ProgramDir.Write("hw7.hex", firmwareText);
        // Size is the byte count of the text written to hw7.hex.
        downloaded[6].Size = int32_t(firmwareText.size());
        o.MainFrm.DownloadedFirmware = downloaded;
        Manager = std::make_unique<TProgramManager>(std::move(o));
        EXPECT_EQ(Manager->Start(), TProgramManager::TStartResult::Running);
        return Manager->MainFrm();
    }
};

TEST_F(FirmwareHandOver, NewerFirmwareOnDiskIsFlashedOrDeclinedForTheRun) {
    // With accept the offered window's download is clicked; without it the window is closed.
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "run" : "closed");
        const QByteArray text = HexFileText(FirmwareLines(30));
        TMainFrm* frm = StartProgram(text);
        TClientProgramsPage* page = frm->ClientProgramsPage();
        ASSERT_NE(page, nullptr);
        int shown = 0;
        // Runs when the window comes up modally, counting each showing.
        std::function<void(TBootloadForm*)> act = [&](TBootloadForm* form) {
            ++shown;
            EXPECT_EQ(form->VersionLabel()->text(), "1.4c (Feb 03 2021)");
            if (accept)
                Click(*form);
            else
                form->reject();
        };
        WhenModal<TBootloadForm>(act);
        // The modal window runs inside the posted message; virtual time goes on meanwhile.
        QTimer driver;
        // Fires the next virtual event every millisecond, which keeps virtual time moving while
        // the modal window runs its own loop.
        QObject::connect(&driver, &QTimer::timeout, [&] { Clock.FireNext(); });
        driver.start(1);
        // Done once the window was shown once and has closed, the device is identified and out of
        // bootloader mode, the page is idle, and after a flash it reports 1.4c.
        const bool finished = RunUntil([&] {
            return shown == 1 && !QApplication::activeModalWidget() &&
                   frm->VelquinController()->ConnectedDeviceFirmware().VersMaj != 0 &&
                   !frm->VelquinController()->BootloaderMode() &&
                   !page->GettingPrograms() &&
                   (!accept || frm->VelquinController()->ConnectedDeviceFirmware().FullTxt ==
                                   "1.4c (Feb 03 2021)");
        }, 30000);
        driver.stop();
        ASSERT_TRUE(finished);
        // Declining disables the flash download for this run; accepting leaves it enabled.
        EXPECT_EQ(page->DisableFlashDownload(), !accept);
        if (accept) {
            THexFile reference;
            ASSERT_TRUE(reference.OpenHexData(text, "hw7.hex"));
            THexImageInfo info;
            ASSERT_TRUE(reference.GetHexImageInfo(info));
            EXPECT_TRUE(Sim->FlashImage() == reference.HexImage());
        } else {
            // Declined: a device arriving again in this run is not offered it.
            page->ShowDevConnStatus(TS_InitDone);
            QCoreApplication::processEvents();
            EXPECT_FALSE(page->StartFirmwareUpgrade());
            // The device kept its starting firmware.
            EXPECT_EQ(frm->VelquinController()->ConnectedDeviceFirmware().FullTxt,
                      "1.3a (Jan 01 2017)");
        }
        EXPECT_EQ(shown, 1);
        // Reset before the next pass, since StartProgram replaces the Sim that the old backend
        // refers to.
        Manager.reset();
    }
}

}  // namespace
