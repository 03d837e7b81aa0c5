// The program started with an update.ini that names a local nginx: after the first showing
// the manifest is fetched, the newer version is offered, downloaded in the software
// download window and handed to a stand-in installer that records its arguments.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "DownloadSupport.h"
#include "GuiTestSupport.h"
#include "SWDownloadFrm.h"
#include "TestServers.h"
#include "UpdateFlow.h"

using namespace velquin;
using namespace velquin::test;

namespace {

class MainWindowUpdate : public ShellTest {
protected:
    TempDir Www, Work;
    std::vector<TManualTimerSource*> Timers;

    TStartupOptions UpdateOptions() {
        TStartupOptions o = Options();
        o.WorkingDir = Work.Path();  // update.ini lives here, the downloads in the program folder
        o.MainFrm.CreateTimer = [this] {
            auto t = std::make_unique<TManualTimerSource>();
            Timers.push_back(t.get());
            return std::unique_ptr<ITimerSource>(std::move(t));
        };
        return o;
    }
};

TEST_F(MainWindowUpdate, NewVersionOfferedDownloadedAndHandedToTheInstaller) {
    // The installer stand-in writes its arguments beside itself.
    Put(Www, "sw/setup.sh",
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/installer-args.txt\"\n");
    Put(Www, "fw/hw2.hex", PatternBytes(50000));
    Www.Write("download.inf", "[Software]\nMajVers=6\nMinVers=1\nRelease=0\nURL=sw/setup.sh\n"
                              "[Firmware-HW2]\nVersion=1.4c (Feb 03 2021)\nURL=fw/hw2.hex\n"
                              "Size=50000\n");
    TNginxServer server(Www.Path());
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    Work.Write("update.ini", "[Update]\nLink=" + server.Base().toUtf8() + "\n");
    WriteSettings("[Update]\nAutomaticSWInstall=1\n");

    TMainFrm* frm = Start(UpdateOptions());
    TUpdateFlow* flow = frm->UpdateFlow();
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->UpdatePhase(), 1);
    ASSERT_FALSE(Timers.empty());
    TManualTimerSource* updateTimer = Timers.front();
    EXPECT_EQ(updateTimer->DueIn(), 1000);

    // Closing before the fetch has begun asks first; No keeps the program.
    Boxes.Answers = {MB_No};
    EXPECT_FALSE(frm->close());
    EXPECT_EQ(Boxes.Texts(), QStringList{"Update-Download in progress! Cancel?"});
    Boxes.Clear();

    TSWDownloadForm* window = frm->SWDownloadForm();
    int shownAt = -1, lastPosition = -1;
    Boxes.Answers = {MB_Yes, MB_Yes};
    updateTimer->Advance(1000);
    ASSERT_TRUE(RunUntil([&] {
        if (window->isVisible()) {
            if (shownAt < 0) shownAt = window->ProgressBar()->value();
            lastPosition = window->ProgressBar()->value();
        }
        return QFileInfo::exists(Dir.File("installer-args.txt"));
    })) << Boxes.Texts().join('|').toStdString();
    EXPECT_EQ(Boxes.Texts(),
              QStringList({"Found new Software Version 6.1.0 Download and install?",
                           "Do you want close Program Manager and install the new version now?"}));
    EXPECT_EQ(window->windowTitle(), "Download Program Manager");
    EXPECT_EQ(window->VersionLabel()->text(), "Version: 6.1.0");
    EXPECT_EQ(window->size(), QSize(448, 102));
    EXPECT_EQ(shownAt, 0);
    EXPECT_FALSE(window->isVisible());
    // The installer ran without questions and the program ended for it.
    ASSERT_TRUE(RunUntil([&] { return Dir.Read("installer-args.txt") == "/SILENT\n"; }, 5000));
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(flow->UpdatePhase(), 0);
    // The firmware went to the program folder and is what a connecting device is offered.
    EXPECT_EQ(Dir.Read("hw2.hex"), PatternBytes(50000));
    EXPECT_EQ(flow->DownloadedFirmware()[1].URL, Dir.File("hw2.hex"));
    EXPECT_FALSE(QFileInfo::exists(Work.File("download.inf")));
}

}  // namespace
