// The firmware download window as a person sees it: on a real X server, against the
// velquin-devsim process over its socket, with real timers; clicked with the mouse, run to
// its end, and photographed while it programs (left in screenshots/ of the test folder).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "Eventually.h"
#include "BootLoadFrm.h"
#include "HID_USBVelquin.h"
#include "HexTestData.h"
#include "ProcessSupport.h"
#include "SocketSimBackend.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

namespace {

TEST(FirmwareWindowX, RunsAgainstVelquinDevsimWithAScreenshot) {
    static int argc = 1;
    static char name[] = "update_x_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);

    TempDir dir;
    const QString socket = dir.File("sim.sock");
    TDevsimProcess sim(DEVSIM_EXE, socket, dir.File("state.json"));
    ASSERT_TRUE(sim.Serving()) << sim.StartOutput().toStdString();
    for (const QStringList& ctl : {QStringList{"set", "update-firmware", "1.4c", "Feb", "03", "2021"},
                                   QStringList{"set", "restart-delays", "100", "300"}}) {
        const TToolRun r = RunTool(DEVSIM_EXE, QStringList{"ctl", "--socket", socket} + ctl);
        ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    }

    THID_VelquinController link(std::make_unique<TSocketSimBackend>(socket));
    link.Start();
    ASSERT_EVENTUALLY_WITHIN(link.ConnectedDeviceFirmware().VersMaj != 0, 15000);
    EXPECT_EQ(link.ConnectedDeviceFirmware().FullTxt, "1.3a (Jan 01 2017)");

    TBootloadForm form(&link);
    form.SetFirmware("1.4c (Feb 03 2021)",
                     dir.Write("hw7.hex", HexFileText(FirmwareLines(800))));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.findChild<QLabel*>("DownloadLabel"), Qt::LeftButton);
    EXPECT_EQ(form.StatusLabel()->text(), "Connecting...");

    // The picture while the records go to the device.
    ASSERT_EVENTUALLY_WITHIN(form.StatusLabel()->text() == "Downloading..." &&
                                 form.ProgressBar()->value() >= 30,
                             30000);
    const QString shots = QDir::current().absoluteFilePath("screenshots");
    QDir().mkpath(shots);
    const QString path = shots + "/firmware_download_window.png";
    ASSERT_TRUE(form.grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 3000);

    ASSERT_EVENTUALLY_WITHIN(!form.isVisible(), 30000);
    EXPECT_EQ(form.result(), QDialog::Accepted) << form.Machine().Log().join('|').toStdString();
    ASSERT_EVENTUALLY_EQ_WITHIN(link.ConnectedDeviceFirmware().FullTxt,
                              QStringLiteral("1.4c (Feb 03 2021)"), 15000);
}

}  // namespace
