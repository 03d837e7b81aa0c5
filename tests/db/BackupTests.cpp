// Backups: numbering, the list, consistent copies, failures that leave nothing behind, and
// restoring a backup over the database in use.

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QRegularExpression>
#include <csignal>

#include "Backup.h"
#include "DB_Def.h"
#include "DbFixture.h"

namespace velquin::test {
namespace {

const QDate kDay(2024, 3, 7);

QString Numbered(int n) {
    return QString::asprintf("data_2024_03_07_%.2d.bak", n);
}

/// Lowers the largest file this process may write, as a full disk would stop it.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FOld); }

private:
    rlimit FOld{};
};

class BackupTest : public DbTest {
protected:
    TempDir Store;
    QStringList Entries(const TempDir& dir) {
        return QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST(Backup, BaseNameIsTheDate) {
    EXPECT_EQ(BackupBaseName(kDay), "data_2024_03_07");
    EXPECT_EQ(BackupBaseName(QDate(2025, 12, 31)), "data_2025_12_31");
}

TEST_F(BackupTest, NumbersFillGapsFirstAndStopAtAHundredADay) {
    const struct {
        std::vector<int> Present;
        int Expected;  ///< -1: nothing is written
    } cases[] = {{{}, 0}, {{0}, 1}, {{0, 2}, 1}, {{1, 2, 3}, 0}, {{}, -1}};
    for (const auto& c : cases) {
        TempDir dir;
        std::vector<int> present = c.Present;
        if (c.Expected == -1)
            for (int n = 0; n < kBackupsPerDay; ++n) present.push_back(n);
        for (int n : present) dir.Write(Numbered(n), "kept");
        const QStringList before = Entries(dir);
        QString file;
        const int result = BackupDatabase(dir.Path(), Db.DatabasePath(), file, kDay);
        if (c.Expected == -1) {
            EXPECT_EQ(result, -2);
            EXPECT_EQ(Entries(dir), before);
            // The next day starts again at 00.
            ASSERT_EQ(BackupDatabase(dir.Path(), Db.DatabasePath(), file, kDay.addDays(1)), 1);
            EXPECT_EQ(file, dir.File("data_2024_03_08_00.bak"));
            continue;
        }
        ASSERT_EQ(result, 1);
        EXPECT_EQ(file, dir.File(Numbered(c.Expected)));
        EXPECT_TRUE(TDBDataModule::IsProgramDatabase(file));
        // Nothing of the program's is overwritten, nothing else is left.
        for (int n : present) EXPECT_EQ(dir.Read(Numbered(n)), "kept");
        EXPECT_EQ(Entries(dir).size(), before.size() + 1);
    }
}

TEST_F(BackupTest, ListHoldsEveryBakFileSortedAndNoFolders) {
    Store.Write("data_2024_03_07_01.bak", "x");
    Store.Write("old.bak", "x");
    Store.Write("data_2023_12_31_00.bak", "x");
    Store.Write("Data.db", "x");
    QDir(Store.Path()).mkdir("x.bak");
    QStringList items{"stale"};
    FillBackupList(Store.Path(), items);
    EXPECT_EQ(items, QStringList({"data_2023_12_31_00.bak", "data_2024_03_07_01.bak", "old.bak"}));
    FillBackupList(Store.File("nowhere"), items);
    EXPECT_TRUE(items.isEmpty());
}

TEST_F(BackupTest, CopyHoldsWhatALogModeDatabaseKeepsInItsLog) {
    // In write-ahead-log mode the latest changes live in the log beside the file; a copy of
    // the file alone would lose them.
    TempDir live;
    TSqliteDb writer;
    ASSERT_TRUE(writer.Open(live.File("Data.db"), TSqliteDb::OpenMode::ReadWriteCreate));
    writer.Exec(
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE T (V INTEGER); INSERT INTO T VALUES (1), (2), (3);");
    QString file;
    ASSERT_EQ(BackupDatabase(Store.Path(), live.File("Data.db"), file, kDay), 1);
    TSqliteDb copy;
    ASSERT_TRUE(copy.Open(file, TSqliteDb::OpenMode::ReadOnly));
    auto q = copy.Prepare("SELECT sum(V) FROM T");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int(0), 6);
    EXPECT_EQ(Entries(Store), QStringList{Numbered(0)});
}

TEST_F(BackupTest, FailingCopyThrowsTheSystemTextAndLeavesNothing) {
    // Enough rows to make the file larger than the limit below.
    Db.Db().Exec(
        "CREATE TABLE Filler (B BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 64) "
        "INSERT INTO Filler SELECT randomblob(4096) FROM n;");
    QString file;
    {
        TFileSizeLimit full(64 * 1024);
        try {
            BackupDatabase(Store.Path(), Db.DatabasePath(), file, kDay);
            ADD_FAILURE() << "the copy did not fail";
        } catch (const TFileCopyError& e) {
            EXPECT_EQ(e.Text(), QString::fromUtf8(std::strerror(EFBIG)));
        }
    }
    EXPECT_TRUE(Entries(Store).isEmpty());
    // A folder that is a file.
    const QString notFolder = Store.Write("plain", "x");
    EXPECT_THROW(BackupDatabase(notFolder, Db.DatabasePath(), file, kDay), TFileCopyError);
    EXPECT_EQ(Entries(Store), QStringList{"plain"});
    // A source that went away.
    EXPECT_THROW(BackupDatabase(Store.Path(), Store.File("gone.db"), file, kDay), TFileCopyError);
    EXPECT_EQ(Entries(Store), QStringList{"plain"});
}

TEST_F(BackupTest, AServerThatCannotBeReachedLeavesNoBackup) {
    QString file;
    try {
        BackupDatabase(Store.Path(), "host=" + Store.File("no-server") + " dbname=velquin", file,
                       kDay);
        ADD_FAILURE() << "a backup was written";
    } catch (const TFileCopyError& e) {
        // libpq's reason, in one line.
        EXPECT_FALSE(e.Text().isEmpty());
        EXPECT_FALSE(e.Text().contains(u'\n'));
    }
    EXPECT_TRUE(Entries(Store).isEmpty());
    EXPECT_TRUE(file.isEmpty());
}

TEST(Restore, WritesTheConfiguredDatabaseAndKeepsThePreviousOneOnFailure) {
    TempDir program, elsewhere;
    program.Write("velquin-program-manager.ini",
                  ("[Database]\nPath=" + elsewhere.File("practice.db") + "\n").toUtf8());
    TModuleOn m(program.Path());
    ASSERT_TRUE(m.Db.DataModuleCreate());
    ASSERT_EQ(m.Db.DatabasePath(), elsewhere.File("practice.db"));
    m.Db.CreateNewTherapy("Before", 1, "", true, 0, "", -1, false, false, {}, false, 0);
    QString backup;
    ASSERT_EQ(BackupDatabase(program.Path(), m.Db.DatabasePath(), backup, kDay), 1);
    m.Db.CreateNewTherapy("After", 1, "", true, 0, "", -1, false, false, {}, false, 0);

    // A copy that fails half way: the database in use stays open and whole.
    {
        TFileSizeLimit full(4096);
        QString error;
        EXPECT_FALSE(m.Db.ChangeDatabaseTo(backup, &error));
        EXPECT_EQ(error, QString::fromUtf8(std::strerror(EFBIG)));
    }
    ASSERT_TRUE(m.Db.Connected());
    EXPECT_EQ(m.Db.ProgramList().size(), 2u);
    EXPECT_EQ(QDir(elsewhere.Path()).entryList(QDir::Files), QStringList{"practice.db"});

    QString error;
    ASSERT_TRUE(m.Db.ChangeDatabaseTo(backup, &error)) << error.toStdString();
    ASSERT_EQ(m.Db.ProgramList().size(), 1u);
    EXPECT_EQ(m.Db.ProgramList()[0].Name, "Before");
    EXPECT_EQ(m.Db.DatabasePath(), elsewhere.File("practice.db"));
    EXPECT_FALSE(QFileInfo::exists(program.File("Data.db")));
    EXPECT_EQ(QDir(elsewhere.Path()).entryList(QDir::Files), QStringList{"practice.db"});
    // The backup itself stays as it was, and a new module sees the restored state.
    TModuleOn again(program.Path());
    ASSERT_TRUE(again.Db.DataModuleCreate());
    EXPECT_EQ(again.Db.ProgramList().size(), 1u);
}

/// Backups and restores of a practice on either engine: the .bak is the same SQLite file.
class BackupRestore : public EngineDbTest {
protected:
    TempDir Store;

    /// Clients, a device, templates and client programs with their slots, with gaps in the
    /// IDs and a date, so that every kind of column and kept ID counts.
    void FillPractice() {
        const int tmpl = NewProgram("Tmpl", 2);
        Db.DeleteProgram(NewProgram("Gone", 1), -1);
        const int device = Db.InsertDevice("SER1", "1.0", "Practice", "");
        const int client = Db.InsertClient(QString::fromUtf8("Müller"), "Anna", "AM");
        Db.DeleteClient(Db.InsertClient("Gone", "", ""));
        Db.SetClientDevice(client, device);
        const int own = Db.InsertClientProgram(tmpl, client, "Tmpl", "note",
                                               QDateTime(QDate(2024, 3, 7), QTime(9, 30, 5)));
        Db.CopyTherapyDays(tmpl, own, 2);
        Db.SetProgramPlayOptions(own, true, false);
    }

    QString Backup() {
        QString file;
        EXPECT_EQ(BackupDatabase(Store.Path(), Db.DatabasePath(), file, kDay), 1);
        return file;
    }
};

TEST_P(BackupRestore, BackupIsAnSQLiteFileOfEveryRowThatRestoresIntoAFreshFile) {
    FillPractice();
    const QStringList before = Rows(Db.Db());
    ASSERT_GT(before.size(), 40);
    const QString file = Backup();
    ASSERT_FALSE(file.isEmpty());
    // Only the backup is left in the folder: no part file beside it.
    EXPECT_EQ(QDir(Store.Path()).entryList(QDir::Files), QStringList{Numbered(0)});
    EXPECT_EQ(TDBDataModule::ClassifyDatabaseFile(file), TDbFileKind::Program);
    EXPECT_EQ(QFile::permissions(file),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(RowsOfFile(file), before);

    // Restored into a new practice on a file, the rows are those of the practice backed up.
    TempDir fresh;
    TModuleOn other(fresh.Path());
    ASSERT_TRUE(other.Db.DataModuleCreate());
    QString error;
    ASSERT_TRUE(other.Db.ChangeDatabaseTo(file, &error)) << error.toStdString();
    EXPECT_EQ(Rows(other.Db.Db()), before);
}

TEST_P(BackupRestore, ABackupThatFailsHalfWayLeavesNoFile) {
    FillPractice();
    QString file;
    {
        TFileSizeLimit full(4096);
        EXPECT_THROW(BackupDatabase(Store.Path(), Db.DatabasePath(), file, kDay), TFileCopyError);
    }
    EXPECT_TRUE(QDir(Store.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(file.isEmpty());
    // The next backup is whole, under the first number.
    EXPECT_EQ(RowsOfFile(Backup()), Rows(Db.Db()));
}

TEST_P(BackupRestore, RestoreReplacesThePracticeKeepingIdsAndNewRowsFollowThem) {
    FillPractice();
    const QStringList before = Rows(Db.Db());
    const QString first = Backup();
    const long long highest = Scalar("SELECT max(ID) FROM Therapy");
    // Changes after the backup that the restore takes back.
    Db.DeleteClient(static_cast<int>(Scalar("SELECT min(ID) FROM Patient")));
    for (int i = 0; i < 3; ++i) NewProgram(QStringLiteral("Later %1").arg(i), 1);

    QString error;
    ASSERT_TRUE(Db.ChangeDatabaseTo(first, &error)) << error.toStdString();
    EXPECT_EQ(Rows(Db.Db()), before);
    // A backup of the restored practice holds the same rows as the one restored.
    const QString second = Backup();
    EXPECT_EQ(RowsOfFile(second), RowsOfFile(first));
    // New rows get IDs after the highest restored one, never one that is in use.
    EXPECT_EQ(NewProgram("New", 1), highest + 1);
}

TEST_P(BackupRestore, ABackupOfAnEarlierReleaseRestoresWithItsYesNoFlagsAndLaterDefaults) {
    const QString old = Store.File("old.bak");
    MakeTwoEraDatabase(old);
    NewProgram("Replaced", 1);
    QString error;
    ASSERT_TRUE(Db.ChangeDatabaseTo(old, &error)) << error.toStdString();
    const auto programs = Db.ProgramList();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].Name, "Old SR");
    EXPECT_EQ(programs[0].ID, 1);
    EXPECT_EQ(Db.ClientPrograms(1).size(), 1u);
    EXPECT_EQ(Db.GetPatient(1)->Name, QString::fromUtf8("Ödön"));
    ASSERT_EQ(Db.ProgramSessions(1).size(), 1u);
    auto mic = Db.Db().Prepare("SELECT MicFlag FROM Session");
    ASSERT_TRUE(mic.Step());
    EXPECT_TRUE(mic.Bool(0));
    // Columns the old release lacked hold their defaults; the reference rows are complete.
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session WHERE TrackDur = 20 AND BoneAir = 0"), 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM HeadsetType"), 2);
    EXPECT_EQ(
        Scalar("SELECT count(*) FROM Therapy WHERE AutoPlay = '0' AND Template IN ('1', 'Y')"), 1);
}

TEST_P(BackupRestore, ARestoreThatFailsPartWayLeavesThePracticeUntouched) {
    if (GetParam() == TDbEngine::SQLite)
        GTEST_SKIP() << "a file is replaced whole; its failures are tested by Restore.*";
    FillPractice();
    const QStringList before = Rows(Db.Db());
    const QString file = Backup();
    // The last table's row holds what the server cannot store: every table before it has
    // been emptied and refilled when the restore fails.
    {
        TSqliteDb bak;
        ASSERT_TRUE(bak.Open(file, TSqliteDb::OpenMode::ReadWrite));
        bak.Exec(
            "UPDATE PredefinedFilter SET Nr = 'not a number' WHERE ID = (SELECT max(ID) FROM "
            "PredefinedFilter);");
    }
    QString error;
    EXPECT_FALSE(Db.ChangeDatabaseTo(file, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(Db.Connected());
    EXPECT_EQ(Rows(Db.Db()), before);
}

TEST_P(BackupRestore, ARestoreWhoseCommitFailsLeavesNewRowsTheirOwnIds) {
    if (GetParam() == TDbEngine::SQLite)
        GTEST_SKIP() << "a file is replaced whole; its failures are tested by Restore.*";
    FillPractice();
    Db.InsertClient("Refused at commit", "", "");
    const QString file = Backup();
    // Rows after the backup hold IDs beyond every ID of the backup.
    for (int i = 0; i < 3; ++i) {
        NewProgram(QStringLiteral("Later %1").arg(i), 1);
        Db.InsertClient(QStringLiteral("Later %1").arg(i), "", "");
    }
    const QStringList before = Rows(Db.Db());
    const long long programs = Scalar("SELECT max(ID) FROM Therapy");
    const long long clients = Scalar("SELECT max(ID) FROM Patient");
    // The server refuses the commit, after every row is copied and the IDs set to continue.
    Db.Db().Exec(
        "CREATE FUNCTION refuse_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
        "NEW.Name = 'Refused at commit' THEN RAISE EXCEPTION 'refused at commit'; END IF; "
        "RETURN NULL; END $$; CREATE CONSTRAINT TRIGGER refuse_commit AFTER INSERT ON Patient "
        "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_commit();");
    QString error;
    EXPECT_FALSE(Db.ChangeDatabaseTo(file, &error));
    EXPECT_TRUE(error.contains("refused at commit")) << error.toStdString();
    Db.Db().Exec("DROP TRIGGER refuse_commit ON Patient; DROP FUNCTION refuse_commit();");
    ASSERT_TRUE(Db.Connected());
    EXPECT_EQ(Rows(Db.Db()), before);
    // New rows continue after the IDs in use, as they did before the restore.
    EXPECT_EQ(NewProgram("New", 1), programs + 1);
    EXPECT_EQ(Db.InsertClient("New", "", ""), clients + 1);
}

TEST_P(BackupRestore, AWorkstationRoleThatDoesNotOwnTheTablesRestoresAndNewRowsFollow) {
    if (GetParam() == TDbEngine::SQLite) GTEST_SKIP() << "a file has no roles";
    FillPractice();
    const QString file = Backup();
    for (int i = 0; i < 3; ++i) NewProgram(QStringLiteral("Later %1").arg(i), 1);
    const long long highest = Scalar("SELECT max(ID) FROM Therapy");
    // The tables belong to the role that set the practice up; the workstations' role may
    // read and write their rows and nothing more.
    const QString practice = Db.DatabasePath();
    const QString schema = practice.section(QStringLiteral("search_path="), 1).chopped(1);
    TPgServer* server = TPgServer::Shared();
    QString error;
    ASSERT_TRUE(server->Exec(
        QStringLiteral("DO $$ BEGIN CREATE ROLE velquin_workstation LOGIN; EXCEPTION WHEN "
                       "duplicate_object THEN NULL; END $$; GRANT USAGE, CREATE ON SCHEMA %1 TO "
                       "velquin_workstation; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN "
                       "SCHEMA %1 TO velquin_workstation; GRANT USAGE, SELECT, UPDATE ON ALL "
                       "SEQUENCES IN SCHEMA %1 TO velquin_workstation;")
            .arg(schema),
        &error))
        << error.toStdString();
    TempDir folder;
    QString asWorkstation = practice;
    asWorkstation.replace(QRegularExpression(QStringLiteral("user=\\S+")),
                          QStringLiteral("user=velquin_workstation"));
    folder.Write("velquin-program-manager.ini",
                 "[Database]\nPath=" + asWorkstation.toUtf8() + "\n");
    TModuleOn workstation(folder.Path());
    ASSERT_TRUE(workstation.Db.DataModuleCreate())
        << workstation.Boxes.Texts().join('|').toStdString();
    ASSERT_TRUE(workstation.Db.ChangeDatabaseTo(file, &error)) << error.toStdString();
    // The restored practice's new rows take IDs that no row held, before or after.
    EXPECT_GT(
        workstation.Db.CreateNewTherapy("New", 1, "", true, 0, "", -1, false, false, {}, false, 0),
        highest);
}

VELQUIN_ON_BOTH_ENGINES(BackupRestore);

}  // namespace
}  // namespace velquin::test

namespace velquin::test {
namespace {
unsigned ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xffff;
}
}  // namespace

TEST(PrivateFiles, DatabasesAndBackupsItCreatesAreTheOwnersAloneWhateverTheUmask) {
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(mask);
        const mode_t old = ::umask(mask);
        TempDir dir;
        TModuleOn practice(dir.Path());
        ASSERT_TRUE(practice.Db.DataModuleCreate());
        EXPECT_EQ(ModeOf(dir.File("Data.db")), 0600u);
        QString plain, logged;
        ASSERT_EQ(BackupDatabase(dir.Path(), dir.File("Data.db"), plain, kDay), 1);
        EXPECT_EQ(ModeOf(plain), 0600u);
        // A database in write-ahead-log mode is copied through SQLite's online backup.
        ASSERT_TRUE(QFile::copy(dir.File("Data.db"), dir.File("wal.db")));
        {
            TSqliteDb wal;
            ASSERT_TRUE(wal.Open(dir.File("wal.db"), TSqliteDb::OpenMode::ReadWrite));
            wal.Exec("PRAGMA journal_mode=WAL;");
        }
        ASSERT_EQ(BackupDatabase(dir.Path(), dir.File("wal.db"), logged, kDay), 1);
        EXPECT_EQ(ModeOf(logged), 0600u);
        // A restore keeps the mode the practice gave its database file.
        ASSERT_TRUE(QFile::setPermissions(dir.File("Data.db"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        ASSERT_TRUE(practice.Db.ChangeDatabaseTo(plain));
        EXPECT_EQ(ModeOf(dir.File("Data.db")), 0640u);
        ::umask(old);
    }
    // An existing database keeps its mode when it is opened.
    TempDir dir;
    MakeTwoEraDatabase(dir.File("Data.db"));
    ASSERT_TRUE(QFile::setPermissions(dir.File("Data.db"), QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ReadGroup |
                                                               QFile::ReadOther));
    TModuleOn practice(dir.Path());
    ASSERT_TRUE(practice.Db.DataModuleCreate());
    EXPECT_EQ(ModeOf(dir.File("Data.db")), 0644u);
}

}  // namespace velquin::test
