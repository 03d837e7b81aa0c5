// velquin-cli sample-practice as a process: a new database with templates of each kind and
// clients with programs, whose sources the simulated device holds from the start; a folder
// that already has a database is refused untouched.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <set>

#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "ProcessSupport.h"
#include "SimState.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;

namespace {

test::TToolRun Cli(const QStringList& args, const QMap<QString, QString>& env = {}) {
    return test::RunTool(QStringLiteral(CLI_EXE), args, env);
}

/// The short names of the files velquin-devsim's new device holds.
std::set<QString> SimulatorFiles() {
    std::set<QString> names;
    const devsim::TSimDeviceState state = devsim::NewSimState();
    for (const auto* list : {&state.InternalFiles, &state.ExternalFiles})
        for (const devsim::TSimFileName& f : *list) names.insert(QString::fromLatin1(f.Short));
    return names;
}

/// A program's slots as (day, session, source) without the row IDs.
std::vector<std::tuple<int, int, QString, QString, int>> Slots(TDBDataModule& db, int id) {
    std::vector<std::tuple<int, int, QString, QString, int>> out;
    for (const TSessionRow& r : db.ProgramSessions(id))
        out.emplace_back(r.DayNr, r.SessionNr, r.Sourcepath, r.Language, r.TrackDur);
    return out;
}

TEST(SamplePractice, TemplatesOfEachKindAndClientsWithProgramsTheSimulatorCanPlay) {
    test::TempDir dir;
    const QString folder = dir.File("practice");  // made by the command
    const test::TToolRun r = Cli({"sample-practice", "--program-dir", folder});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith("templates=4 clients=3 client_programs=4 "))
        << r.Out.toStdString();

    TScriptedMessageBoxes boxes;
    TDataDef dataDef;
    TFolders folders{folder, folder};
    TDBDataModule db(folders, boxes, dataDef);
    ASSERT_TRUE(db.DataModuleCreate());
    const std::set<QString> onDevice = SimulatorFiles();
    std::vector<TTherapyRow> templates;
    for (auto list : {db.ProgramList(), db.CRProgramList(), db.CustomProgramList()}) {
        EXPECT_FALSE(list.empty());
        templates.insert(templates.end(), list.begin(), list.end());
    }
    std::set<int> templateIDs;
    for (const TTherapyRow& t : templates) {
        SCOPED_TRACE(t.Name.toStdString());
        // Within what the program-name fields of the dialogs take.
        EXPECT_LE(t.Name.size(), 20);
        templateIDs.insert(t.ID);
        const auto sessions = db.ProgramSessions(t.ID);
        ASSERT_FALSE(sessions.empty());
        std::set<int> days;
        for (const TSessionRow& s : sessions) {
            days.insert(s.DayNr);
            EXPECT_TRUE(onDevice.count(s.Sourcepath)) << s.Sourcepath.toStdString();
            EXPECT_GE(LanguageIndex(s.Language), 0) << s.Language.toStdString();
            EXPECT_GE(s.SessionNr, 1);
            EXPECT_LE(s.SessionNr, MAX_DAY_SESSIONS);
        }
        // Days 1..DayCount, none missing.
        EXPECT_EQ(int(days.size()), t.DayCount);
        EXPECT_EQ(*days.rbegin(), t.DayCount);
    }

    const auto clients = db.Patients();
    ASSERT_EQ(clients.size(), 3u);
    for (const TPatientRow& c : clients) {
        SCOPED_TRACE(c.Name.toStdString());
        // Within what the client dialog's name fields take.
        EXPECT_LE(c.Name.size(), 15);
        EXPECT_LE(c.FirstName.size(), 15);
        const auto programs = db.ClientPrograms(c.ID);
        ASSERT_FALSE(programs.empty());
        for (const TTherapyRow& p : programs) {
            // A client program is a copy of one of the templates, days and sessions alike.
            ASSERT_TRUE(templateIDs.count(p.SourceID));
            EXPECT_EQ(Slots(db, p.ID), Slots(db, p.SourceID));
            EXPECT_FALSE(p.Template);
        }
    }
}

TEST(SamplePractice, AClientProgramGoesToTheSimulatedDeviceWithNothingMissing) {
    test::TempDir dir;
    ASSERT_EQ(Cli({"sample-practice", "--program-dir", dir.Path()}).ExitCode, 0);
    TScriptedMessageBoxes boxes;
    TDataDef dataDef;
    TFolders folders{dir.Path(), dir.Path()};
    int programID = -1;
    {
        TDBDataModule db(folders, boxes, dataDef);
        ASSERT_TRUE(db.DataModuleCreate());
        programID = db.ClientPrograms(db.Patients().front().ID).front().ID;
    }
    test::TDevsimProcess sim(QStringLiteral(DEVSIM_EXE), dir.File("sim.sock"),
                             dir.File("sim.json"));
    ASSERT_TRUE(sim.Serving()) << sim.StartOutput().toStdString();
    const test::TToolRun sent = test::RunTool(
        QStringLiteral(CLI_EXE),
        {"send-program", "--program-dir", dir.Path(), QString::number(programID), "1"},
        {{"VELQUIN_DEVICE_SIM", sim.Socket}}, 180000);
    EXPECT_EQ(sent.ExitCode, 0) << sent.Err.toStdString();
    // No warning about sources the device does not hold.
    EXPECT_EQ(sent.Err, QString());
}

TEST(SamplePractice, AFolderThatHasADatabaseIsRefusedUntouched) {
    struct Case {
        const char* Name;
        const char* Settings;  ///< settings file of the folder; null = none
        const char* DbFile;    ///< the file there is, relative to the folder
        QByteArray Bytes;
    };
    const Case cases[] = {
        {"a practice's database", nullptr, "Data.db", QByteArray()},
        {"a file that is no database", nullptr, "Data.db", QByteArray("not a database")},
        {"the database the settings file names", "[Database]\nPath=%1/elsewhere.db\n",
         "elsewhere.db", QByteArray("kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TempDir dir;
        if (c.Settings)
            dir.Write("velquin-program-manager.ini",
                      QString::fromLatin1(c.Settings).arg(dir.Path()).toUtf8());
        if (c.Bytes.isEmpty())
            ASSERT_EQ(Cli({"init-db", "--program-dir", dir.Path()}).ExitCode, 0);
        else
            dir.Write(c.DbFile, c.Bytes);
        const QByteArray before = dir.Read(c.DbFile);
        const QStringList filesBefore = QDir(dir.Path()).entryList(QDir::Files);

        const test::TToolRun r = Cli({"sample-practice", "--program-dir", dir.Path()});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Out, QString());
        EXPECT_EQ(r.Err, QStringLiteral("velquin-cli: ") +
                             StrF(S::SampleHasDatabase, {dir.Path(), dir.File(c.DbFile)}) + '\n');
        EXPECT_EQ(dir.Read(c.DbFile), before);
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), filesBefore);
    }
}

}  // namespace
