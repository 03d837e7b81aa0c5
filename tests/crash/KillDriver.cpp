// The kill driver: velquin-cli runs each writing operation on a practice folder and is
// killed (SIGKILL) at a random moment, as a power cut or a crash would end it. After every
// kill the database must be whole (integrity check "ok"), every program must keep at least
// the days its DayCount promises, no session may be left without a day, every backup must be
// whole or absent, a restored database must be the old one or the new one whole, and the next
// command must open the practice.
//
//   crash_kill_driver [--kills N] [--seed S]
//
// Prints kills / runs that ended before their kill / inconsistencies per operation; exits 1
// when any inconsistency was found.
#include <signal.h>
#include <sys/types.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <functional>
#include <random>

#include "DBData.h"
#include "Folders.h"
#include "Sqlite.h"

using namespace velquin;

namespace {

const QString kCli = QStringLiteral(CLI_EXE);

/// Runs velquin-cli to its end; the exit code, -1 when it did not end normally.
int RunCli(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(kCli, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

QString DatabaseOf(const QString& dir) {
    return TDBDataModule::ResolveDatabasePath(TFolders::Resolve(dir));
}

long long Count(TDbConnection& db, const char* sql) {
    auto q = db.Prepare(QString::fromLatin1(sql));
    return q.Step() ? q.Int(0) : -1;
}

/// What one database holds, as far as the checks need it.
struct TState {
    bool Opened = false;
    QString Integrity;
    long long Programs = -1;
    long long ShortPrograms = -1;  ///< programs with fewer days than their DayCount
    long long LooseSessions = -1;  ///< sessions no day refers to
};

TState ReadState(const QString& file, TSqliteDb::OpenMode mode) {
    TState s;
    TSqliteDb db;
    // Opening for writing rolls a hot journal back, as the next start of the program does.
    if (!QFile::exists(file) || !db.Open(file, mode)) return s;
    s.Opened = true;
    try {
        auto q = db.Prepare(QStringLiteral("PRAGMA integrity_check;"));
        s.Integrity = q.Step() ? q.Text(0) : QString();
        s.Programs = Count(db, "SELECT count(*) FROM Therapy;");
        s.ShortPrograms =
            Count(db,
                  "SELECT count(*) FROM Therapy t WHERE (SELECT count(DISTINCT Day_Nr) FROM "
                  "TherapyDays d WHERE d.Therapy_ID = t.ID) < t.DayCount;");
        s.LooseSessions = Count(
            db,
            "SELECT count(*) FROM Session s WHERE NOT EXISTS (SELECT 1 FROM TherapyDays d WHERE "
            "d.Session_ID = s.ID);");
    } catch (const TDbError& e) {
        s.Integrity = e.Text();
    }
    return s;
}

struct TOperation {
    QString Name;
    QStringList Args;
    /// Extra checks after a kill; returns the problems found (empty when none).
    std::function<QStringList()> Check;
};

class TDriver {
public:
    TDriver(int kills, unsigned seed) : FKills(kills), FRandom(seed) {}

    /// Kills `op` FKills times at random moments and checks the practice after each kill.
    int Run(const QString& dir, const TOperation& op) {
        TState before = ReadState(DatabaseOf(dir), TSqliteDb::OpenMode::ReadWrite);
        // One whole run gives the span inside which the kills fall.
        QElapsedTimer timer;
        timer.start();
        if (RunCli(op.Args) != 0) {
            std::printf("%s: the operation fails without a kill\n", qPrintable(op.Name));
            return 1;
        }
        qint64 spanUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
        int kills = 0, finished = 0, inconsistencies = 0;
        while (kills < FKills && finished < 10 * FKills) {
            QProcess p;
            p.start(kCli, op.Args);
            if (!p.waitForStarted(10000)) return 1;
            const qint64 moment = std::uniform_int_distribution<qint64>(0, spanUs)(FRandom);
            QThread::usleep(static_cast<unsigned long>(moment));
            if (::kill(static_cast<pid_t>(p.processId()), 0) == 0 &&
                p.state() == QProcess::Running &&
                ::kill(static_cast<pid_t>(p.processId()), SIGKILL) == 0) {
                p.waitForFinished(10000);
                // A process that ended by itself between the test and the signal is no kill.
                if (p.exitStatus() == QProcess::CrashExit)
                    ++kills;
                else
                    ++finished;
            } else {
                p.waitForFinished(10000);
                ++finished;
            }
            // A run that ended before its moment shows the span was measured on a slow run
            // (a busy machine): the next moments are drawn from a shorter one.
            if (p.exitStatus() == QProcess::NormalExit)
                spanUs = std::max<qint64>(1000, std::min(spanUs, moment * 9 / 10));
            QStringList problems = CheckPractice(dir, before);
            // A fault is counted once, by the kill that made it, not again by every later check.
            before = ReadState(DatabaseOf(dir), TSqliteDb::OpenMode::ReadOnly);
            if (op.Check) problems += op.Check();
            if (!problems.isEmpty()) {
                ++inconsistencies;
                for (const QString& line : problems)
                    std::printf("  %s: %s\n", qPrintable(op.Name), qPrintable(line));
            }
        }
        std::printf("%-15s kills=%d finished-before-kill=%d inconsistencies=%d\n",
                    qPrintable(op.Name), kills, finished, inconsistencies);
        std::fflush(stdout);
        return (inconsistencies == 0 && kills == FKills) ? 0 : 1;
    }

private:
    static QStringList CheckPractice(const QString& dir, const TState& before) {
        QStringList problems;
        const TState s = ReadState(DatabaseOf(dir), TSqliteDb::OpenMode::ReadWrite);
        if (!s.Opened) problems << QStringLiteral("the database does not open");
        if (s.Integrity != QLatin1String("ok"))
            problems << QStringLiteral("integrity check: ") + s.Integrity;
        if (s.ShortPrograms > before.ShortPrograms)
            problems << QStringLiteral("%1 programs with fewer days than their DayCount")
                            .arg(s.ShortPrograms);
        if (s.LooseSessions > before.LooseSessions)
            problems << QStringLiteral("%1 sessions without a day").arg(s.LooseSessions);
        if (RunCli({"db-info", "--program-dir", dir}) != 0)
            problems << QStringLiteral("db-info fails");
        return problems;
    }

    int FKills;
    std::mt19937 FRandom;
};

/// A practice folder with the sample practice in it.
bool MakePractice(const QString& dir) {
    QDir().mkpath(dir);
    return RunCli({"sample-practice", "--program-dir", dir}) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int kills = 20;
    unsigned seed = std::random_device{}();
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--kills")) kills = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seed")) seed = args[i + 1].toUInt();
    }
    std::printf("seed=%u kills per operation=%d\n", seed, kills);
    const QString root = QDir::temp().filePath(
        QStringLiteral("velquin-kill-%1").arg(QCoreApplication::applicationPid()));
    QDir(root).removeRecursively();
    // The folder goes on every way out, also when a step before the kills fails.
    struct TRemoveAtEnd {
        QString Path;
        ~TRemoveAtEnd() { QDir(Path).removeRecursively(); }
    } removeAtEnd{root};
    const QString dir = root + QStringLiteral("/practice");
    const QString other = root + QStringLiteral("/other");
    if (!MakePractice(dir) || !MakePractice(other)) {
        std::printf("the sample practices could not be made\n");
        return 1;
    }
    TDriver driver(kills, seed);
    int status = 0;

    // A twenty-day customized copy of the first template, exported as the file to import.
    QString copied;
    RunCli({"copy-program", "--program-dir", dir, "1", "Twenty days", "--days", "20"}, &copied);
    const int programID = copied.section(u'=', 1, 1).section(u' ', 0, 0).toInt();
    const QString programFile = root + QStringLiteral("/program.dat");
    if (programID <= 0 ||
        RunCli({"export-program", "--program-dir", dir, QString::number(programID), programFile,
                "--level", "Level 4"}) != 0) {
        std::printf("no program file to import\n");
        return 1;
    }
    status |= driver.Run(
        dir, {"import-program",
              {"import-program", "--program-dir", dir, programFile, "--as-level", "Level 4"},
              {}});
    status |= driver.Run(dir, {"copy-program",
                               {"copy-program", "--program-dir", dir, QString::number(programID),
                                "Copy", "--days", "20"},
                               {}});
    status |= driver.Run(
        dir, {"import-db",
              {"import-db", "--program-dir", dir, DatabaseOf(other), "--custom-and-clients"},
              {}});

    // Backups: every file under a backup name must be a whole copy of the database.
    const QString database = DatabaseOf(dir);
    auto backupsWhole = [&]() {
        QStringList problems;
        const TState source = ReadState(database, TSqliteDb::OpenMode::ReadOnly);
        const QDir folder(dir);
        for (const QString& name : folder.entryList({"*.bak"}, QDir::Files)) {
            const TState b = ReadState(folder.filePath(name), TSqliteDb::OpenMode::ReadOnly);
            if (b.Integrity != QLatin1String("ok") || b.Programs != source.Programs)
                problems << QStringLiteral("backup %1 is not whole (%2)").arg(name, b.Integrity);
        }
        // A day holds a hundred backups; the next run starts from none.
        for (const QString& name : folder.entryList(QDir::Files))
            if (name.endsWith(QLatin1String(".bak")) || name.contains(QLatin1String(".bak.")) ||
                name.startsWith(QLatin1String("data_")))
                QFile::remove(folder.filePath(name));
        return problems;
    };
    status |= driver.Run(dir, {"backup", {"backup", "--program-dir", dir}, backupsWhole});

    // Restore: the database in use is the previous one or the restored one, whole.
    const QString restoreFile = root + QStringLiteral("/restore.db");
    QFile::copy(DatabaseOf(other), restoreFile);
    const long long restoredPrograms =
        ReadState(restoreFile, TSqliteDb::OpenMode::ReadOnly).Programs;
    long long previousPrograms = ReadState(database, TSqliteDb::OpenMode::ReadOnly).Programs;
    auto oldOrNew = [&]() {
        QStringList problems;
        const long long now = ReadState(database, TSqliteDb::OpenMode::ReadOnly).Programs;
        if (now != previousPrograms && now != restoredPrograms)
            problems << QStringLiteral("the database holds %1 programs, neither %2 nor %3")
                            .arg(now)
                            .arg(previousPrograms)
                            .arg(restoredPrograms);
        previousPrograms = now;
        return problems;
    };
    status |=
        driver.Run(dir, {"restore", {"restore", "--program-dir", dir, restoreFile}, oldOrNew});

    return status;
}
