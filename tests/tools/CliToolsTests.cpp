// velquin-cli backup, restore and import-db as processes.
#include <QDir>

#include "Backup.h"
#include "DbFixture.h"
#include "Postgres.h"
#include "ProcessSupport.h"

using namespace velquin;
using namespace velquin::test;

namespace {
// Runs velquin-cli with the default 60 s timeout, no input and this process's own working folder.
TToolRun RunCli(const QStringList& args) {
    return RunTool(QStringLiteral(CLI_EXE), args);
}

/// Two practice folders: "mine", whose database is a file or a practice of the tests' server,
/// and "other", whose Data.db is the file the commands import from.
class CliTools : public ::testing::TestWithParam<TDbEngine> {
protected:
    TempDir Mine, Other;
    QString Practice;  ///< the server's practice; empty for a file

    // Only PostgreSQL needs preparation: a server practice tied to the Mine folder. For a file,
    // Practice stays empty.
    void SetUp() override {
        if (GetParam() != TDbEngine::PostgreSQL) return;
        Practice = ServerPracticeIn(Mine.Path());
        ASSERT_FALSE(Practice.isEmpty());
    }
    /// Where my practice's database is, as the commands name it.
    QString Database() const { return Practice.isEmpty() ? Mine.File("Data.db") : Practice; }
    // Opens a fresh connection on each call (read-only for a file) so that it sees what the
    // separate CLI process committed. Returns -1 when the database cannot be opened or the query
    // yields no row.
    long long Count(const QString& sql) {
        TSqliteDb file;
        TPgDb server;
        TDbConnection* db = &file;
        if (Practice.isEmpty()) {
            if (!file.Open(Mine.File("Data.db"), TSqliteDb::OpenMode::ReadOnly)) return -1;
        } else {
            if (!server.Open(Practice)) return -1;
            db = &server;
        }
        auto q = db->Prepare(sql);
        return q.Step() ? q.Int(0) : -1;
    }
};
}  // namespace

VELQUIN_ON_BOTH_ENGINES(CliTools);

TEST_P(CliTools, BackupRestoreAndImportOfAnotherPractice) {
    const TempDir &mine = Mine, &other = Other;
    {
        TModuleOn m(mine.Path());
        ASSERT_TRUE(m.Db.DataModuleCreate());
        m.Db.CreateNewTherapy("Mine", 1, "", true, 0, "", -1, false, false, {}, false, 0);
        TModuleOn o(other.Path());
        ASSERT_TRUE(o.Db.DataModuleCreate());
        const int sr =
            o.Db.CreateNewTherapy("Theirs", 2, "", true, 0, "", -1, false, false, {}, false, 0);
        o.Db.InsertTherapyDays(sr, 0, 2, true);
        o.Db.CreateNewTherapy("Custom", 1, "", true, 0, "", -1, false, false, {}, true, 0);
        const int client = o.Db.InsertClient("Doe", "Jo", "");
        const int prog =
            o.Db.CreateNewTherapy("Jo's", 1, "", false, 0, "", -1, false, false, {}, false, 0);
        o.Db.UpdateTherapyClientID(prog, client);
    }

    // Backups are numbered from _00; the second run writes _01 instead of overwriting the first.
    TToolRun run = RunCli({"backup", "--program-dir", mine.Path()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString backup = mine.File(BackupBaseName() + "_00.bak");
    EXPECT_EQ(run.Out, backup + "\n");
    EXPECT_EQ(RunCli({"backup", "--program-dir", mine.Path()}).Out,
              mine.File(BackupBaseName() + "_01.bak") + "\n");

    // --sr 1 takes SR template 1 of the other practice, and --custom-and-clients adds its custom
    // template, client and client program.
    run = RunCli({"import-db", "--program-dir", mine.Path(), other.File("Data.db"), "--sr", "1",
                  "--custom-and-clients"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "imported=2 from=1\ntemplates=1 clients=1 client_programs=1\n");
    // The imported "Theirs", ID 2 in mine, has 2 days of four slots each: 2 × 4 = 8 rows.
    EXPECT_EQ(Count("SELECT count(*) FROM TherapyDays WHERE Therapy_ID = 2"), 8);
    // Four programs: Mine, Theirs, Custom and Jo's.
    EXPECT_EQ(Count("SELECT count(*) FROM Therapy"), 4);

    // A source that is no database: one line, nothing imported.
    const QString text = other.Write("notes.db", "no database here");
    run = RunCli({"import-db", "--program-dir", mine.Path(), text, "--custom-and-clients"});
    // The failed import leaves the count at 4.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "velquin-cli: Could not open import database!\n");
    EXPECT_EQ(Count("SELECT count(*) FROM Therapy"), 4);

    // The first backup was made before the import, so restoring it leaves only "Mine".
    run = RunCli({"restore", "--program-dir", mine.Path(), backup});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "restored=" + backup + " database=" + Database() + "\n");
    EXPECT_EQ(Count("SELECT count(*) FROM Therapy"), 1);

    // A restore from a file that is no database fails, and the database in use stays as it was.
    run = RunCli({"restore", "--program-dir", mine.Path(), text});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.endsWith("The previous database is still open.\n"))
        << run.Err.toStdString();
    EXPECT_EQ(Count("SELECT count(*) FROM Therapy"), 1);
}

// The command prints what each committed step imported, refuses an ID that is not an SR
// template of the source before importing anything, and names a failed step after the kept one.
TEST_P(CliTools, ImportDbReportsWhatEachStepImported) {
    const TempDir &mine = Mine, &other = Other;
    int custom = 0, er = 0, clientProg = 0;
    {
        TModuleOn m(mine.Path());
        ASSERT_TRUE(m.Db.DataModuleCreate());
        m.Db.CreateNewTherapy("Focus", 1, "", true, 0, "", -1, false, false, {}, true, 0);
        TModuleOn o(other.Path());
        ASSERT_TRUE(o.Db.DataModuleCreate());
        custom = o.Db.CreateNewTherapy("Focus", 1, "", true, 0, "", -1, false, false, {}, true, 0);
        o.Db.CreateNewTherapy("Calm", 1, "", true, 0, "", -1, false, false, {}, true, 0);
        er = o.Db.CreateNewTherapy("Rest", 1, "", true, 0, "", -1, false, false, {}, true, 1);
        const int client = o.Db.InsertClient("Doe", "Jo", "");
        clientProg =
            o.Db.CreateNewTherapy("Jo's", 1, "", false, 0, "", -1, false, false, {}, false, 0);
        o.Db.UpdateTherapyClientID(clientProg, client);
    }
    const QString source = other.File("Data.db");
    // Each ID that is not an SR template of the source is refused before anything is written: the
    // custom one, the one created with last argument 1, a client's program and an ID that does not
    // exist.
    for (int id : {custom, er, clientProg, 99}) {
        const TToolRun run = RunCli(
            {"import-db", "--program-dir", mine.Path(), source, "--sr", QString::number(id)});
        EXPECT_EQ(run.ExitCode, 1) << id;
        EXPECT_EQ(run.Err, QStringLiteral("velquin-cli: %1 is not the ID of an SR program of the "
                                          "import database; nothing was imported.\n")
                               .arg(id));
        // Still only my own "Focus" after every refusal.
        EXPECT_EQ(Count("SELECT count(*) FROM Therapy"), 1);
    }

    // "Focus" replaces the one of the same name: two templates imported, one more in the list.
    TToolRun run =
        RunCli({"import-db", "--program-dir", mine.Path(), source, "--custom-and-clients"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Without --sr, only the two custom-and-clients steps are reported.
    EXPECT_EQ(run.Out, "templates=2 clients=1 client_programs=1\n");

    {
        TSqliteDb o;
        ASSERT_TRUE(o.Open(source, TSqliteDb::OpenMode::ReadWrite));
        // Dropping a column that the client import reads makes the second step fail after the
        // first has committed.
        o.Exec("ALTER TABLE Patient DROP COLUMN TelNr");
    }
    run = RunCli({"import-db", "--program-dir", mine.Path(), source, "--custom-and-clients"});
    EXPECT_EQ(run.ExitCode, 1);
    // Standard output still reports the committed first step, and the error names it before the
    // failed one.
    EXPECT_EQ(run.Out, "templates=2\n");
    EXPECT_EQ(
        run.Err,
        "velquin-cli: Custom programs imported and kept: 2. Importing clients and client "
        "programs failed, nothing of this step was imported: no such column: Patient.TelNr\n");
    // The one client comes from the earlier successful run; the failed step added none.
    EXPECT_EQ(Count("SELECT count(*) FROM Patient"), 1);
}
