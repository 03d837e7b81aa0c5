// velquin-cli check-update and download as processes against a local nginx.

#include <gtest/gtest.h>

#include "CoreApp.h"
#include "DownloadSupport.h"
#include "ProcessSupport.h"
#include "TempDir.h"
#include "TestServers.h"

using namespace velquin::test;

namespace {

class CliUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { velquin::test::EnsureCoreApp(); }
    TempDir Www, Practice;
    TToolRun Cli(const QStringList& args) { return RunTool(CLI_EXE, args); }
};

TEST_F(CliUpdate, CheckUpdateListsWhatIsStillToFetch) {
    Put(Www, "fw/hw2.hex", PatternBytes(1000));
    Www.Write("download.inf", "[Software]\nMajVers=6\nMinVers=1\nRelease=0\nURL=sw\\setup.deb\n"
                              "[Firmware-HW2]\nVersion=1.4c (Feb 03 2021)\nURL=fw/hw2.hex\n"
                              "Size=1000\n[Firmware-HW3]\nVersion=1.4c (Feb 03 2021)\n"
                              "URL=hw3.hex\nSize=0\n");
    TNginxServer server(Www.Path());
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    Practice.Write("update.ini", "[Update]\nLink=" + server.Base().toUtf8() + "\n");
    Practice.Write("hw3.hex", "already here");

    TToolRun r = Cli({"check-update", "--program-dir", Practice.Path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, "software 6.1.0 " + server.Base() + "/sw/setup.deb\n"
                     "firmware 2 1.4c (Feb 03 2021) hw2.hex\n");

    // Fetched through the same command: the practice is up to date for its firmware.
    r = Cli({"download", "--program-dir", Practice.Path(), server.Base() + "/fw/hw2.hex",
             "hw2.hex", "--ranged"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(Practice.Read("hw2.hex"), PatternBytes(1000));
    Www.Write("download.inf", "[Software]\nMajVers=6\nMinVers=0\nRelease=2\nURL=setup.deb\n"
                              "[Firmware-HW2]\nVersion=1.4c (Feb 03 2021)\nURL=fw/hw2.hex\n"
                              "Size=1000\n");
    r = Cli({"check-update", "--program-dir", Practice.Path()});
    EXPECT_EQ(r.Out, "up-to-date\n");

    // No update source, or one that does not answer: one line and status 1.
    TempDir empty;
    r = Cli({"check-update", "--program-dir", empty.Path()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.startsWith("velquin-cli: no update.ini")) << r.Err.toStdString();
    empty.Write("update.ini", QStringLiteral("[Update]\nLink=http://127.0.0.1:%1\n")
                                  .arg(FreePort())
                                  .toUtf8());
    r = Cli({"check-update", "--program-dir", empty.Path()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err.count('\n'), 1);
}

TEST_F(CliUpdate, DownloadNeverLeavesAHalfFileUnderItsDestination) {
    TTestCA ca;
    ASSERT_TRUE(ca.Ok()) << ca.Error().toStdString();
    const QByteArray file = PatternBytes(700000, 4);
    Www.Write("f.bin", file);
    TNginxServer https(Www.Path(), &ca);
    ASSERT_TRUE(https.Ok()) << https.Error().toStdString();
    Practice.Write("f.bin", "earlier");

    for (const bool ranged : {false, true}) {
        QStringList args{"download", https.Base() + "/f.bin", Practice.File("f.bin"),
                         "--cacert", ca.CAFile()};
        if (ranged) args << "--ranged";
        const TToolRun r = Cli(args);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_TRUE(Practice.Read("f.bin") == file);
        Practice.Write("f.bin", "earlier");
    }
    // Untrusted server, missing file: the earlier file stays, nothing else is left.
    for (const QString& url : {https.Base() + "/f.bin", https.Base() + "/none.bin"}) {
        QStringList args{"download", url, Practice.File("f.bin")};
        if (url.endsWith("none.bin")) args << "--cacert" << ca.CAFile();
        const TToolRun r = Cli(args);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err, "velquin-cli: " + url + " could not be fetched\n");
        EXPECT_EQ(Practice.Read("f.bin"), "earlier");
        EXPECT_EQ(FilesIn(Practice.Path()), QStringList{"f.bin"});
    }
}

}  // namespace
