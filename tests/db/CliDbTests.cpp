// velquin-cli db-info as a process: inspection never creates, upgrades or writes a file.
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <functional>
#include <thread>

#include "DbFixture.h"
#include "Postgres.h"
#include "ProcessSupport.h"
#include "WholePrograms.h"

using namespace velquin;
using namespace velquin::test;

namespace {
TToolRun RunCli(const QStringList& args) {
    return RunTool(QStringLiteral(CLI_EXE), args);
}
}  // namespace

TEST(CliDb, DbInfoReadsAnOlderDatabaseWithoutUpgradingIt) {
    TempDir dir;
    MakeTwoEraDatabase(dir.File("Data.db"));
    const QByteArray before = dir.Read("Data.db");
    const TToolRun run = RunCli({"db-info", "--program-dir", dir.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out,
              "Patient=1\nDevice=0\nTherapy=2\nTherapyDays=1\nSession=1\nHeadsetType=missing\n"
              "PredefinedFilter=5\n");
    EXPECT_TRUE(dir.Read("Data.db") == before) << "the file was changed";
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"Data.db"});
}

TEST(CliDb, DbInfoRefusesMissingAndForeignFilesInOneLine) {
    struct Case {
        const char* Name;
        std::function<void(const TempDir&)> Make;
        QString Error;  // after the folder
    };
    const Case cases[] = {
        {"missing", [](const TempDir&) {}, " does not exist."},
        {"zero-length", [](const TempDir& d) { d.Write("Data.db", {}); },
         " is not a Program Manager database."},
        {"foreign",
         [](const TempDir& d) {
             MakeDatabase(d.File("Data.db"), {"CREATE TABLE Notes (Text TEXT)",
                                              "INSERT INTO Notes VALUES ('keep me')"});
         },
         " is not a Program Manager database."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.Make(dir);
        const QByteArray before = dir.Read("Data.db");
        const QStringList filesBefore = QDir(dir.Path()).entryList(QDir::Files);
        const TToolRun run = RunCli({"db-info", "--program-dir", dir.Path()});
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        EXPECT_TRUE(run.Out.isEmpty()) << c.Name;
        EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.startsWith("velquin-cli: ")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.trimmed().endsWith(dir.File("Data.db") + c.Error))
            << run.Err.toStdString();
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), filesBefore) << c.Name;
        EXPECT_TRUE(dir.Read("Data.db") == before) << c.Name;
    }
}

namespace {
/// One practice folder whose settings file names a fresh database on the tests' server.
class CliOnServer : public ::testing::TestWithParam<TDbEngine> {};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, CliOnServer, ::testing::Values(TDbEngine::PostgreSQL),
                         EngineName);

namespace {
/// Every row of the practice, with the creation dates left out: a program made by one run
/// can fall into another second than its twin of the other run.
std::string RowsWithoutDates(TDbConnection& db) {
    QStringList rows = Rows(db);
    static const QRegularExpression date(QStringLiteral("createdate=[-0-9]+[ T][0-9:.]+"));
    for (QString& row : rows) row.replace(date, QStringLiteral("createdate=*"));
    return rows.join(u'\n').toStdString();
}
}  // namespace

TEST_P(CliOnServer, TheCommandsDoOnTheServerWhatTheyDoOnAFile) {
    TPgServer* server = TPgServer::Shared();
    ASSERT_TRUE(server) << TPgServer::StartError().toStdString();
    TempDir fileDir, serverDir, work;
    const QString practice = ServerPracticeIn(serverDir.Path());
    ASSERT_FALSE(practice.isEmpty());
    // The same commands on both: the same answers, the same rows afterwards, the program file
    // byte for byte. "@NAME" stands for an ID an earlier step printed; refusals are compared
    // as the rest.
    struct Step {
        bool Refused;
        QStringList Args;
    };
    const Step steps[] = {
        {false, {"sample-practice"}},
        {false, {"init-db"}},
        {false, {"db-info"}},
        {false, {"list-programs"}},
        {false, {"copy-program", "1", "Copy of one", "--days", "3"}},
        {false, {"export-program", "@CUSTOM", "@OUT", "--level", "Level 1"}},
        {false, {"import-program", "@IN", "--as-level", "Level 4"}},
        {false, {"new-program", "Mine", "--days", "3", "--er"}},
        {false, {"new-client", "Rossi", "Anna", "--program", "1", "--program", "@NEW"}},
        {false, {"paste-day", "1", "1", "@NEW", "3"}},
        {false, {"set-session", "@NEW", "1", "2", "presession", "60"}},
        {false, {"set-session", "@CLIENTPROGRAM", "1", "1", "c12", "-9"}},
        {false, {"set-session", "@NEW", "2", "4", "minutes", "25"}},
        {false, {"set-session", "@NEW", "3", "3", "bone", "2"}},
        {false, {"set-session", "@NEW", "3", "1", "c21", "-12"}},
        {false, {"new-client", "Bianchi", "Luca"}},
        {true, {"set-session", "@NEW", "1", "1", "volume", "3"}},
        {true, {"delete-program", "1"}},
        {true, {"delete-program", "999999"}},
        {true, {"new-client", "Bianchi", "Luca", "--program", "@CLIENTPROGRAM"}},
        {true, {"paste-day", "1", "99", "@NEW", "1"}},
        {true, {"set-session", "@NEW", "9", "1", "delay", "8"}},
        {false, {"delete-program", "@CLIENTPROGRAM"}},
        {false, {"delete-program", "@NEW"}},
        {false, {"list-programs"}},
        {false, {"db-info"}},
    };
    QMap<QString, QString> ids;
    for (const auto& [refused, step] : steps) {
        const std::string what = step.join(' ').toStdString();
        QString results[2];
        QByteArray files[2];
        for (int i = 0; i < 2; ++i) {
            const TempDir& dir = i == 0 ? fileDir : serverDir;
            QStringList args{step.front(), "--program-dir", dir.Path()};
            for (const QString& a : step.mid(1)) {
                if (a == "@OUT" || a == "@IN")
                    args << work.File(QStringLiteral("p%1.dat").arg(i));
                else if (a.startsWith(u'@'))
                    args << ids.value(a);
                else
                    args << a;
            }
            const TToolRun run = RunCli(args);
            // Where the database is differs, by design.
            const QString out = QString(run.Out).remove(QRegularExpression(" database=.*"));
            results[i] = QStringLiteral("%1|%2|%3").arg(run.ExitCode).arg(out, run.Err);
            if (i == 1) continue;
            // A sample CUSTOM template goes out: its creation date is the same on both (a
            // copy made now could fall into another second on the second run).
            if (step.front() == "list-programs" && !ids.contains("@CUSTOM"))
                for (const QString& line : run.Out.split(u'\n'))
                    if (line.section(u'\t', 1, 1) == "CUSTOM") {
                        ids["@CUSTOM"] = line.section(u'\t', 0, 0);
                        break;
                    }
            // "created=ID days=N" and "client=ID programs=ID,ID".
            if (step.front() == "new-program")
                ids["@NEW"] = run.Out.section(u'=', 1, 1).section(u' ', 0, 0);
            if (step.front() == "new-client" && !ids.contains("@CLIENTPROGRAM"))
                ids["@CLIENTPROGRAM"] = run.Out.section(u'=', 2, 2).section(u',', 0, 0);
        }
        for (int i = 0; i < 2; ++i)
            if (step.front() == "export-program")
                files[i] = work.Read(QStringLiteral("p%1.dat").arg(i));
        EXPECT_EQ(results[1], results[0]) << what;
        EXPECT_TRUE(results[0].startsWith(refused ? "1|" : "0|"))
            << what << ": " << results[0].toStdString();
        EXPECT_TRUE(files[0] == files[1]) << what;
        if (step.front() == "export-program") {
            EXPECT_GT(files[0].size(), 0);
        }
        TSqliteDb file;
        ASSERT_TRUE(file.Open(fileDir.File("Data.db"), TSqliteDb::OpenMode::ReadOnly));
        TPgDb onServer;
        ASSERT_TRUE(onServer.Open(practice)) << onServer.LastError().toStdString();
        EXPECT_EQ(RowsWithoutDates(onServer), RowsWithoutDates(file)) << what;
    }
    // A backup of the server's practice is the same kind of file as a file practice's; an
    // import writes into the server, and restoring the backup takes it back.
    const auto run = [&](const QStringList& step) {
        return RunCli(QStringList{step.front(), "--program-dir", serverDir.Path()} + step.mid(1));
    };
    const TToolRun info = run({"db-info"});
    const TToolRun backup = run({"backup"});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Err.toStdString();
    const QString bak = backup.Out.trimmed();
    EXPECT_TRUE(bak.startsWith(serverDir.Path()) && bak.endsWith("_00.bak")) << bak.toStdString();
    EXPECT_EQ(TDBDataModule::ClassifyDatabaseFile(bak), TDbFileKind::Program);
    const TToolRun import = run({"import-db", fileDir.File("Data.db"), "--custom-and-clients"});
    EXPECT_EQ(import.ExitCode, 0) << import.Err.toStdString();
    EXPECT_TRUE(import.Out.startsWith("templates=")) << import.Out.toStdString();
    EXPECT_NE(run({"db-info"}).Out, info.Out);
    const TToolRun restore = run({"restore", bak});
    EXPECT_EQ(restore.ExitCode, 0) << restore.Err.toStdString();
    EXPECT_EQ(run({"db-info"}).Out, info.Out);
    // The sample goes only into a database without a practice in it.
    const TToolRun again = RunCli({"sample-practice", "--program-dir", serverDir.Path()});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains("already has a database")) << again.Err.toStdString();
    const TToolRun after = RunCli({"db-info", "--program-dir", serverDir.Path()});
    EXPECT_EQ(after.Out, RunCli({"db-info", "--program-dir", fileDir.Path()}).Out);
}

TEST_P(CliOnServer, TwoCommandLinesWritingAtOnceLeaveEveryProgramWhole) {
    TempDir dir, work;
    const QString practice = ServerPracticeIn(dir.Path());
    ASSERT_FALSE(practice.isEmpty());
    const QStringList at{"--program-dir", dir.Path()};
    const TToolRun sample = RunCli(QStringList{"sample-practice"} + at);
    ASSERT_EQ(sample.ExitCode, 0) << sample.Err.toStdString();
    // A CUSTOM program of the sample goes out as the file both import.
    QString custom;
    for (const QString& line : RunCli(QStringList{"list-programs"} + at).Out.split(u'\n'))
        if (line.section(u'\t', 1, 1) == "CUSTOM") {
            custom = line.section(u'\t', 0, 0);
            break;
        }
    ASSERT_FALSE(custom.isEmpty());
    const TToolRun out = RunCli(QStringList{"export-program"} + at +
                                QStringList{custom, work.File("p.dat"), "--level", "Level 1"});
    ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    auto programs = [&] {
        TPgDb db;
        EXPECT_TRUE(db.Open(practice)) << db.LastError().toStdString();
        auto q = db.Prepare(QStringLiteral("SELECT count(*) FROM Therapy"));
        return q.Step() ? q.Int(0) : -1;
    };
    const long long before = programs();

    // Each command line copies (with a day count of its own) and imports programs in turn,
    // each operation a process of its own; VELQUIN_CONCURRENCY_OPS asks for a longer run.
    const int ops = qEnvironmentVariableIntValue("VELQUIN_CONCURRENCY_OPS") > 0
                        ? qEnvironmentVariableIntValue("VELQUIN_CONCURRENCY_OPS")
                        : 12;
    QStringList failures[2];
    auto worker = [&](int w) {
        for (int i = 0; i < ops; ++i) {
            const QString name = QStringLiteral("W%1 op %2").arg(w).arg(i);
            const QStringList args =
                i % 2 == 0 ? QStringList{"copy-program"} + at +
                                 QStringList{"1", name, "--days", QString::number(1 + i % 5)}
                           : QStringList{"import-program"} + at +
                                 QStringList{work.File("p.dat"), "--as-level", "Level 4"};
            const TToolRun run = RunCli(args);
            if (run.ExitCode != 0) failures[w] << name + QStringLiteral(": ") + run.Err;
        }
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_TRUE(failures[0].isEmpty()) << failures[0].join('\n').toStdString();
    EXPECT_TRUE(failures[1].isEmpty()) << failures[1].join('\n').toStdString();
    EXPECT_EQ(programs(), before + 2 * ops);

    TPgDb db;
    ASSERT_TRUE(db.Open(practice)) << db.LastError().toStdString();
    EXPECT_EQ(BrokenPracticeRules(db), QStringList());
    // The copies' slots are there: the checks above looked at something.
    auto copied = db.Prepare(QStringLiteral(
        "SELECT count(*) FROM TherapyDays d JOIN Therapy t ON t.ID = d.Therapy_ID WHERE t.Name "
        "LIKE 'W_ op %'"));
    ASSERT_TRUE(copied.Step());
    long long expected = 0;
    for (int i = 0; i < ops; i += 2) expected += 2 * 4 * (1 + i % 5);
    EXPECT_EQ(copied.Int(0), expected);
}

TEST_P(CliOnServer, AWorkstationStartsWhileAnotherOneIsWriting) {
    TempDir dir;
    const QString practice = ServerPracticeIn(dir.Path());
    ASSERT_FALSE(practice.isEmpty());
    const QStringList at{"--program-dir", dir.Path()};
    ASSERT_EQ(RunCli(QStringList{"sample-practice"} + at).ExitCode, 0);
    // Another workstation is in the middle of a change of every table a start looks at.
    TPgDb other;
    ASSERT_TRUE(other.Open(practice)) << other.LastError().toStdString();
    TTransaction change(other);
    for (const char* table : {"Patient", "Device", "Therapy", "TherapyDays", "Session"})
        other.Exec(QStringLiteral("UPDATE %1 SET ID = ID WHERE ID = 1").arg(QLatin1String(table)));
    // The start neither waits for it nor takes it down.
    QElapsedTimer clock;
    clock.start();
    const TToolRun start = RunTool(QStringLiteral(CLI_EXE), QStringList{"init-db"} + at, {}, 8000);
    EXPECT_EQ(start.ExitCode, 0) << start.Err.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    change.Commit();
}

// Inspection of a server database that holds no practice: refused in one line that says
// whether it is empty or another program's, and the database keeps exactly the tables it had
// (none are made, none are dropped).
TEST_P(CliOnServer, DbInfoRefusesAnEmptyOrForeignDatabaseUntouched) {
    TPgServer* server = TPgServer::Shared();
    ASSERT_TRUE(server) << TPgServer::StartError().toStdString();
    for (const bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "foreign" : "empty");
        TempDir dir;
        const QString practice = ServerPracticeIn(dir.Path());
        TPgDb db;
        ASSERT_TRUE(db.Open(practice)) << db.LastError().toStdString();
        if (foreign) {
            db.Exec(QStringLiteral("CREATE TABLE Notes (Text varchar(255))"));
            db.Exec(QStringLiteral("INSERT INTO Notes VALUES ('keep me')"));
        }
        const auto tables = [&] {
            QStringList out;
            auto q = db.Prepare(QStringLiteral(
                "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                "current_schema() ORDER BY table_name"));
            while (q.Step()) out << q.Text(0);
            return out;
        };
        const QStringList before = tables();
        const TToolRun run = RunCli({"db-info", "--program-dir", dir.Path()});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
        EXPECT_EQ(run.Err.toStdString(),
                  std::string("velquin-cli: Could not open Database! (") +
                      (foreign ? "The database on the server holds tables of another program."
                               : "The database on the server holds no practice yet.") +
                      ")\n");
        EXPECT_EQ(tables(), before);
        if (foreign) {
            auto q = db.Prepare(QStringLiteral("SELECT Text FROM Notes"));
            ASSERT_TRUE(q.Step());
            EXPECT_EQ(q.Text(0), "keep me");
        }
    }
}
