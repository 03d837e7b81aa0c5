// Commands beside another process that writes the same database: a lock is waited for, a
// lock that outlasts the wait is called busy, and only a file that is no program database
// is called one.
#include <QDir>
#include <QProcess>

#include "Backup.h"
#include "DbFixture.h"
#include "ProcessSupport.h"

using namespace velquin;
using namespace velquin::test;

namespace {
// Runs the command line tool through RunTool and passes extra environment variables to it, which
// lets a test shorten the tool's wait for a lock.
TToolRun RunCli(const QStringList& args, const QMap<QString, QString>& env = {}) {
    return RunTool(QStringLiteral(CLI_EXE), args, env);
}

/// The writer process (tests/db/DbWriter.cpp), killed at the end of its scope.
class TWriter {
public:
    // Starts the writer with the database path, its mode and a hold time in milliseconds. It then
    // reads standard output until "locked" appears or no output comes for 10 s, so a test only
    // goes on once the lock is held. A writer that never prints it leaves Locked() false, and
    // every caller asserts on that.
    TWriter(const QString& db, const char* mode, int holdMs) {
        FProcess.start(QStringLiteral(WRITER_EXE),
                       {db, QString::fromLatin1(mode), QString::number(holdMs)});
        while (!FOut.contains("locked") && FProcess.waitForReadyRead(10000))
            FOut += FProcess.readAllStandardOutput();
    }
    // A writer still running is killed and waited for, so the database is not held past the scope,
    // even when an assertion returns early.
    ~TWriter() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished();
        }
    }
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;
    // Only the output read by the constructor is looked at; nothing printed later is read.
    bool Locked() const { return FOut.contains("locked"); }
    // False when the writer does not end by itself within 30 s or ends with a non-zero code.
    bool Finish() { return FProcess.waitForFinished(30000) && FProcess.exitCode() == 0; }

private:
    QProcess FProcess;
    QByteArray FOut;
};

/// A practice with one two-day template; its ID.
int MakePractice(const QString& dir) {
    TModuleOn practice(dir);
    EXPECT_TRUE(practice.Db.DataModuleCreate());
    // The ID is returned so that copy-program can name this template as its source.
    const int id = practice.Db.CreateNewTherapy("Source", 2, "", true, 0, "", -1, false, false,
                                                QDateTime::currentDateTime(), true, 0);
    // Gives the template its day rows, so a copy of it has rows to copy.
    practice.Db.InsertTherapyDays(id, 0, 2, true);
    return id;
}

// Returns the first row of SQLite's integrity check, "ok" for a sound file. When the file cannot
// be opened it returns the open error instead, so a failed comparison shows why it failed.
QString IntegrityCheck(const QString& path) {
    TSqliteDb db;
    if (!db.Open(path, TSqliteDb::OpenMode::ReadOnly)) return db.LastError();
    auto q = db.Prepare(QStringLiteral("PRAGMA integrity_check;"));
    return q.Step() ? q.Text(0) : QStringLiteral("no result");
}

// Returns -1 when the file cannot be opened or the query yields no row. A count is never negative,
// so -1 never matches an expected count.
long long Count(const QString& path, const QString& sql) {
    TSqliteDb db;
    if (!db.Open(path, TSqliteDb::OpenMode::ReadOnly)) return -1;
    auto q = db.Prepare(sql);
    return q.Step() ? q.Int(0) : -1;
}

/// A refusal in one line on standard error.
void ExpectOneLine(const TToolRun& run, const QString& text) {
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err.count(u'\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(text)) << run.Err.toStdString();
}
}  // namespace

// The tool prints the new backup's path on standard output; the trimmed path is then checked for
// integrity.
TEST(CliBusy, BackupsAndCopiesBesideAWritingProcessAllSucceed) {
    TempDir dir;
    const int source = MakePractice(dir.Path());
    // Exclusive locks of 20 ms with gaps of 2 ms: readers only get in between.
    TWriter writer(dir.File("Data.db"), "xloop", 20);
    ASSERT_TRUE(writer.Locked());
    for (int i = 0; i < 50; ++i) {
        const TToolRun run = RunCli({"backup", "--program-dir", dir.Path()});
        ASSERT_EQ(run.ExitCode, 0) << "backup " << i << ": " << run.Err.toStdString();
        EXPECT_EQ(IntegrityCheck(run.Out.trimmed()), "ok") << run.Out.toStdString();
    }
    for (int i = 0; i < 20; ++i) {
        const TToolRun run = RunCli({"copy-program", "--program-dir", dir.Path(),
                                     QString::number(source), QStringLiteral("Copy %1").arg(i)});
        ASSERT_EQ(run.ExitCode, 0) << "copy " << i << ": " << run.Err.toStdString();
    }
    // The pattern matches the names "Copy 0" to "Copy 19" and not "Source", so 20 proves every
    // copy was written.
    EXPECT_EQ(Count(dir.File("Data.db"), "SELECT count(*) FROM Therapy WHERE Name LIKE 'Copy %'"),
              20);
}

TEST(CliBusy, ALockIsWaitedForAndOneHeldBeyondTheWaitIsCalledBusy) {
    TempDir dir;
    const int source = MakePractice(dir.Path());
    QString backup;
    // A return of 1 is taken as success. The backup's path is written into backup and used later
    // by the restore command.
    ASSERT_EQ(BackupDatabase(dir.Path(), dir.File("Data.db"), backup), 1);
    const QStringList copy = {"copy-program", "--program-dir", dir.Path(), QString::number(source),
                              "Copy"};
    const QStringList restore = {"restore", "--program-dir", dir.Path(), backup};
    const QStringList save = {"backup", "--program-dir", dir.Path()};
    {
        // Held longer than the wait of earlier releases, shorter than the program's.
        TWriter writer(dir.File("Data.db"), "hold", 2500);
        ASSERT_TRUE(writer.Locked());
        // The writer still holds its lock here, so exit code 0 means the tool waited for the lock
        // instead of failing at once.
        const TToolRun run = RunCli(copy);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        // Makes sure the writer let go and exited cleanly before the next block takes a lock of
        // its own.
        ASSERT_TRUE(writer.Finish());
    }
    {
        TWriter writer(dir.File("Data.db"), "hold", 2500);
        ASSERT_TRUE(writer.Locked());
        const TToolRun run = RunCli(restore);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        ASSERT_TRUE(writer.Finish());
    }
    // A lock that outlasts the wait (made short here) is named as such, in one line.
    const QMap<QString, QString> shortWait{{"VELQUIN_DB_BUSY_TIMEOUT_MS", "300"}};
    // A 5000 ms hold is far longer than the 300 ms wait set below, so each command runs out of
    // time while the lock still stands.
    TWriter writer(dir.File("Data.db"), "hold", 5000);
    ASSERT_TRUE(writer.Locked());
    for (const QStringList& args : {copy, restore, save}) {
        // Puts the command's name on every failure inside this iteration.
        SCOPED_TRACE(args.front().toStdString());
        ExpectOneLine(RunCli(args, shortWait), QStringLiteral("is busy"));
    }
}

TEST(CliRestore, AMissingFileIsCalledMissingAndAForeignOneForeign) {
    TempDir dir;
    MakePractice(dir.Path());
    ExpectOneLine(RunCli({"restore", "--program-dir", dir.Path(), dir.File("gone.bak")}),
                  dir.File("gone.bak") + " does not exist.");
    // A valid SQLite file whose only table is Notes, so the refusal has to come from its contents
    // and not from its format.
    MakeDatabase(dir.File("notes.bak"), {"CREATE TABLE Notes (Text TEXT)"});
    ExpectOneLine(RunCli({"restore", "--program-dir", dir.Path(), dir.File("notes.bak")}),
                  dir.File("notes.bak") + " is not a Program Manager database.");
}

TEST(CliRestore, RowsInALogFileBesideTheBackupComeAlong) {
    TempDir dir;
    MakePractice(dir.Path());
    // A backup taken in write-ahead-log mode whose last rows are still in its log file.
    ASSERT_TRUE(QFile::copy(dir.File("Data.db"), dir.File("wal.bak")));
    {
        TSqliteDb db;
        ASSERT_TRUE(db.Open(dir.File("wal.bak"), TSqliteDb::OpenMode::ReadWrite));
        // With automatic checkpoints off, the inserted row stays in the -wal file and does not
        // reach the main file.
        db.Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
        db.Exec("INSERT INTO Patient (Name, FirstName) VALUES ('Log', 'Only')");
        // Both copies are taken while the connection is still open, so the log file exists next to
        // the file.
        ASSERT_TRUE(QFile::copy(dir.File("wal.bak"), dir.File("logged.bak")));
        // The copied log is named after logged.bak, so SQLite pairs the two when the backup is
        // opened.
        ASSERT_TRUE(QFile::copy(dir.File("wal.bak-wal"), dir.File("logged.bak-wal")));
    }
    const TToolRun run = RunCli({"restore", "--program-dir", dir.Path(), dir.File("logged.bak")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // This row existed only in the log, so finding it proves the log was read during the restore.
    EXPECT_EQ(Count(dir.File("Data.db"), "SELECT count(*) FROM Patient WHERE Name = 'Log'"), 1);
    TSqliteDb db;
    ASSERT_TRUE(db.Open(dir.File("Data.db"), TSqliteDb::OpenMode::ReadOnly));
    auto mode = db.Prepare("PRAGMA journal_mode;");
    ASSERT_TRUE(mode.Step());
    // The restored database is in rollback mode "delete", and no log file is left beside it.
    EXPECT_EQ(mode.Text(0), "delete");
    EXPECT_FALSE(QFileInfo::exists(dir.File("Data.db-wal")));
}
