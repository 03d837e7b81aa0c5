// The download thread against real servers on 127.0.0.1: nginx (HTTP with ranges, HTTPS
// with a test authority), pyftpdlib (FTP) and a server of faults.

#include <sys/stat.h>
#include <gtest/gtest.h>

#include <QFile>

#include "CoreApp.h"
#include "DownLTd.h"
#include "DownloadSupport.h"
#include "TempDir.h"
#include "TestServers.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// Fixture for the download tests: Www is the document root the test servers share, Out receives
// the downloads, and Events is the record RunQueue waits on. Each test gets fresh folders, so
// FilesIn(Out.Path()) shows only what that test left behind.
class DownloadThread : public ::testing::Test {
protected:
    // The thread's reports reach the test through the Qt event loop, so a core application must
    // exist before any test of the suite runs.
    static void SetUpTestSuite() { EnsureCoreApp(); }

    TempDir Www, Out;
    TQueueEvents Events;

    QString Dest(const QString& name) const { return Out.File(name); }
    QByteArray Saved(const QString& name) const { return Out.Read(name); }

    // Starts the queue, then pumps events until OnDownloadEnd has fired `ends` times, giving up
    // after RunUntil's default 30000 ms. The false result is what each ASSERT_TRUE around it
    // catches. Events.Record must already be bound to `t`, or Ends never moves.
    bool RunQueue(TDLThread& t, int ends = 1) {
        t.StartDownload();
        return RunUntil([&] { return Events.Ends >= ends; });
    }
};

TEST_F(DownloadThread, WholeAndRangedFetchesOverHttpAndHttps) {
    TTestCA ca;
    ASSERT_TRUE(ca.Ok()) << ca.Error().toStdString();
    // 3 MiB plus 4321 bytes, 3150049 in all: a ranged fetch needs several requests, and the odd
    // tail tests the last, shorter range.
    const QByteArray file = PatternBytes(3 * 1024 * 1024 + 4321);
    Put(Www, "fw/big.bin", file);
    // Both servers share one root; only the second gets the test authority and so serves HTTPS.
    TNginxServer http(Www.Path()), https(Www.Path(), &ca);
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    ASSERT_TRUE(https.Ok()) << https.Error().toStdString();

    struct Case {
        const char* What;
        QString Base;
        TDLConnType Type;
        bool AllAtOnce;
    } cases[] = {{"http whole", http.Base(), DLC_HTTP, true},
                 {"http ranged", http.Base(), DLC_HTTP, false},
                 {"https whole", https.Base(), DLC_HTTPS, true},
                 {"https ranged", https.Base(), DLC_HTTPS, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Clears the record between cases; Record below binds its callbacks to the new thread.
        Events = {};
        TDLThread t;
        // The bundle is set in every case, even plain HTTP, so cases differ only in Type and
        // AllAtOnce.
        t.CABundle = ca.CAFile();
        t.AllAtOnce = c.AllAtOnce;
        Events.Record(t);
        // The link as the update flow writes it: "\" between base and path.
        ASSERT_EQ(t.AddDownload("File", Dest("big.bin"), c.Type, -1, c.Base + "\\fw\\big.bin"), 0);
        // AddDownload stores the link with the backslashes turned into slashes, and that stored
        // form is what gets fetched.
        EXPECT_EQ(t.GetDLInfoRec(0).DLLink, c.Base + "/fw/big.bin");
        ASSERT_TRUE(RunQueue(t));
        const TDLInfoRec rec = t.GetDLInfoRec(0);
        EXPECT_EQ(rec.Status, DL_Ended);
        EXPECT_EQ(rec.DLSize, file.size());
        EXPECT_EQ(rec.Progress, file.size());
        EXPECT_EQ(t.DLStatus(), DLT_OK);
        EXPECT_TRUE(Saved("big.bin") == file);
        // Only the destination remains: no temporary or partial file is left after a successful
        // transfer.
        EXPECT_EQ(FilesIn(Out.Path()), QStringList{"big.bin"});
        // Started, then ended; progress from 0 to the whole file, never beyond it.
        ASSERT_EQ(Events.Statuses.size(), 2u);
        EXPECT_EQ(Events.Statuses[0].second, DL_Started);
        EXPECT_EQ(Events.Statuses[1].second, DL_Ended);
        ASSERT_FALSE(Events.Progress.empty());
        EXPECT_EQ(std::get<1>(Events.Progress.front()), 0);
        EXPECT_EQ(std::get<1>(Events.Progress.back()), file.size());
        // Removed so the next case starts with an empty Out and FilesIn checks only that case's
        // result.
        QFile::remove(Dest("big.bin"));
    }

    // Without the test authority the HTTPS server is not trusted: nothing is saved.
    Events = {};
    // A second queue without CABundle, so the HTTPS server's certificate cannot be checked.
    TDLThread t;
    Events.Record(t);
    t.AddDownload("File", Dest("big.bin"), DLC_HTTPS, -1, https.Base() + "/fw/big.bin");
    // An entry that asks for TLS is not fetched over plain HTTP either.
    t.AddDownload("Plain", Dest("plain.bin"), DLC_HTTPS, -1, http.Base() + "/fw/big.bin");
    // RunQueue still returns true: an error ends its entry, not the queue, and OnDownloadEnd fires
    // once for the whole queue.
    ASSERT_TRUE(RunQueue(t));
    EXPECT_EQ(t.GetDLInfoRec(0).Status, DL_Error);
    EXPECT_EQ(t.GetDLInfoRec(1).Status, DL_Error);
    // Neither a partial nor a final file is kept for either failed entry.
    EXPECT_TRUE(FilesIn(Out.Path()).isEmpty());
}

TEST_F(DownloadThread, QueueGoesOnPastAnUnreachableServer) {
    Www.Write("b.txt", "second file");
    TNginxServer http(Www.Path());
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    TDLThread t;
    Events.Record(t);
    // FreePort gives a port with no listener, so the first entry cannot connect.
    const QString nobody = QStringLiteral("http://127.0.0.1:%1/a.txt").arg(FreePort());
    t.AddDownload("A", Dest("a.txt"), DLC_HTTP, -1, nobody);
    t.AddDownload("B", Dest("b.txt"), DLC_HTTP, -1, http.Base() + "/b.txt");
    ASSERT_TRUE(RunQueue(t));
    RunUntil([] { return false; }, 100);  // a second end would show now
    // One end event for the whole queue, even though its first entry failed.
    EXPECT_EQ(Events.Ends, 1);
    EXPECT_EQ(t.GetDLInfoRec(0).Status, DL_Error);
    EXPECT_EQ(t.GetDLInfoRec(1).Status, DL_Ended);
    // One error and one success give DLT_NotAllDone rather than DLT_OK.
    EXPECT_EQ(t.DLStatus(), DLT_NotAllDone);
    EXPECT_EQ(Saved("b.txt"), "second file");
    EXPECT_EQ(FilesIn(Out.Path()), QStringList{"b.txt"});
    // Both entries reached a final state, error or ended, so nothing is left to run.
    EXPECT_TRUE(t.NothingToDo());
}

TEST_F(DownloadThread, UnknownSizeIsFetchedWithOneRequestEvenInRangedMode) {
    // The /nolength path sends no length, so the size stays unknown and is reported as -1.
    TFaultServer server;
    server.Body = PatternBytes(200000, 3);
    TDLThread t;
    // Ranged mode is asked for, but with no known size there are no ranges to split the file into.
    t.AllAtOnce = false;
    Events.Record(t);
    t.AddDownload("X", Dest("x.bin"), DLC_HTTP, -1, server.Base() + "/nolength");
    ASSERT_TRUE(RunQueue(t));
    EXPECT_EQ(t.GetDLInfoRec(0).Status, DL_Ended);
    EXPECT_EQ(t.GetDLInfoRec(0).DLSize, -1);
    EXPECT_TRUE(Saved("x.bin") == server.Body);
    EXPECT_EQ(server.Requests, 2);  // the headers and one GET
}

TEST_F(DownloadThread, FailedDownloadsLeaveNoHalfFileAndTheQueueGoesOn) {
    const QByteArray file = PatternBytes(300000, 5);
    Www.Write("good.bin", file);
    TNginxServer http(Www.Path());
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    TFaultServer faults;
    faults.Body = file;
    // A plain file named "blocker" makes the folder of Dest("blocker/good.bin") impossible to
    // create.
    Out.Write("blocker", "a file where a folder should be");

    struct Case {
        const char* Name;
        QString Link;
        QString Dest;
    };
    // Each case fails in its own way; "range ignored" and "more than asked" go wrong only when
    // ranges are requested, which the expected status below accounts for.
    const std::vector<Case> cases = {
        {"cut", faults.Base() + "/cut", Dest("cut.bin")},
        {"404", http.Base() + "/missing.bin", Dest("404.bin")},
        {"500", http.Base() + "/error500", Dest("500.bin")},
        {"range ignored", faults.Base() + "/norange", Dest("norange.bin")},
        {"more than asked", faults.Base() + "/more", Dest("more.bin")},
        {"folder cannot be made", http.Base() + "/good.bin", Dest("blocker/good.bin")},
    };
    // Both fetch modes run the same cases, each with a new thread and a fresh event record.
    for (const bool allAtOnce : {true, false}) {
        SCOPED_TRACE(allAtOnce ? "whole" : "ranged");
        // Each destination holds a complete file of an earlier run.
        for (const Case& c : cases)
            if (!c.Dest.contains("blocker")) Out.Write(QFileInfo(c.Dest).fileName(), "earlier");
        Events = {};
        TDLThread t;
        t.AllAtOnce = allAtOnce;
        Events.Record(t);
        // The good entry comes last, so its success shows the queue went on past all six failures.
        for (const Case& c : cases) t.AddDownload(c.Name, c.Dest, DLC_HTTP, -1, c.Link);
        t.AddDownload("good", Dest("good.bin"), DLC_HTTP, -1, http.Base() + "/good.bin");
        ASSERT_TRUE(RunQueue(t));
        EXPECT_EQ(Events.Ends, 1);
        for (int i = 0; i < int(cases.size()); ++i) {
            const Case& c = cases[size_t(i)];
            // In the whole pass "range ignored" and "more than asked" end as DL_Ended; in the
            // ranged pass all six end as DL_Error.
            const bool rangedOnly = QString(c.Name).startsWith("range") ||
                                    QString(c.Name).startsWith("more");
            const TDLStatus expected = rangedOnly && allAtOnce ? DL_Ended : DL_Error;
            EXPECT_EQ(t.GetDLInfoRec(i).Status, expected) << c.Name;
            // A failed entry must leave the complete file already at its destination untouched:
            // the "earlier" contents written above survive.
            if (expected == DL_Error && !c.Dest.contains("blocker")) {
                EXPECT_EQ(Out.Read(QFileInfo(c.Dest).fileName()), "earlier") << c.Name;
            }
        }
        // The good entry's index is cases.size(), right after the six cases.
        EXPECT_EQ(t.GetDLInfoRec(int(cases.size())).Status, DL_Ended);
        EXPECT_TRUE(Saved("good.bin") == file);
        // A ".part" name left in Out would be a half file from some transfer of this pass.
        for (const QString& name : FilesIn(Out.Path()))
            EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
        // Removed so the second pass writes good.bin afresh.
        QFile::remove(Dest("good.bin"));
    }
}

TEST_F(DownloadThread, CancelBreaksOffTheTransferAndResumeStartsItAgain) {
    // Sent at 2 MB/s: the transfer is still running when the test cancels it.
    const QByteArray first = PatternBytes(3 * 1024 * 1024, 1), second = PatternBytes(700000, 2);
    Www.Write("one.bin", first);
    Www.Write("two.bin", second);
    // An older complete copy of one.bin, which the cancelled transfer must leave as it is.
    Out.Write("one.bin", "earlier");
    TNginxServer http(Www.Path());
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    TDLThread t;
    Events.Record(t);
    // The /slow/ paths are the rate-limited ones: 3 MiB at 2 MB/s lasts about 1.5 s.
    t.AddDownload("One", Dest("one.bin"), DLC_HTTP, -1, http.Base() + "/slow/one.bin");
    t.AddDownload("Two", Dest("two.bin"), DLC_HTTP, -1, http.Base() + "/slow/two.bin");
    bool cancelled = false;
    // This handler replaces the one Events.Record installed, so Events.Progress stays empty here.
    // It runs on the test thread while the worker is mid-transfer.
    t.OnProgress = [&](int index, int32_t progress, int32_t) {
        // Acts once, after about 300000 bytes, roughly 0.15 s into the transfer.
        if (index == 0 && progress > 300000 && !cancelled) {
            cancelled = true;
            // The worker is busy: the queue cannot be emptied under it.
            t.ClearDownloadList();
            // ClearDownloadList was refused while the worker runs: both entries are still queued.
            EXPECT_EQ(t.DLCount(), 2);
            // The running entry and the one still waiting both end as DL_Error, and OnDownloadEnd
            // still fires once.
            t.CancelDownload();
        }
    };
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(RunQueue(t));
    EXPECT_TRUE(cancelled);
    EXPECT_LT(clock.elapsed(), 1400);  // not the 1.5 s the whole file takes
    EXPECT_EQ(t.GetDLInfoRec(0).Status, DL_Error);
    // Progress stopped short of the file size: the transfer was broken off, not completed.
    EXPECT_LT(t.GetDLInfoRec(0).Progress, first.size());
    EXPECT_EQ(t.GetDLInfoRec(1).Status, DL_Error);
    EXPECT_EQ(Saved("one.bin"), "earlier");
    // two.bin was never written, and one.bin kept its earlier contents with no partial file beside
    // it.
    EXPECT_EQ(FilesIn(Out.Path()), QStringList{"one.bin"});

    // Resume: both again from their first byte.
    t.OnProgress = nullptr;
    // Both errored entries run again; the queue's second end event raises Ends to 2.
    t.ResumeDownload();
    ASSERT_TRUE(RunUntil([&] { return Events.Ends == 2; }));
    EXPECT_EQ(t.DLStatus(), DLT_OK);
    EXPECT_TRUE(Saved("one.bin") == first);
    EXPECT_TRUE(Saved("two.bin") == second);
    // With everything complete a resume empties the queue.
    t.ResumeDownload();
    // With the entries gone there is no current index, and the thread's status drops to DLT_None.
    EXPECT_EQ(t.DLCount(), 0);
    EXPECT_EQ(t.AktDLIdx(), -1);
    EXPECT_EQ(t.DLStatus(), DLT_None);
}

TEST_F(DownloadThread, FtpRetrievalChangesFolderAndReplacesTheFileWhole) {
    const QByteArray file = PatternBytes(500000, 9);
    Put(Www, "pub/fw/hw2.hex", file);
    // The FTP server shares the Www root, so pub/fw/hw2.hex is reachable under that path.
    TFtpServer ftp(Www.Path());
    ASSERT_TRUE(ftp.Ok()) << ftp.Error().toStdString();
    Out.Write("hw2.hex", "earlier");
    Out.Write("again.hex", "earlier");
    TDLThread t;
    // Entries holding only a path take their host and login from these thread fields.
    t.FTPHost = ftp.Host();
    t.FTPUser = TFtpServer::kUser;
    t.FTPPwd = TFtpServer::kPassword;
    Events.Record(t);
    // The backslashes become slashes again; the thread changes into pub/fw and retrieves hw2.hex.
    t.AddDownload("Path", Dest("hw2.hex"), DLC_FTP, -1, "pub\\fw\\hw2.hex");
    t.AddDownload("Missing", Dest("none.hex"), DLC_FTP, -1, "pub/fw/none.hex");
    // A path ending in a slash names no file.
    t.AddDownload("NoFile", Dest("x.hex"), DLC_FTP, -1, "pub/fw/");
    t.AddDownload("Address", Dest("again.hex"), DLC_FTP, -1,
                  "ftp://" + ftp.Host() + "/pub/fw/hw2.hex");
    ASSERT_TRUE(RunQueue(t));
    EXPECT_EQ(t.GetDLInfoRec(0).Status, DL_Ended);
    EXPECT_EQ(t.GetDLInfoRec(1).Status, DL_Error);
    EXPECT_EQ(t.GetDLInfoRec(2).Status, DL_Error);  // nothing to retrieve: not waited on
    EXPECT_EQ(t.GetDLInfoRec(3).Status, DL_Ended);
    EXPECT_TRUE(Saved("hw2.hex") == file);
    EXPECT_TRUE(Saved("again.hex") == file);
    // The failed entries created no file, and both "earlier" files were replaced whole by the
    // server's bytes.
    EXPECT_EQ(FilesIn(Out.Path()), QStringList({"again.hex", "hw2.hex"}));
}

TEST_F(DownloadThread, StatusFileKeepsTheQueue) {
    TDLThread t;
    t.UseStatusFile = true;
    // With UseStatusFile set, each AddDownload writes the whole queue to StatusFileName; its
    // "state" folder does not exist yet.
    t.StatusFileName = Out.File("state/DLStatus.dat");  // its folder is made
    // An index past the end gives a default record instead of failing.
    EXPECT_EQ(t.GetDLInfoRec(5), TDLInfoRec{});
    t.AddDownload("Info", "/p/download.inf", DLC_HTTP, -1, "http://h\\download.inf");
    // A 300-character name, too long for the name field.
    t.AddDownload(QString(300, u'n'), "/p/hw2.hex", DLC_FTP, 1234, "fw\\hw2.hex");
    QFile file(t.StatusFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Fixed-size records: the second starts at byte 778, so each is 778 bytes and two make 1556.
    ASSERT_EQ(bytes.size(), 1556);
    // The name field is a length byte and then 255 bytes: 4 for "Info", its characters at 1 to 4,
    // then 251 zero bytes up to offset 256.
    EXPECT_EQ(uint8_t(bytes[0]), 4);
    EXPECT_EQ(bytes.mid(1, 4), "Info");
    EXPECT_EQ(bytes.mid(5, 251), QByteArray(251, '\0'));
    EXPECT_EQ(uint8_t(bytes[778]), 255);  // cut to 255
    // Offset 773 of a record holds a 4-byte little-endian integer: 1234 is 0x04D2, stored as D2 04
    // 00 00.
    EXPECT_EQ(bytes.mid(778 + 773, 4), QByteArray::fromHex("D2040000"));  // 1234
    // The record's last byte, at offset 777, holds the connection type.
    EXPECT_EQ(uint8_t(bytes[778 + 777]), DLC_FTP);

    TDLThread loaded;
    loaded.UseStatusFile = true;
    loaded.StatusFileName = t.StatusFileName;
    // A read-back queue with unfinished entries gives DLT_NotAllDone, and its records compare
    // equal to the ones written.
    EXPECT_EQ(loaded.CheckStatusFile(), DLT_NotAllDone);
    ASSERT_EQ(loaded.DLCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(loaded.GetDLInfoRec(i), t.GetDLInfoRec(i));
    // The link comes back in the slash form it was stored in.
    EXPECT_EQ(loaded.GetDLInfoRec(0).DLLink, "http://h/download.inf");

    // A short last record ends the reading; the removal rewrites the file.
    file.close();
    // 1000 bytes keep the first 778-byte record whole and only 222 bytes of the second, which is
    // dropped.
    ASSERT_TRUE(file.resize(1000));
    EXPECT_EQ(loaded.CheckStatusFile(), DLT_NotAllDone);
    EXPECT_EQ(loaded.DLCount(), 1);
    // Names match without regard to case: "INFO" removes entry 0, "Info", and the now empty queue
    // is written as a zero-byte file.
    EXPECT_EQ(loaded.DelDownload("INFO"), 0);
    EXPECT_EQ(QFileInfo(t.StatusFileName).size(), 0);
    // Nothing is left to match, so the removal returns -1.
    EXPECT_EQ(loaded.DelDownload("Info"), -1);

    TDLThread unused;
    // Without UseStatusFile no file is read and the result is DLT_None.
    EXPECT_EQ(unused.CheckStatusFile(), DLT_None);

    // A FIFO in the status file's place, or a file of far more records than a queue has, is
    // not read: the queue stays as it was, and nothing waits for a writer.
    TDLThread kept;
    kept.AddDownload("Info", "/p/download.inf", DLC_HTTP, -1, "http://h/download.inf");
    // With its only entry ended, checking this unchanged queue reports DLT_OK.
    kept.SetAllStatus(DL_Ended);
    kept.UseStatusFile = true;
    const QString fifo = Out.File("state/fifo.dat");
    // Opening a FIFO blocks until its other end is opened, so reading it would wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = Out.File("state/huge.dat");
    QFile big(huge);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One record more than kMaxStatusRecords, sized in whole records so that the count alone makes
    // it too large.
    ASSERT_TRUE(big.resize(qint64(TDLThread::kMaxStatusRecords + 1) * TDLInfoRec::kSize));
    big.close();
    for (const QString& name : {fifo, huge}) {
        kept.StatusFileName = name;
        EXPECT_EQ(kept.CheckStatusFile(), DLT_OK) << name.toStdString();
        EXPECT_EQ(kept.DLCount(), 1);
    }
}

TEST_F(DownloadThread, EntryFromAStatusFileInAStateTheWorkerNeverEntersEndsTheQueue) {
    // A status file can say anything; a queue must still come to its end.
    TDLInfoRec rec;
    rec.Name = "Odd";
    rec.Destination = Dest("odd.bin");
    rec.DLLink = "http://127.0.0.1:1/odd.bin";
    QByteArray bytes;
    // The status byte at offset 768 of each packed record is overwritten, giving three entries in
    // states the worker never enters.
    for (const uint8_t status : {uint8_t(DL_Paused), uint8_t(DL_Started), uint8_t(9)}) {
        QByteArray r = rec.Pack();
        r[768] = char(status);
        bytes += r;
    }
    TDLThread t;
    t.UseStatusFile = true;
    t.StatusFileName = Out.Write("DLStatus.dat", bytes);
    Events.Record(t);
    EXPECT_EQ(t.CheckStatusFile(), DLT_NotAllDone);
    ASSERT_EQ(t.DLCount(), 3);
    // RunQueue returning true shows the end event fired; each entry ends as DL_Error instead of
    // being left as it was.
    ASSERT_TRUE(RunQueue(t));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.GetDLInfoRec(i).Status, DL_Error);
}

TEST_F(DownloadThread, DestinationThatIsNoRegularFileIsNeverReplaced) {
    Www.Write("f.bin", PatternBytes(5000, 2));
    TNginxServer http(Www.Path());
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    const QString fifo = Dest("fifo");
    // Opening a FIFO blocks until its other end is opened, so the destination must not be opened
    // as a file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const bool allAtOnce : {true, false}) {
        SCOPED_TRACE(allAtOnce);
        Events = {};
        TDLThread t;
        t.AllAtOnce = allAtOnce;
        Events.Record(t);
        t.AddDownload("Fifo", fifo, DLC_HTTP, -1, http.Base() + "/f.bin");
        t.AddDownload("File", Dest("f.bin"), DLC_HTTP, -1, http.Base() + "/f.bin");
        ASSERT_TRUE(RunQueue(t));
        EXPECT_EQ(t.GetDLInfoRec(0).Status, DL_Error);
        // GetDLError gives the entry's message, and an empty string for a success, as the second
        // entry shows.
        EXPECT_EQ(t.GetDLError(0), fifo + " is not a regular file; it was left as it is.");
        EXPECT_EQ(t.GetDLInfoRec(1).Status, DL_Ended);  // the queue goes on
        EXPECT_EQ(t.GetDLError(1), "");
        struct stat st {};
        // lstat, not stat, inspects the path itself and shows it is still a FIFO after the run.
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        // QDir::Files without QDir::System leaves out the FIFO, so only f.bin is listed.
        EXPECT_EQ(FilesIn(Out.Path()), QStringList{"f.bin"});
        QFile::remove(Dest("f.bin"));
    }
}

TEST_F(DownloadThread, CrawlingTransferEndsAsTimedOut) {
    // nginx sends /crawl/ at 100 bytes a second; the limit of 30 s is shortened to 2 s.
    Www.Write("f.bin", PatternBytes(20000, 3));
    TNginxServer http(Www.Path());
    ASSERT_TRUE(http.Ok()) << http.Error().toStdString();
    for (const bool allAtOnce : {true, false}) {
        SCOPED_TRACE(allAtOnce);
        Events = {};
        TDLThread t;
        // The defaults are checked first: less than 1024 bytes a second for 30 s counts as
        // stalled.
        EXPECT_EQ(t.LowSpeedBytes, 1024);
        EXPECT_EQ(t.StallSeconds, 30);
        // At 100 bytes a second the 20000-byte file would take 200 s; with a 2 s limit it fails
        // well inside the 15000 ms bound.
        t.StallSeconds = 2;
        t.AllAtOnce = allAtOnce;
        Events.Record(t);
        t.AddDownload("Crawl", Dest("f.bin"), DLC_HTTP, -1, http.Base() + "/crawl/f.bin");
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(RunQueue(t));
        EXPECT_LT(clock.elapsed(), 15000);
        EXPECT_EQ(t.GetDLInfoRec(0).Status, DL_Error);
        EXPECT_EQ(t.GetDLError(0),
                  "The download timed out: less than 1024 bytes a second for 2 seconds.");
        // The timed-out transfer leaves no partial file behind.
        EXPECT_EQ(FilesIn(Out.Path()), QStringList{});
    }
}

}  // namespace
