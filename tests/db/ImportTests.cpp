// Taking programs and clients over from another program database.

#include <QDir>

#include "DbFixture.h"

namespace velquin::test {
namespace {

/// A second practice's folder with its own database, filled by the test.
struct TSourcePractice {
    TempDir Dir;
    TModuleOn Module{Dir.Path()};
    TSourcePractice() { EXPECT_TRUE(Module.Db.DataModuleCreate()); }
    TDBDataModule& Db() { return Module.Db; }
    QString Path() const { return Dir.File("Data.db"); }
    int Program(const QString& name, int days, bool templ, bool customized, int customType) {
        const int id = Db().CreateNewTherapy(name, days, "note " + name, templ, 3, "alias " + name,
                                             7, true, false, QDateTime({2023, 5, 4}, {10, 0}),
                                             customized, customType);
        Db().InsertTherapyDays(id, 0, days, true);
        // Every session tells where it came from.
        auto q = Db().Db().Prepare(
            "UPDATE Session SET Sourcepath = ?1 || '/d' || (SELECT Day_Nr FROM TherapyDays WHERE "
            "Session_ID = Session.ID) || 's' || (SELECT Session_Nr FROM TherapyDays WHERE "
            "Session_ID = Session.ID), Delay = 12, MicFlag = 1, MicTime_ID = 3, TrackDur = 17 "
            "WHERE ID IN (SELECT Session_ID FROM TherapyDays WHERE Therapy_ID = ?2)");
        q.Bind(1, name).Bind(2, id).Run();
        return id;
    }
};

class ImportTest : public DbTest {
protected:
    QStringList Names(const std::vector<TTherapyRow>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.Name;
        return out;
    }
    QStringList Sources(int programID) {
        QStringList out;
        for (const auto& r : Db.ProgramSessions(programID)) out << r.Sourcepath;
        return out;
    }
    long long Rows(const char* table) {
        return Scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    }
    /// Every row of the working database, to compare before and after a failed step.
    QString Dump() {
        QString out;
        for (const char* t : {"Patient", "Therapy", "TherapyDays", "Session"}) {
            auto q = Db.Db().Prepare(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t)));
            while (q.Step()) {
                for (int c = 0; c < q.ColumnCount(); ++c) out += q.Text(c) + u'|';
                out += u'\n';
            }
        }
        return out;
    }
};

TEST_F(ImportTest, StandardTemplateReplacesTheFirstTemplateOfItsNameOnly) {
    TSourcePractice src;
    const int srcAlpha = src.Program("Alpha", 2, true, false, 0);
    src.Program("Custom", 1, true, true, 0);

    const int oldAlpha = NewProgram("Alpha", 1);
    const int secondAlpha = NewProgram("Alpha", 1);
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int clientAlpha =
        Db.InsertClientProgram(oldAlpha, client, "Alpha", "", QDateTime::currentDateTime());
    const long long sessionsBefore = Rows("Session");

    QString error;
    ASSERT_TRUE(Db.ConnectImportDB(src.Path(), &error)) << error.toStdString();
    EXPECT_EQ(Names(Db.FillImportProgramList()), QStringList{"Alpha"});

    const int imported = Db.ImportTherapy(srcAlpha, true, true);
    ASSERT_GT(imported, 0);
    EXPECT_NE(imported, oldAlpha);
    EXPECT_FALSE(Db.GetTherapy(oldAlpha));
    EXPECT_TRUE(Db.GetTherapy(secondAlpha));
    // The client's program of that name is the client's own.
    ASSERT_TRUE(Db.GetTherapy(clientAlpha));
    EXPECT_EQ(Db.GetTherapy(clientAlpha)->ClientID, client);
    // The old template's four sessions went with it; eight new ones came.
    EXPECT_EQ(Rows("Session"), sessionsBefore - 4 + 8);

    const auto row = Db.GetTherapy(imported);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Name, "Alpha");
    EXPECT_EQ(row->DayCount, 2);
    EXPECT_EQ(row->Comment, "note Alpha");
    EXPECT_EQ(row->AliasTherapyName, "alias Alpha");
    EXPECT_TRUE(row->Template);
    EXPECT_EQ(row->Status, 0);
    EXPECT_EQ(row->SourceID, -1);
    EXPECT_TRUE(row->AllowReplay);
    EXPECT_EQ(row->CreateDate, QDateTime({2023, 5, 4}, {10, 0}));
    EXPECT_EQ(Sources(imported),
              QStringList({"Alpha/d1s1", "Alpha/d1s2", "Alpha/d1s3", "Alpha/d1s4", "Alpha/d2s1",
                           "Alpha/d2s2", "Alpha/d2s3", "Alpha/d2s4"}));
    for (const auto& s : Db.ProgramSessions(imported)) {
        EXPECT_EQ(s.Delay, 12);
        EXPECT_TRUE(s.MicFlag);
        EXPECT_EQ(s.MicTime_ID, 3);
        EXPECT_EQ(s.TrackDur, 17);
    }
    // The source was only read.
    EXPECT_EQ(Db.ImportTherapy(-1, true, true), -1);
    EXPECT_EQ(Db.ImportTherapy(9999, true, true), -1);
}

TEST_F(ImportTest, CustomizedImportTwiceDuplicatesClientsAndReplacesTemplates) {
    TSourcePractice src;
    src.Program("Focus", 1, true, true, 0);
    src.Program("focus", 1, true, true, 0);  // same name in another case: imported once
    src.Program("Rest ER", 1, true, true, 1);
    src.Program("Plain SR", 1, true, false, 0);
    const int ann = src.Db().InsertClient("Smith", "Ann", "AS");
    src.Db().Db().Exec(
        "UPDATE Patient SET City = 'Lyon', Birthdate = '1980-02-03T00:00:00', Def_Balance = 4");
    const int annProg = src.Program("Ann week", 2, false, false, 0);
    src.Db().UpdateTherapyClientID(annProg, ann);
    // A client program whose client is not in the source's client table.
    const int orphan = src.Program("Orphan", 1, false, false, 0);
    src.Db().Db().Exec("PRAGMA foreign_keys=OFF");
    src.Db().Db().Exec(QStringLiteral("UPDATE Therapy SET Client_ID = 99 WHERE ID = %1").arg(orphan));

    ASSERT_TRUE(Db.ConnectImportDB(src.Path()));
    for (int run = 1; run <= 2; ++run) {
        Db.ImportCustomizedProgams();
        Db.ImportClientsAndPrograms();
        EXPECT_EQ(Names(Db.CustomProgramList()), QStringList{"Focus"}) << run;
        EXPECT_TRUE(Db.CRProgramList().empty());
        EXPECT_TRUE(Db.ProgramList().empty());
        const auto clients = Db.Patients();
        ASSERT_EQ(clients.size(), static_cast<size_t>(run));
        for (const auto& c : clients) {
            EXPECT_EQ(c.FirstName, "Ann");
            EXPECT_EQ(c.ShortName, "AS");
            EXPECT_EQ(c.City, "Lyon");
            EXPECT_EQ(c.Birthdate.date(), QDate(1980, 2, 3));
            EXPECT_EQ(c.Def_Balance, 4);
            const auto programs = Db.ClientPrograms(c.ID);
            ASSERT_EQ(programs.size(), 1u);
            EXPECT_EQ(programs[0].Name, "Ann week");
            EXPECT_FALSE(programs[0].Template);
            EXPECT_EQ(Sources(programs[0].ID).size(), 8);
        }
        EXPECT_EQ(Scalar("SELECT count(*) FROM Therapy WHERE Name = 'Orphan' AND Client_ID IS "
                         "NULL AND Template = 0"),
                  run);
    }
}

// A step copies the slots of all its programs at once: each new slot must still point at a
// session of its own with the content of its source slot, also when the source's slot rows
// are out of order, two slots share a session or a slot's session is gone.
TEST_F(ImportTest, EverySlotOfAStepGetsItsOwnCopyOfItsSourceSession) {
    TSourcePractice src;
    const int client = src.Db().InsertClient("Lee", "Kim", "KL");
    const int a = src.Program("A", 2, false, false, 0);
    const int b = src.Program("B", 1, false, false, 0);
    src.Db().UpdateTherapyClientID(a, client);
    src.Db().UpdateTherapyClientID(b, client);
    auto& sdb = src.Db().Db();
    sdb.Exec("PRAGMA foreign_keys=OFF");
    // B's slot 2 shares the session of its slot 1; A's day 2 slot 3 loses its session.
    sdb.Exec(QStringLiteral("UPDATE TherapyDays SET Session_ID = (SELECT Session_ID FROM "
                            "TherapyDays WHERE Therapy_ID = %1 AND Day_Nr = 1 AND Session_Nr = 1) "
                            "WHERE Therapy_ID = %1 AND Day_Nr = 1 AND Session_Nr = 2")
                 .arg(b));
    sdb.Exec(QStringLiteral("DELETE FROM Session WHERE ID = (SELECT Session_ID FROM TherapyDays "
                            "WHERE Therapy_ID = %1 AND Day_Nr = 2 AND Session_Nr = 3)")
                 .arg(a));
    // The slot rows stored newest first.
    sdb.Exec("CREATE TABLE Slots AS SELECT * FROM TherapyDays ORDER BY ID DESC; DELETE FROM "
             "TherapyDays; INSERT INTO TherapyDays SELECT * FROM Slots; DROP TABLE Slots;");

    ASSERT_TRUE(Db.ConnectImportDB(src.Path()));
    Db.ImportClientsAndPrograms();
    const auto clients = Db.Patients();
    ASSERT_EQ(clients.size(), 1u);
    const auto programs = Db.ClientPrograms(clients[0].ID);
    ASSERT_EQ(programs.size(), 2u);
    for (const auto& p : programs) {
        const QStringList expected =
            p.Name == "A" ? QStringList{"A/d1s1", "A/d1s2", "A/d1s3", "A/d1s4", "A/d2s1",
                                        "A/d2s2", "A/d2s4"}
                          : QStringList{"B/d1s1", "B/d1s1", "B/d1s3", "B/d1s4"};
        EXPECT_EQ(Sources(p.ID), expected) << p.Name.toStdString();
    }
    // One slot per new session, none shared, none left over.
    EXPECT_EQ(Rows("Session"), 11);
    EXPECT_EQ(Scalar("SELECT count(DISTINCT Session_ID) FROM TherapyDays"), 11);
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session WHERE ID NOT IN (SELECT Session_ID FROM "
                     "TherapyDays)"),
              0);
}

TEST_F(ImportTest, SourceOfAnEarlierReleaseTakesTheLaterColumnsDefaults) {
    TempDir old;
    MakeTwoEraDatabase(old.File("Data.db"));
    ASSERT_TRUE(Db.ConnectImportDB(old.File("Data.db")));
    // Without a Customized column every template of the source is listed.
    const auto list = Db.FillImportProgramList();
    ASSERT_EQ(Names(list), QStringList{"Old SR"});
    const auto daySlots = Db.ImportSessions4Prog(list[0].ID, 1);
    ASSERT_EQ(daySlots.size(), 1u);
    EXPECT_TRUE(daySlots[0].MicFlag);

    const int id = Db.ImportTherapy(list[0].ID, true, true);
    const auto sessions = Db.ProgramSessions(id);
    ASSERT_EQ(sessions.size(), 1u);
    // 'Y' microphone without a microphone time: the choice "30R".
    EXPECT_TRUE(sessions[0].MicFlag);
    EXPECT_EQ(sessions[0].MicTime_ID, 2);
    EXPECT_TRUE(sessions[0].RepeatFlag);
    EXPECT_EQ(sessions[0].TrackDur, 20);
    EXPECT_EQ(sessions[0].BoneAir, 0);
    EXPECT_EQ(sessions[0].Gating, 0);
    EXPECT_EQ(sessions[0].Language, "German");
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session WHERE SessName = ''"), 1);
    EXPECT_EQ(Db.GetTherapy(id)->CustomType, 0);
    EXPECT_FALSE(Db.GetTherapy(id)->Customized);

    // No customized templates to give; its client and client program come over.
    Db.ImportCustomizedProgams();
    Db.ImportClientsAndPrograms();
    const auto clients = Db.Patients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].Name, "Ödön");
    ASSERT_EQ(Db.ClientPrograms(clients[0].ID).size(), 1u);
    EXPECT_EQ(Db.ClientPrograms(clients[0].ID)[0].Name, "Client prog");
}

TEST_F(ImportTest, FailingStepLeavesTheWorkingDatabaseAsItWas) {
    NewProgram("Mine", 1);
    Db.InsertClient("Here", "Already", "");
    TempDir old;
    // An old file whose second client has no name, which this release's table refuses.
    MakeDatabase(old.File("Data.db"),
                 {"CREATE TABLE Patient (ID INTEGER PRIMARY KEY, Name CHAR(255), FirstName "
                  "CHAR(255), Device_ID INTEGER)",
                  "CREATE TABLE Therapy (ID INTEGER PRIMARY KEY, Name CHAR(255), Client_ID "
                  "INTEGER, DayCount INTEGER, Template BOOLEAN, Customized BOOLEAN)",
                  "CREATE TABLE TherapyDays (ID INTEGER PRIMARY KEY, Therapy_ID INTEGER, "
                  "Session_ID INTEGER, Day_Nr INTEGER, Session_Nr INTEGER)",
                  "CREATE TABLE Session (ID INTEGER PRIMARY KEY, Sourcepath CHAR(255), Language "
                  "CHAR(255), MicFlag BOOLEAN)",
                  "INSERT INTO Patient (ID, Name) VALUES (1, 'First'), (2, NULL)",
                  "INSERT INTO Therapy VALUES (1, 'Custom', NULL, 1, 'Y', 'Y')",
                  "INSERT INTO Therapy VALUES (2, 'Client', 1, 1, 'N', 'N')",
                  "INSERT INTO Session VALUES (1, 'a.wav', 'English', 'N')",
                  "INSERT INTO TherapyDays VALUES (1, 1, 1, 1, 1), (2, 2, 1, 1, 1)"});
    ASSERT_TRUE(Db.ConnectImportDB(old.File("Data.db")));
    Db.ImportCustomizedProgams();
    ASSERT_EQ(Names(Db.CustomProgramList()), QStringList{"Custom"});
    const QString before = Dump();
    EXPECT_THROW(Db.ImportClientsAndPrograms(), TDbError);
    EXPECT_EQ(Dump(), before);
}

TEST_F(ImportTest, OnlyProgramDatabasesAreOpenedAsSources) {
    TempDir other;
    const QString text = other.Write("notes.db", "just some text, no database at all");
    MakeDatabase(other.File("foreign.db"), {"CREATE TABLE Recipe (ID INTEGER, Title TEXT)"});
    const struct {
        QString Path;
        QString Error;
    } cases[] = {
        {text, "Could not open import database!"},
        {other.File("foreign.db"), other.File("foreign.db") + " is not a Program Manager database."},
        {other.File("missing.db"), "The database file " + other.File("missing.db") +
                                       " does not exist."},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(Db.ConnectImportDB(c.Path, &error)) << c.Path.toStdString();
        EXPECT_EQ(error, c.Error);
        EXPECT_FALSE(Db.ImportDBConnected());
        EXPECT_THROW(Db.ImportCustomizedProgams(), TDbError);
    }
    EXPECT_FALSE(QFileInfo::exists(other.File("missing.db")));
    EXPECT_TRUE(Db.Connected());
}

}  // namespace
}  // namespace velquin::test
