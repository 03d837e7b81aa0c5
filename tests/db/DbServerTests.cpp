// The practice database on a PostgreSQL server: choosing it, setting it up, refusing what is
// not ours; and the translation of the system's SQL parameters for the server.
#include <QDir>
#include <chrono>
#include <functional>
#include <thread>

#include "Backup.h"
#include "DB_Def.h"
#include "DbFixture.h"
#include "Postgres.h"

using namespace velquin;
using namespace velquin::test;

TEST(ServerSql, ParametersBecomeNumberedAsSqliteNumbersThem) {
    struct Case {
        const char* Sql;
        const char* Server;
        int Count;
    };
    const Case cases[] = {
        {"SELECT ?1, ?2", "SELECT $1, $2", 2},
        {"VALUES (?1,?2,:CD,?4)", "VALUES ($1,$2,$3,$4)", 4},
        {"SELECT ?1,?2,?3,'0',x,?4,?5,:CD FROM T WHERE ID = ?7",
         "SELECT $1,$2,$3,'0',x,$4,$5,$6 FROM T WHERE ID = $7", 7},
        {"?, ?, ?", "$1, $2, $3", 3},
        {"WHERE a = :n OR b = :n", "WHERE a = $1 OR b = $1", 1},
        {"SELECT '?1 :x' || ?1", "SELECT '?1 :x' || $1", 1},
        {"SELECT 'it''s ?' = ?1", "SELECT 'it''s ?' = $1", 1},
        {"SELECT \"a?b\" = ?2", "SELECT \"a?b\" = $2", 2},
        {"SELECT x::text = :n", "SELECT x::text = $1", 1},
        {"-- ?9 :x\nSELECT ?1", "-- ?9 :x\nSELECT $1", 1},
        {"SELECT 1", "SELECT 1", 0},
    };
    for (const Case& c : cases) {
        QHash<QByteArray, int> names;
        int count = -1;
        EXPECT_EQ(ServerPlaceholders(QString::fromUtf8(c.Sql), &names, &count),
                  QByteArray(c.Server))
            << c.Sql;
        EXPECT_EQ(count, c.Count) << c.Sql;
    }
}

TEST(ServerSql, ConnectionStringsAreToldFromFileNames) {
    struct Case {
        const char* Path;
        bool Server, Password;
    };
    const Case cases[] = {
        {"postgresql://practice@db.example/velquin", true, false},
        {"postgres://db.example/velquin", true, false},
        {"host=db.example dbname=velquin user=practice", true, false},
        {"service=practice", true, false},
        {"dbname=velquin password=secret", true, true},
        {"postgresql://practice:secret@db.example/velquin", true, true},
        {"Data.db", false, false},
        {"/srv/practice/a=b.db", false, false},
        {"\\\\server\\share\\Data.db", false, false},
        {"C:\\x=y.db", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsServerConnectionString(QString::fromUtf8(c.Path)), c.Server) << c.Path;
        // The connection made for the name answers for it from here on.
        const auto db = MakeDbConnection(QString::fromUtf8(c.Path));
        EXPECT_EQ(db->IsOneFile(), !c.Server) << c.Path;
        EXPECT_EQ(db->CanAttachFile(), !c.Server) << c.Path;
        if (c.Server) {
            EXPECT_EQ(ConnectionStringHasPassword(QString::fromUtf8(c.Path)), c.Password) << c.Path;
        }
    }
}

namespace {

/// A practice database on the tests' server, not opened yet.
class DbServer : public ::testing::TestWithParam<TDbEngine> {
protected:
    void SetUp() override {
        Server = TPgServer::Shared();
        ASSERT_TRUE(Server) << TPgServer::StartError().toStdString();
        Practice = Server->NewEmptyPractice();
        ASSERT_FALSE(Practice.isEmpty());
    }
    void PointAt(TModuleOn& module, const QString& path) {
        QFile ini(module.Folders.SettingsFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nPath=" + path.toUtf8() + "\n");
    }
    /// The tables of the practice's schema, by a connection of its own.
    QStringList Tables() {
        TPgDb db;
        EXPECT_TRUE(db.Open(Practice)) << db.LastError().toStdString();
        auto q = db.Prepare(
            QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                           "current_schema() ORDER BY 1"));
        QStringList out;
        while (q.Step()) out << q.Text(0);
        return out;
    }
    TPgServer* Server = nullptr;
    QString Practice;
    TempDir Dir;
};

/// The column names of every table, as a connection reads them.
QStringList Columns(TDbConnection& db) {
    QStringList out;
    for (const char* table : dbdef::kTableNames) {
        auto q = db.Prepare(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table));
        for (int i = 0; i < q.ColumnCount(); ++i)
            out << QString::fromLatin1(table) + u'.' + q.ColumnName(i).toLower();
    }
    return out;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, DbServer, ::testing::Values(TDbEngine::PostgreSQL), EngineName);

TEST_P(DbServer, EmptyDatabaseGetsTheSchemaOfAFileWithItsTypesAndReferenceRows) {
    TModuleOn server(Dir.Path());
    PointAt(server, Practice);
    ASSERT_TRUE(server.Db.DataModuleCreate()) << server.Boxes.Texts().join('|').toStdString();
    EXPECT_EQ(server.Db.Db().Engine(), TDbEngine::PostgreSQL);

    TempDir fileDir;
    TModuleOn file(fileDir.Path());
    ASSERT_TRUE(file.Db.DataModuleCreate());
    EXPECT_EQ(Columns(server.Db.Db()), Columns(file.Db.Db()));
    EXPECT_EQ(server.Db.TableRowCounts(), file.Db.TableRowCounts());

    auto types = server.Db.Db().Prepare(QStringLiteral(
        "SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || is_identity FROM "
        "information_schema.columns WHERE table_schema = current_schema() AND column_name IN "
        "('id','template','createdate','name') AND table_name IN ('therapy','patient') ORDER BY "
        "1"));
    QStringList got;
    while (types.Step()) got << types.Text(0);
    EXPECT_EQ(got, QStringList({"patient.id integer YES", "patient.name character varying NO",
                                "therapy.createdate timestamp without time zone NO",
                                "therapy.id integer YES", "therapy.name character varying NO",
                                "therapy.template boolean NO"}));

    // Opened again, it is a program database: nothing is added twice.
    TModuleOn again(Dir.Path());
    ASSERT_TRUE(again.Db.DataModuleCreate()) << again.Boxes.Texts().join('|').toStdString();
    EXPECT_EQ(again.Db.TableRowCounts(), file.Db.TableRowCounts());
}

TEST_P(DbServer, WorkstationsStartingTogetherSetUpTheSchemaOnce) {
    std::vector<std::unique_ptr<TModuleOn>> modules;
    std::vector<TempDir> dirs(4);
    for (auto& d : dirs) {
        modules.push_back(std::make_unique<TModuleOn>(d.Path()));
        PointAt(*modules.back(), Practice);
    }
    std::vector<int> opened(modules.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < modules.size(); ++i)
        threads.emplace_back([&, i] { opened[i] = modules[i]->Db.DataModuleCreate() ? 1 : 0; });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < modules.size(); ++i)
        EXPECT_EQ(opened[i], 1) << modules[i]->Boxes.Texts().join('|').toStdString();
    auto q = modules[0]->Db.Db().Prepare(QStringLiteral("SELECT count(*) FROM HeadsetType"));
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int(0), 2);
}

TEST_P(DbServer, ADatabaseWithOtherTablesIsRefusedUntouched) {
    ASSERT_TRUE(
        Server->Exec(QStringLiteral("CREATE TABLE %1.orders (id integer, what text)")
                         .arg(Practice.section(QStringLiteral("search_path="), 1).chopped(1))));
    TModuleOn module(Dir.Path());
    PointAt(module, Practice);
    EXPECT_FALSE(module.Db.DataModuleCreate());
    EXPECT_FALSE(module.Db.Connected());
    EXPECT_EQ(module.Boxes.Texts(),
              QStringList({"Could not open Database! (The database on the server holds tables "
                           "of another program.)"}));
    EXPECT_EQ(Tables(), QStringList({"orders"}));
    QString error;
    EXPECT_FALSE(module.Db.OpenReadOnly(&error));
    EXPECT_EQ(error, module.Boxes.Texts().front());
}

TEST_P(DbServer, AnUnreachableServerOrAPasswordInTheSettingsIsOneLine) {
    const QString missing =
        QStringLiteral("host=%1/no-such-folder dbname=velquin user=velquin").arg(Server->Folder());
    TModuleOn module(Dir.Path());
    PointAt(module, missing);
    EXPECT_FALSE(module.Db.DataModuleCreate());
    ASSERT_EQ(module.Boxes.Texts().size(), 1);
    const QString text = module.Boxes.Texts().front();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Could not open Database! (")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("no-such-folder"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u'\n'));

    TModuleOn withPassword(Dir.Path());
    PointAt(withPassword, Practice + QStringLiteral(" password=secret"));
    EXPECT_FALSE(withPassword.Db.DataModuleCreate());
    EXPECT_EQ(withPassword.Boxes.Texts(),
              QStringList({"Could not open Database! (The settings file must not hold the "
                           "database password: put it into ~/.pgpass or PGPASSWORD.)"}));
    // Looking at the practice and backing it up refuse it alike, before anything is sent or
    // written.
    QString error;
    EXPECT_FALSE(withPassword.Db.OpenReadOnly(&error));
    EXPECT_EQ(error, withPassword.Boxes.Texts().front());
    QString backup;
    try {
        BackupDatabase(Dir.Path(), Practice + QStringLiteral(" password=secret"), backup);
        ADD_FAILURE() << "backed up";
    } catch (const TFileCopyError& e) {
        EXPECT_TRUE(e.Text().startsWith(QStringLiteral("The settings file must not hold")))
            << e.Text().toStdString();
    }
    EXPECT_TRUE(QDir(Dir.Path()).entryList({QStringLiteral("*.bak*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(Tables().isEmpty());
}

namespace {

/// What `watcher` sees of the others' commits within a short while: the announcement of a
/// commit arrives shortly after it, not necessarily by the first look.
TExternalChange SeenWithin(TDBDataModule& watcher, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        const TExternalChange seen = watcher.PollExternalChange();
        if (seen != TExternalChange::None) return seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return TExternalChange::None;
}

}  // namespace

// On the server a failed statement spoils its whole transaction; the commit that ends it must
// say so instead of reporting success while the server rolls everything back.
TEST_P(DbServer, ACommitAfterAFailedStepSaysNothingWasSaved) {
    TModuleOn a(Dir.Path());
    PointAt(a, Practice);
    ASSERT_TRUE(a.Db.DataModuleCreate()) << a.Boxes.Texts().join('|').toStdString();
    const int client =
        a.Db.InsertClient(QStringLiteral("Berg"), QStringLiteral("Ana"), QStringLiteral("AB"));
    TDbConnection& db = a.Db.Db();
    const auto firstName = [&] {
        auto q = db.Prepare(QStringLiteral("SELECT FirstName FROM Patient WHERE ID = ?1"));
        q.Bind(1, client);
        q.Step();
        return q.Text(0);
    };
    {
        TTransaction tx(db);
        db.Prepare(QStringLiteral("UPDATE Patient SET FirstName = ?1 WHERE ID = ?2"))
            .Bind(1, "Eva")
            .Bind(2, client)
            .Run();
        EXPECT_THROW(db.Exec(QStringLiteral("UPDATE Patient SET NoSuchColumn = 1")), TDbError);
        EXPECT_THROW(tx.Commit(), TDbError);
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(firstName(), QStringLiteral("Ana"));
}

TEST_P(DbServer, AnotherWorkstationsCommitIsSeenOnceAndNothingElseIs) {
    TModuleOn a(Dir.Path()), b(Dir.Path());
    PointAt(a, Practice);
    ASSERT_TRUE(a.Db.DataModuleCreate()) << a.Boxes.Texts().join('|').toStdString();
    ASSERT_TRUE(b.Db.DataModuleCreate()) << b.Boxes.Texts().join('|').toStdString();
    // What a's start-up wrote (the schema) was before b listened; b's own start is its own.
    EXPECT_EQ(SeenWithin(b.Db, 200), TExternalChange::None);
    EXPECT_EQ(SeenWithin(a.Db, 200), TExternalChange::None);

    struct Case {
        const char* What;
        std::function<void(TDbConnection&)> Run;
        bool Seen;
    };
    const Case cases[] = {
        {"a client added",
         [&](TDbConnection&) {
             a.Db.InsertClient(QStringLiteral("Berg"), QStringLiteral("Ana"), QStringLiteral("AB"));
         },
         true},
        {"one statement outside a transaction",
         [](TDbConnection& db) {
             db.Prepare(QStringLiteral("UPDATE Patient SET FirstName = ?1")).Bind(1, "Eva").Run();
         },
         true},
        {"a transaction that only read",
         [](TDbConnection& db) {
             TTransaction tx(db);
             auto q = db.Prepare(QStringLiteral("SELECT count(*) FROM Patient"));
             q.Step();
             tx.Commit();
         },
         false},
        {"a write rolled back",
         [](TDbConnection& db) {
             TTransaction tx(db);
             db.Prepare(QStringLiteral("DELETE FROM Patient")).Run();
         },
         false},
        {"a write that changed no row",
         [](TDbConnection& db) {
             db.Prepare(QStringLiteral("UPDATE Patient SET Name = 'x' WHERE ID = -1")).Run();
         },
         false},
    };
    for (const Case& c : cases) {
        c.Run(a.Db.Db());
        EXPECT_EQ(SeenWithin(b.Db, c.Seen ? 5000 : 200),
                  c.Seen ? TExternalChange::Committed : TExternalChange::None)
            << c.What;
        // Once: the same commit is not told again, and the writer is not told of its own.
        EXPECT_EQ(SeenWithin(b.Db, 100), TExternalChange::None) << c.What;
        EXPECT_EQ(SeenWithin(a.Db, 100), TExternalChange::None) << c.What;
    }
}

namespace {

/// The names of the statements the server holds prepared for `db`.
QString PreparedOnServer(TDbConnection& db) {
    auto q = db.Prepare(
        QStringLiteral("SELECT string_agg(name, ',' ORDER BY name) FROM pg_prepared_statements"));
    q.Step();
    return q.Text(0);
}

}  // namespace

TEST_P(DbServer, PreparedStatementsOutliveAStartAndFollowAnotherWorkstationsColumns) {
    TModuleOn module(Dir.Path());
    PointAt(module, Practice);
    ASSERT_TRUE(module.Db.DataModuleCreate()) << module.Boxes.Texts().join('|').toStdString();
    TPgDb db, other;
    ASSERT_TRUE(db.Open(Practice)) << db.LastError().toStdString();
    ASSERT_TRUE(other.Open(Practice)) << other.LastError().toStdString();
    const QString all = QStringLiteral("SELECT * FROM Device");
    const auto columnsNow = [&] {
        auto q = db.Prepare(all);
        q.Step();
        return q.ColumnCount();
    };
    const int columns = columnsNow();
    ASSERT_GT(columns, 0);

    // What a start makes sure of is there already: the statements prepared before stay.
    const QString before = PreparedOnServer(db);
    {
        TTransaction tx(db);
        for (const char* sql : dbdef::SchemaOf(TDbEngine::PostgreSQL).Upgrade)
            db.Exec(QString::fromLatin1(sql));
        tx.Commit();
    }
    EXPECT_EQ(PreparedOnServer(db), before);

    // Another workstation adds a column: the statement prepared before reads the table as it
    // is now.
    other.Exec(QStringLiteral("ALTER TABLE Device ADD COLUMN Extra integer"));
    EXPECT_EQ(columnsNow(), columns + 1);
    // Inside a transaction the failure ends it; in the next one the same statement reads the
    // table as it is.
    other.Exec(QStringLiteral("ALTER TABLE Device DROP COLUMN Extra"));
    auto kept = db.Prepare(all);
    {
        TTransaction tx(db);
        EXPECT_THROW(kept.Step(), TDbError);
    }
    {
        TTransaction tx(db);
        kept.Reset();
        EXPECT_NO_THROW(kept.Step());
        EXPECT_EQ(kept.ColumnCount(), columns);
        tx.Commit();
    }
    EXPECT_EQ(columnsNow(), columns);

    // Columns as the catalogue holds them: any case, neither dropped ones nor the system's,
    // nor those of a table of the same name in another schema.
    const QString elsewhere =
        Practice.section(QStringLiteral("search_path="), 1).chopped(1) + QStringLiteral("_else");
    ASSERT_TRUE(
        Server->Exec(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.Device (Elsewhere integer)")
                         .arg(elsewhere)));
    const struct {
        const char* Table;
        const char* Column;
        bool Has;
    } cases[] = {{"Device", "Serial", true},     {"DEVICE", "serial", true},
                 {"device", "Extra", false},     {"Device", "ctid", false},
                 {"Device", "Elsewhere", false}, {"NoTable", "ID", false}};
    for (const auto& c : cases)
        EXPECT_EQ(db.HasColumn(QString::fromLatin1(c.Table), QString::fromLatin1(c.Column)), c.Has)
            << c.Table << '.' << c.Column;
}
