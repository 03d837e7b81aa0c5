// velquin-cli migrate as a process: a practice moved between a file and the tests' server.
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <memory>

#include "DbFixture.h"
#include "Postgres.h"
#include "PracticeCopy.h"
#include "ProcessSupport.h"
#include "Settings.h"

using namespace velquin;
using namespace velquin::test;

namespace {

TToolRun RunCli(const QStringList& args) {
    return RunTool(QStringLiteral(CLI_EXE), args);
}

/// A connection to a file (read only) or to the server, as `path` names it.
std::unique_ptr<TDbConnection> Connect(const QString& path) {
    if (IsServerConnectionString(path)) {
        auto db = std::make_unique<TPgDb>();
        EXPECT_TRUE(db->Open(path)) << db->LastError().toStdString();
        return db;
    }
    auto db = std::make_unique<TSqliteDb>();
    EXPECT_TRUE(db->Open(path, TSqliteDb::OpenMode::ReadOnly)) << path.toStdString();
    return db;
}

QStringList RowsOf(const QString& path) {
    return Rows(*Connect(path));
}

/// A practice folder: the sample practice in Data.db, some rows with IDs beyond the others
/// and texts that need care, and a settings file with a setting of its own.
class TSourcePractice {
public:
    TSourcePractice() {
        Settings = Dir.Write("velquin-program-manager.ini", "[Update]\nAutomaticSWInstall=0\n");
        const TToolRun sample = RunCli({"sample-practice", "--program-dir", Dir.Path()});
        EXPECT_EQ(sample.ExitCode, 0) << sample.Err.toStdString();
        TSqliteDb db;
        EXPECT_TRUE(db.Open(Dir.File("Data.db"), TSqliteDb::OpenMode::ReadWrite));
        db.Exec(
            "INSERT INTO Patient (ID,Name,FirstName,Birthdate,Comment) VALUES (40,'Ödön \"O''B\"',"
            "'Zoë',NULL,'line one\nline two');"
            "INSERT INTO Device (ID,Serial,OwnerInfo1) VALUES (50,'SN-50','Praxis');"
            "UPDATE Therapy SET AutoPlay = 1, CreateDate = '2024-02-29 23:59:58' WHERE ID = "
            "(SELECT max(ID) FROM Therapy);");
    }
    TempDir Dir;
    QString Settings;
    QStringList Migrate(const QString& target, const QStringList& more = {}) const {
        const TToolRun run =
            RunCli(QStringList{"migrate", "--program-dir", Dir.Path(), "--to", target} + more);
        return {QString::number(run.ExitCode), run.Out, run.Err};
    }
    QString DatabasePath() const { return TSettings::Read(Settings).DatabasePath; }
};

/// A failed or refused move: one line on standard error, nothing on standard output.
void ExpectOneLineRefusal(const QStringList& run) {
    EXPECT_EQ(run[0], "1") << run[2].toStdString();
    EXPECT_TRUE(run[1].isEmpty()) << run[1].toStdString();
    EXPECT_TRUE(run[2].startsWith("velquin-cli: ")) << run[2].toStdString();
    EXPECT_EQ(run[2].count(u'\n'), 1) << run[2].toStdString();
}

/// The engine of the target of each move.
class CliMigrate : public ::testing::TestWithParam<TDbEngine> {
protected:
    void SetUp() override {
        if (GetParam() == TDbEngine::PostgreSQL) {
            Server = TPgServer::Shared();
            ASSERT_TRUE(Server) << TPgServer::StartError().toStdString();
        }
    }
    /// A new, empty database of the test's engine (a file that is not there yet).
    QString NewTarget() {
        return Server ? Server->NewEmptyPractice()
                      : Targets.File(QStringLiteral("target%1.db").arg(++FTargets));
    }
    /// A database of the test's engine as the program's first start leaves it.
    QString FirstStarted() {
        const QString path = NewTarget();
        TempDir folder;
        folder.Write("velquin-program-manager.ini", "[Database]\nPath=" + path.toUtf8() + "\n");
        const TToolRun init = RunCli({"init-db", "--program-dir", folder.Path()});
        EXPECT_EQ(init.ExitCode, 0) << init.Err.toStdString();
        return path;
    }
    /// Runs statements on a database of the test's engine.
    static void Exec(const QString& path, const QString& sql) {
        if (IsServerConnectionString(path)) {
            TPgDb db;
            ASSERT_TRUE(db.Open(path)) << db.LastError().toStdString();
            db.Exec(sql);
        } else {
            TSqliteDb db;
            ASSERT_TRUE(db.Open(path, TSqliteDb::OpenMode::ReadWriteCreate));
            db.Exec(sql);
        }
    }
    TPgServer* Server = nullptr;
    TempDir Targets;

private:
    int FTargets = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, CliMigrate,
                         ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

/// The way to the server and back: a practice on PostgreSQL only.
class CliMigrateServer : public CliMigrate {};
INSTANTIATE_TEST_SUITE_P(Engines, CliMigrateServer, ::testing::Values(TDbEngine::PostgreSQL),
                         EngineName);

}  // namespace

TEST_P(CliMigrateServer, ARoundTripThroughTheServerGivesTheSameRowsAndNewIDsFollowTheHighest) {
    const TSourcePractice practice;
    const QString file = practice.Dir.File("Data.db");
    const QStringList before = RowsOf(file);
    ASSERT_GT(before.size(), 50);
    const QByteArray settings = practice.Dir.Read("velquin-program-manager.ini");

    // Left as it was by the keep option: the copy is made, the practice stays on its file.
    const QString trial = NewTarget();
    const QStringList kept = practice.Migrate(trial, {"--keep-settings"});
    ASSERT_EQ(kept[0], "0") << kept[2].toStdString();
    EXPECT_EQ(practice.Dir.Read("velquin-program-manager.ini"), settings);
    EXPECT_EQ(RowsOf(trial), before);

    const QString server = NewTarget();
    const QStringList moved = practice.Migrate(server);
    ASSERT_EQ(moved[0], "0") << moved[2].toStdString();
    EXPECT_EQ(practice.DatabasePath(), server);
    EXPECT_TRUE(practice.Dir.Read("velquin-program-manager.ini").startsWith(settings));
    EXPECT_EQ(RowsOf(server), before);
    // The summary is the rows of each table, as db-info of the moved practice tells them.
    const TToolRun info = RunCli({"db-info", "--program-dir", practice.Dir.Path()});
    ASSERT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    QStringList summary = moved[1].split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(summary.takeLast(), "migrated=" + server + " settings=changed");
    summary.sort();
    QStringList counts = info.Out.split(u'\n', Qt::SkipEmptyParts);
    counts.sort();
    EXPECT_EQ(summary, counts);

    {
        // Every table's next row follows the highest moved ID.
        TPgDb db;
        ASSERT_TRUE(db.Open(server)) << db.LastError().toStdString();
        // The server's planner knows the moved rows at once: each table's statistics count
        // them.
        for (const char* table : dbdef::kTableNames) {
            auto planned = db.Prepare(QStringLiteral("SELECT (SELECT reltuples FROM pg_class WHERE "
                                                     "oid = to_regclass(lower(?1)))::bigint, "
                                                     "(SELECT count(*) FROM %1)")
                                          .arg(table));
            planned.Bind(1, QString::fromLatin1(table));
            ASSERT_TRUE(planned.Step());
            EXPECT_EQ(planned.Int(0), planned.Int(1)) << table;
        }
        db.Exec("BEGIN");
        for (const char* table : dbdef::kTableNames) {
            SCOPED_TRACE(table);
            auto highest = db.Prepare(QStringLiteral("SELECT max(ID) FROM %1").arg(table));
            ASSERT_TRUE(highest.Step());
            // A client needs a name; the other tables take their defaults.
            db.Prepare(QLatin1String(table) == "Patient"
                           ? QStringLiteral("INSERT INTO Patient (Name) VALUES ('New')")
                           : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table))
                .Run();
            EXPECT_EQ(db.LastInsertRowId(), highest.Int(0) + 1);
        }
        // The new rows are taken back: the practice stays as it was moved.
        db.Exec("ROLLBACK");
    }

    const QString back = Targets.File("back/Data.db");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(back).path()));
    const QStringList returned = practice.Migrate(back);
    ASSERT_EQ(returned[0], "0") << returned[2].toStdString();
    EXPECT_EQ(practice.DatabasePath(), back);
    EXPECT_EQ(RowsOf(back), before);
    EXPECT_EQ(RowsOf(server), before);
}

TEST_P(CliMigrate, ATargetThatIsNotEmptyIsRefusedWithNothingWritten) {
    const TSourcePractice practice;
    const QByteArray settings = practice.Dir.Read("velquin-program-manager.ini");
    struct Case {
        const char* Name;
        std::function<QString()> Make;
        QString Error;  // a part of the one line
    };
    const auto withPractice = [&] {
        const QString path = FirstStarted();
        Exec(path, "INSERT INTO Patient (Name) VALUES ('Someone else')");
        return path;
    };
    const auto withOtherTables = [&] {
        const QString path = NewTarget();
        Exec(path, "CREATE TABLE Notes (Text TEXT); INSERT INTO Notes VALUES ('keep me')");
        return path;
    };
    const bool server = GetParam() == TDbEngine::PostgreSQL;
    const Case cases[] = {
        {"a practice", withPractice, "already holds a practice"},
        {"another program's tables", withOtherTables,
         server ? "holds tables of another program" : "is not a Program Manager database"},
        {"the practice's own database",
         [&] { return server ? NewTarget() + " password=secret" : practice.Dir.File("Data.db"); },
         server ? "must not hold the database password" : "the database the practice uses now"},
    };
    const QStringList source = RowsOf(practice.Dir.File("Data.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString target = c.Make();
        const auto dump = [&] {
            auto db = Connect(target.section(" password=", 0, 0));
            QStringList out;
            for (const char* table : {"Notes", "Patient", "HeadsetType", "PredefinedFilter"})
                if (db->HasTable(table)) {
                    auto q = db->Prepare(QStringLiteral("SELECT * FROM %1").arg(table));
                    while (q.Step()) out << q.Text(1);
                }
            return out;
        };
        const QStringList before = dump();
        const QStringList run = practice.Migrate(target);
        ExpectOneLineRefusal(run);
        EXPECT_TRUE(run[2].contains(c.Error)) << run[2].toStdString();
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(practice.Dir.Read("velquin-program-manager.ini"), settings);
    }
    EXPECT_EQ(RowsOf(practice.Dir.File("Data.db")), source);
}

TEST_P(CliMigrate, AFailedCopyLeavesTheTargetWithoutPracticeAndTheSettingsAsTheyWere) {
    const bool server = GetParam() == TDbEngine::PostgreSQL;
    struct Case {
        const char* Name;
        // What the target is given after its first start; none: a new target, and a source
        // that cannot be read half way.
        const char* OnFile;
        const char* OnServer;
        bool NewTarget() const { return !OnFile; }
    };
    const Case cases[] = {
        {"a session the target refuses",
         "CREATE TRIGGER refused BEFORE INSERT ON Session BEGIN SELECT RAISE(ABORT, 'no "
         "sessions here'); END",
         "ALTER TABLE Session ADD CONSTRAINT refused CHECK (Duration < 0)"},
        // Nothing refers to a device row: only the count can tell.
        {"devices the target drops without a word",
         "CREATE TRIGGER dropped BEFORE INSERT ON Device BEGIN SELECT RAISE(IGNORE); END",
         "CREATE FUNCTION dropped() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; "
         "END'; CREATE TRIGGER dropped BEFORE INSERT ON Device FOR EACH ROW EXECUTE FUNCTION "
         "dropped()"},
        {"a source that cannot be read half way", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSourcePractice practice;
        const QByteArray settings = practice.Dir.Read("velquin-program-manager.ini");
        QString target;
        if (c.NewTarget()) {
            target = NewTarget();
            // The slots' table is copied after the others: its first page made unreadable.
            long long page = 0, size = 0;
            {
                TSqliteDb db;
                ASSERT_TRUE(db.Open(practice.Dir.File("Data.db"), TSqliteDb::OpenMode::ReadOnly));
                auto q = db.Prepare(
                    "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                    "WHERE name = 'TherapyDays'");
                ASSERT_TRUE(q.Step());
                page = q.Int(0);
                size = q.Int(1);
            }
            QFile file(practice.Dir.File("Data.db"));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.seek((page - 1) * size));
            ASSERT_EQ(file.write(QByteArray(static_cast<int>(size), '\xff')), size);
        } else {
            target = FirstStarted();
            Exec(target, server ? c.OnServer : c.OnFile);
        }
        const QStringList before = c.NewTarget() ? QStringList() : RowsOf(target);
        const QStringList run = practice.Migrate(target);
        ExpectOneLineRefusal(run);
        EXPECT_TRUE(run[2].contains("not moved")) << run[2].toStdString();
        EXPECT_EQ(practice.Dir.Read("velquin-program-manager.ini"), settings);
        if (c.NewTarget() && !server) {
            // The file this move made is gone, with every file beside it.
            const QString name = QFileInfo(target).fileName();
            EXPECT_EQ(QDir(Targets.Path()).entryList({name + "*"}, QDir::Files), QStringList());
            continue;
        }
        auto db = Connect(target);
        EXPECT_FALSE(HoldsPracticeRows(*db));
        if (!c.NewTarget()) {
            EXPECT_EQ(Rows(*db), before);
        }
    }
}
