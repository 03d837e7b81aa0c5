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
        const int id =
            Db().CreateNewTherapy(name, days, "note " + name, templ, 3, "alias " + name, 7, true,
                                  false, QDateTime({2023, 5, 4}, {10, 0}), customized, customType);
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

class ImportTest : public EngineDbTest {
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

TEST_P(ImportTest, StandardTemplateReplacesTheFirstTemplateOfItsNameOnly) {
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

TEST_P(ImportTest, CustomizedImportTwiceDuplicatesClientsAndReplacesTemplates) {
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
    src.Db().Db().Exec(
        QStringLiteral("UPDATE Therapy SET Client_ID = 99 WHERE ID = %1").arg(orphan));

    ASSERT_TRUE(Db.ConnectImportDB(src.Path()));
    for (int run = 1; run <= 2; ++run) {
        // The second run replaces the template: still one imported, not a net change of 0.
        EXPECT_EQ(Db.ImportCustomizedProgams(), 1);
        EXPECT_EQ(Db.ImportClientsAndPrograms(), std::make_pair(1, 2));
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
                         "NULL AND Template = '0'"),
                  run);
    }
}

// A step copies the slots of all its programs at once: each new slot must still point at a
// session of its own with the content of its source slot, also when the source's slot rows
// are out of order, two slots share a session or a slot's session is gone.
TEST_P(ImportTest, EverySlotOfAStepGetsItsOwnCopyOfItsSourceSession) {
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
    sdb.Exec(
        "CREATE TABLE Slots AS SELECT * FROM TherapyDays ORDER BY ID DESC; DELETE FROM "
        "TherapyDays; INSERT INTO TherapyDays SELECT * FROM Slots; DROP TABLE Slots;");

    ASSERT_TRUE(Db.ConnectImportDB(src.Path()));
    Db.ImportClientsAndPrograms();
    const auto clients = Db.Patients();
    ASSERT_EQ(clients.size(), 1u);
    const auto programs = Db.ClientPrograms(clients[0].ID);
    ASSERT_EQ(programs.size(), 2u);
    for (const auto& p : programs) {
        const QStringList expected =
            p.Name == "A"
                ? QStringList{"A/d1s1", "A/d1s2", "A/d1s3", "A/d1s4", "A/d2s1", "A/d2s2", "A/d2s4"}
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

TEST_P(ImportTest, SourceOfAnEarlierReleaseTakesTheLaterColumnsDefaults) {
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

// A source program whose days and sessions cannot make a program stops its step before
// anything is written: the same-named template here stays as it was.
TEST_P(ImportTest, UnsoundSourceProgramStopsTheTemplateStepBeforeItWrites) {
    const int mine = NewProgram("Gentle Start", 2);
    Db.Db().Exec(QStringLiteral("UPDATE Therapy SET Customized = '1' WHERE ID = %1").arg(mine));
    const struct {
        const char* Fault;
        const char* Sql;  ///< applied to the source's CUSTOM template ?1
    } cases[] = {
        {"no day count", "UPDATE Therapy SET DayCount = NULL WHERE ID = ?1"},
        {"day count 0", "UPDATE Therapy SET DayCount = 0 WHERE ID = ?1"},
        {"day count 21", "UPDATE Therapy SET DayCount = 21 WHERE ID = ?1"},
        {"slots without numbers",
         "UPDATE TherapyDays SET Day_Nr = NULL, Session_Nr = NULL WHERE Therapy_ID = ?1"},
        {"session place 5",
         "UPDATE TherapyDays SET Session_Nr = 5 WHERE Therapy_ID = ?1 AND Session_Nr = 4"},
        {"session place 0",
         "UPDATE TherapyDays SET Session_Nr = 0 WHERE Therapy_ID = ?1 AND Session_Nr = 1"},
        {"slot beyond the day count", "UPDATE Therapy SET DayCount = 1 WHERE ID = ?1"},
        {"day number as text",
         "UPDATE TherapyDays SET Day_Nr = 'one' WHERE Therapy_ID = ?1 AND Day_Nr = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        TSourcePractice src;
        src.Program("Another", 1, true, true, 0);
        const int bad = src.Program("Gentle Start", 2, true, true, 0);
        auto q = src.Db().Db().Prepare(QString::fromLatin1(c.Sql));
        q.Bind(1, bad).Run();
        src.Db().InsertClient("Doe", "Jo", "");
        ASSERT_TRUE(Db.ConnectImportDB(src.Path()));
        const QString before = Dump();
        const auto report = Db.ImportCustomAndClients();
        EXPECT_EQ(report.Templates, -1);
        EXPECT_EQ(report.Clients, -1);
        EXPECT_EQ(report.Error,
                  QStringLiteral("Importing custom programs failed, nothing of this step was "
                                 "imported: The program \"Gentle Start\" (ID %1) of the import "
                                 "database has a missing or wrong day count or day and session "
                                 "numbers.")
                      .arg(bad));
        EXPECT_EQ(Dump(), before);
        // The single import of the same program stops the same way.
        EXPECT_THROW(Db.ImportTherapy(bad, true, true), TDbError);
        EXPECT_EQ(Dump(), before);
    }
}

// The report names the step that was committed and what it wrote, then the step that failed.
TEST_P(ImportTest, ClientStepFailingAfterTheTemplateStepReportsBoth) {
    NewProgram("Mine", 1);
    Db.InsertClient("Here", "Already", "");
    TSourcePractice src;
    src.Program("Focus", 2, true, true, 0);
    src.Program("Calm", 1, true, true, 0);
    src.Program("Calm", 1, true, true, 0);  // a second of the same name is taken once
    // An older table without the name rule, holding a client without a name.
    src.Db().Db().Exec(
        "ALTER TABLE Patient RENAME TO OldPatient; CREATE TABLE Patient AS SELECT * FROM "
        "OldPatient; DROP TABLE OldPatient; INSERT INTO Patient (ID, Name, FirstName) VALUES (1, "
        "'First', 'A'), (2, NULL, 'B');");
    ASSERT_TRUE(Db.ConnectImportDB(src.Path()));
    std::vector<int> steps;
    const auto report = Db.ImportCustomAndClients([&](int step) { steps.push_back(step); });
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(report.Templates, 2);
    EXPECT_EQ(report.Clients, -1);
    const QString said =
        "Custom programs imported and kept: 2. Importing clients and client programs "
        "failed, nothing of this step was imported: ";
    // The reason is the engine's own text.
    if (GetParam() == TDbEngine::SQLite)
        EXPECT_EQ(report.Error, said + "NOT NULL constraint failed: Patient.Name");
    else
        EXPECT_TRUE(report.Error.startsWith(said) && report.Error.contains("\"name\""))
            << report.Error.toStdString();
    EXPECT_EQ(Names(Db.CustomProgramList()), (QStringList{"Focus", "Calm"}));
    EXPECT_EQ(Rows("Patient"), 1);
}

// A source lacking a column this release expects stops the step that needs it, naming the
// column; the columns later releases added are taken from their defaults.
TEST_P(ImportTest, SourceLackingAnExpectedColumnStopsItsStep) {
    const struct {
        const char* Drop;
        const char* Error;  ///< empty: imported
    } cases[] = {
        {"ALTER TABLE Patient DROP COLUMN TelNr",
         "Custom programs imported and kept: 1. Importing clients and client programs failed, "
         "nothing of this step was imported: no such column: Patient.TelNr"},
        {"ALTER TABLE Session DROP COLUMN C1_2",
         "Importing custom programs failed, nothing of this step was imported: no such column: "
         "Session.C1_2"},
        {"ALTER TABLE Session DROP COLUMN HSOffset",
         "Importing custom programs failed, nothing of this step was imported: no such column: "
         "Session.HSOffset"},
        {"ALTER TABLE Patient DROP COLUMN Comment", ""},
        {"ALTER TABLE Session DROP COLUMN Peak", ""},
        {"ALTER TABLE Session DROP COLUMN SessName", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Drop);
        TempDir here;
        TModuleOn target(here.Path());
        ASSERT_TRUE(target.Db.DataModuleCreate());
        TSourcePractice src;
        src.Program("Focus", 1, true, true, 0);
        const int client = src.Db().InsertClient("Doe", "Jo", "");
        src.Db().UpdateTherapyClientID(src.Program("Jo's", 1, false, false, 0), client);
        src.Db().Db().Exec(QString::fromLatin1(c.Drop));
        ASSERT_TRUE(target.Db.ConnectImportDB(src.Path()));
        const auto report = target.Db.ImportCustomAndClients();
        EXPECT_EQ(report.Error, QString::fromLatin1(c.Error));
        auto count = [&](const char* sql) {
            auto q = target.Db.Db().Prepare(QString::fromLatin1(sql));
            return q.Step() ? q.Int(0) : -1;
        };
        const bool clientsCame = report.Error.isEmpty();
        const bool templatesCame = report.Templates == 1;
        EXPECT_EQ(count("SELECT count(*) FROM Patient"), clientsCame ? 1 : 0);
        EXPECT_EQ(count("SELECT count(*) FROM Therapy"),
                  (templatesCame ? 1 : 0) + (clientsCame ? 1 : 0));
        EXPECT_EQ(count("SELECT count(*) FROM Session"),
                  (templatesCame ? 4 : 0) + (clientsCame ? 4 : 0));
        if (QString::fromLatin1(c.Drop).contains("Session") && clientsCame) {
            EXPECT_EQ(count("SELECT count(*) FROM Session WHERE Peak = 0 AND SessName IS NOT NULL"),
                      8);
        }
    }
}

TEST_P(ImportTest, OnlyProgramDatabasesAreOpenedAsSources) {
    TempDir other;
    const QString text = other.Write("notes.db", "just some text, no database at all");
    MakeDatabase(other.File("foreign.db"), {"CREATE TABLE Recipe (ID INTEGER, Title TEXT)"});
    const struct {
        QString Path;
        QString Error;
    } cases[] = {
        {text, "Could not open import database!"},
        {other.File("foreign.db"),
         other.File("foreign.db") + " is not a Program Manager database."},
        {other.File("missing.db"),
         "The database file " + other.File("missing.db") + " does not exist."},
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

VELQUIN_ON_BOTH_ENGINES(ImportTest);

}  // namespace
}  // namespace velquin::test
