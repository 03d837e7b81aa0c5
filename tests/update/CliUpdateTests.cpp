// velquin-cli check-update and download as processes against a local nginx.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "CoreApp.h"
#include "DownloadSupport.h"
#include "ProcessSupport.h"
#include "TempDir.h"
#include "TestServers.h"

using namespace velquin::test;

namespace {

// Runs the built command-line tool as a separate process against nginx servers that serve a
// temporary web root, with a second temporary folder as the practice directory. Tests write
// download.inf and update.ini, call check-update and download, and check the exit code, the exact
// output or error line, and what is left in the practice folder. Each failure must give status 1
// and a single error line naming the address and the cause, and must leave the earlier destination
// file untouched with nothing else beside it. EnsureCoreApp runs once, before the suite's tests.
class CliUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { velquin::test::EnsureCoreApp(); }
    TempDir Www, Practice;
    TToolRun Cli(const QStringList& args) { return RunTool(CLI_EXE, args); }
};

TEST_F(CliUpdate, CheckUpdateListsWhatIsStillToFetch) {
    Put(Www, "fw/hw2.hex", PatternBytes(1000));
    // HW3's file already sits in the practice folder, so only the software and hw2.hex are
    // reported as still to fetch. The backslash in the software URL comes out as a forward slash
    // after the server base.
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
    // The new list offers software 6.0.2 and only the firmware that was just fetched, and the tool
    // reports up-to-date.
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
    // FreePort gives a port with nothing listening, so the check fails to connect and must still
    // print only one line.
    empty.Write("update.ini", QStringLiteral("[Update]\nLink=http://127.0.0.1:%1\n")
                                  .arg(FreePort())
                                  .toUtf8());
    r = Cli({"check-update", "--program-dir", empty.Path()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err.count('\n'), 1);
}

// A 700000-byte file is served over TLS with the test CA and fetched both plainly and with
// --ranged. Each run must replace the earlier destination file completely.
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
        // The first address is fetched without the CA and so fails certificate checking; the
        // second has the CA but the file returns 404.
        if (url.endsWith("none.bin")) args << "--cacert" << ca.CAFile();
        const TToolRun r = Cli(args);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(r.Err.startsWith("velquin-cli: " + url + " could not be fetched: "))
            << r.Err.toStdString();
        EXPECT_EQ(r.Err.count('\n'), 1);
        EXPECT_EQ(Practice.Read("f.bin"), "earlier");
        EXPECT_EQ(FilesIn(Practice.Path()), QStringList{"f.bin"});
    }
}

TEST_F(CliUpdate, EveryFailureNamesItsCauseInOneLine) {
    TTestCA ca;
    ASSERT_TRUE(ca.Ok()) << ca.Error().toStdString();
    Www.Write("f.bin", PatternBytes(700000, 4));
    TNginxServer http(Www.Path()), https(Www.Path(), &ca);
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    ASSERT_TRUE(https.Ok()) << https.Error().toStdString();
    const QString closed = QStringLiteral("127.0.0.1:%1").arg(FreePort());
    struct TCase {
        const char* What;
        QString Url;
        QString Cause;  // the whole line after the address, or its beginning
    };
    // Each case's cause is either the whole message or its start, since the certificate text
    // continues with details.
    const TCase cases[] = {
        {"file missing", http.Base() + "/none.bin", "The server answered with HTTP status 404."},
        {"server error", http.Base() + "/error500", "The server answered with HTTP status 500."},
        {"unknown authority", https.Base() + "/f.bin", "The server's certificate was refused: "},
        {"nothing listening", "http://" + closed + "/f.bin",
         "The server " + closed + " refused the connection."},
        // 100 bytes a second, the limit shortened from 30 s to 2 s for the test.
        {"crawling server", http.Base() + "/crawl/f.bin",
         "The download timed out: less than 1024 bytes a second for 2 seconds."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Practice.Write("f.bin", "earlier");
        // The environment variable shortens the stall limit to 2 seconds, so the crawling case
        // ends quickly.
        const TToolRun r = RunTool(CLI_EXE, {"download", c.Url, Practice.File("f.bin")},
                                   {{"VELQUIN_TEST_DOWNLOAD_STALL_SECONDS", "2"}});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(r.Err.startsWith("velquin-cli: " + c.Url + " could not be fetched: " + c.Cause))
            << r.Err.toStdString();
        EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.toStdString();
        EXPECT_EQ(Practice.Read("f.bin"), "earlier");
        EXPECT_EQ(FilesIn(Practice.Path()), QStringList{"f.bin"});
    }
}

TEST_F(CliUpdate, FullDiskIsNamedAsSuch) {
    // A disk of 64 KB of its own: a tmpfs in a mount namespace of the command alone.
    if (RunTool("unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k none /mnt"}).ExitCode !=
        0)
        GTEST_SKIP() << "no mount namespace for a small disk (unshare -rm)";
    // The probe succeeded, so the real run mounts a 64 KB tmpfs over the practice folder and runs
    // the tool inside that namespace; the 700000-byte download cannot fit.
    Www.Write("f.bin", PatternBytes(700000, 4));
    TNginxServer http(Www.Path());
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    const QString url = http.Base() + "/f.bin";
    // The script's arguments follow a $0 of sh, so $1 is the practice folder, $2 the tool and $3
    // the address, and no path is spliced into the script text.
    const TToolRun r =
        RunTool("unshare", {"-rm", "sh", "-c",
                            "mount -t tmpfs -o size=64k none \"$1\" && exec \"$2\" download \"$3\" "
                            "\"$1/f.bin\"",
                            "sh", Practice.Path(), CLI_EXE, url});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "velquin-cli: " + url + " could not be fetched: The disk is full: " +
                         Practice.File("f.bin") + " could not be written.\n");
}

// A FIFO and a directory at the destination must both be refused, in ranged and in plain mode, and
// must stay a FIFO and a folder.
TEST_F(CliUpdate, DestinationThatIsNoRegularFileIsLeftAsItIs) {
    Www.Write("f.bin", PatternBytes(5000, 4));
    TNginxServer http(Www.Path());
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    const QString fifo = Practice.File("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(Practice.File("folder"));
    for (const QString& dest : {fifo, Practice.File("folder")}) {
        for (const char* mode : {"--ranged", ""}) {
            SCOPED_TRACE(dest.toStdString() + mode);
            QStringList args{"download", http.Base() + "/f.bin", dest};
            // The empty mode string adds no argument, which gives the plain download.
            if (*mode) args << mode;
            const TToolRun r = Cli(args);
            EXPECT_EQ(r.ExitCode, 1);
            EXPECT_EQ(r.Err, "velquin-cli: " + http.Base() + "/f.bin could not be fetched: " +
                                 dest + " is not a regular file; it was left as it is.\n");
        }
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(QFileInfo(Practice.File("folder")).isDir());
    // FilesIn returns an empty list here even though the FIFO and the folder remain, so no partial
    // download file was created beside them.
    EXPECT_EQ(FilesIn(Practice.Path()), QStringList{});
}

}  // namespace
