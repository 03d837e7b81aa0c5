// velquin-cli export-program, import-program and list-programs as processes: a program goes
// from one practice's folder to another's, refusals are one line and status 1.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "DbFixture.h"
#include "Postgres.h"
#include "ProcessSupport.h"
#include "ProgramFile.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// Runs with no extra environment, so no command here reaches a device.
TToolRun RunCli(const QStringList& args) {
    return RunTool(QStringLiteral(CLI_EXE), args);
}

/// Adds a template with `days` days of four sessions to the practice in `dir`.
int AddTemplate(const QString& dir, const QString& name, int days, bool customized,
                int customType) {
    // The practice object lives only for this call, so each template is written through its own
    // opening of the folder before any command line process reads it.
    TModuleOn practice(dir);
    EXPECT_TRUE(practice.Db.DataModuleCreate());
    // customized and customType pick the list: false/0 lands in SR, true/1 in ER and true/0 in
    // CUSTOM, as RefusalsAreOneLine's listing shows.
    const int id =
        practice.Db.CreateNewTherapy(name, days, "", true, 0, "", -1, false, false,
                                     QDateTime::currentDateTime(), customized, customType);
    // Fills every day with four sessions, so 3 days give the 12 sessions checked after the import.
    practice.Db.InsertTherapyDays(id, 0, days, true);
    return id;
}

/// A refusal: nothing on standard output, one line on standard error, status 1.
void ExpectRefused(const TToolRun& run, const QString& text) {
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    // The message is prefixed with the tool's name and ends in exactly one newline.
    EXPECT_EQ(run.Err, "velquin-cli: " + text + "\n");
}

/// The practice folders' databases on either engine: on the server, each folder's settings
/// file names a fresh practice of its own.
class CliProgram : public ::testing::TestWithParam<TDbEngine> {
protected:
    bool OnServer() const { return GetParam() == TDbEngine::PostgreSQL; }
    /// The folder's practice on the server (its connection string), or nothing for a file.
    QString Practice(const TempDir& dir) {
        // On the server this also writes the folder's settings file, which is why tests call it
        // for that alone and ignore the result.
        return OnServer() ? ServerPracticeIn(dir.Path()) : QString();
    }
};

}  // namespace

// Runs every TEST_P below once with the file engine and once with PostgreSQL.
VELQUIN_ON_BOTH_ENGINES(CliProgram);

TEST_P(CliProgram, ProgramTravelsFromOnePracticeToAnother) {
    TempDir from, to, files;
    // Both folders need their own practice before any command runs; on the file engine these calls
    // do nothing.
    Practice(from);
    Practice(to);
    const int id = AddTemplate(from.Path(), "Travel", 3, true, 0);
    const QString file = files.File("travel.dat");

    TToolRun run = RunCli({"export-program", "--program-dir", from.Path(), QString::number(id),
                           file, "--level", "Level 3"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("exported=%1 level=Level 3\n").arg(id));
    const QByteArray bytes = files.Read("travel.dat");
    // Pins the exact exported size, so any change to what is written shows up here.
    ASSERT_EQ(bytes.size(), 132787);
    // A name ending in a full stop gets its ".dat" as well.
    run = RunCli({"export-program", "--program-dir", from.Path(), QString::number(id),
                  files.File("Travel - Anna R."), "--level", "Level 3"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The CLI appends ".dat" even after a trailing full stop, giving "R..dat", and writes the same
    // bytes as before.
    EXPECT_EQ(files.Read("Travel - Anna R..dat"), bytes);
    EXPECT_FALSE(QFileInfo::exists(files.File("Travel - Anna R.")));
    // The writing program's version (6.0) and the chosen level are in the header.
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData()), 6);
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 4), 0);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData() + 8), 0x08000000u);

    // The other practice has no database yet: the import creates it as start-up would.
    ExpectRefused(
        RunCli({"import-program", "--program-dir", to.Path(), file, "--as-level", "Level 2"}),
        "Importing this program is not allowed for Level 2!");
    run = RunCli({"list-programs", "--program-dir", to.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "") << "a refused import adds nothing";

    run = RunCli({"import-program", "--program-dir", to.Path(), file, "--as-level", "Level 3"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // In a fresh practice the first program gets ID 1, and an imported program goes to the CUSTOM
    // list.
    EXPECT_EQ(run.Out, "imported=1 list=CUSTOM\n");
    run = RunCli({"list-programs", "--program-dir", to.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Columns are ID, list, day count and name, separated by tabs.
    EXPECT_EQ(run.Out, "1\tCUSTOM\t3\tTravel\n");

    TModuleOn practice(to.Path());
    ASSERT_TRUE(practice.Db.DataModuleCreate());
    // 3 days of four sessions each came across: 12.
    EXPECT_EQ(practice.Db.ProgramSessions(1).size(), 12u);
}

TEST_P(CliProgram, RefusalsAreOneLine) {
    TempDir dir;
    Practice(dir);
    const int sr = AddTemplate(dir.Path(), "Standard", 1, false, 0);
    const int er = AddTemplate(dir.Path(), "Extra", 1, true, 1);
    const int custom = AddTemplate(dir.Path(), "Mine", 1, true, 0);
    QString erFile, goodFile;
    {
        TModuleOn practice(dir.Path());
        ASSERT_TRUE(practice.Db.DataModuleCreate());
        erFile = dir.File("er.dat");
        // Written straight through the module, since the CLI refuses to export ER programs; this
        // still gives the import refusal a file to reject; 6 and 0 match the header fields the CLI
        // writes.
        ASSERT_TRUE(practice.Db.WriteProgramFile(erFile, er, 6, 0, LEVEL_1));
        goodFile = dir.File("good.dat");
        ASSERT_TRUE(practice.Db.WriteProgramFile(goodFile, custom, 6, 0, LEVEL_1));
    }
    QByteArray damaged = dir.Read("good.dat");
    // One changed byte inside the body is enough for the import to reject the file as corrupt.
    damaged[300] = 'x';
    const QString damagedFile = dir.Write("damaged.dat", damaged);
    const QString out = dir.File("out.dat");
    const QString pd = dir.Path();

    const struct {
        QStringList Args;
        QString Error;
    } cases[] = {
        {{"export-program", "--program-dir", pd, QString::number(sr), out, "--level", "Level 4"},
         "Export of SR programs is not allowed!"},
        {{"export-program", "--program-dir", pd, QString::number(er), out, "--level", "Level 4"},
         "Export of ER programs is not allowed!"},
        {{"export-program", "--program-dir", pd, "99", out, "--level", "Level 4"},
         "There is no program with ID 99."},
        {{"export-program", "--program-dir", pd, QString::number(custom), out, "--level",
          "Administrator"},
         "Unknown level \"Administrator\"."},
        {{"import-program", "--program-dir", pd, erFile, "--as-level", "Level 1"},
         "Importing ER programs is not allowed!"},
        {{"import-program", "--program-dir", pd, damagedFile, "--as-level", "Level 4"},
         "Could not import program, data corrupt!"},
        {{"import-program", "--program-dir", pd, goodFile, "--as-level", "Administrator"},
         "Programs are not imported at Administrator level."},
        {{"import-program", "--program-dir", pd, dir.File("none.dat"), "--as-level", "Level 4"},
         "The file " + dir.File("none.dat") + " does not exist."},
        {{"import-program", "--program-dir", pd, goodFile, "--as-level", "Level 9"},
         "Unknown level \"Level 9\"."},
    };
    // Each case alone must give one refusal line and status 1, whatever failed before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        ExpectRefused(RunCli(c.Args), c.Error);
    }
    // Every export case was refused, so the output path was never created.
    EXPECT_FALSE(QFile::exists(out));
    const TToolRun run = RunCli({"list-programs", "--program-dir", pd});
    // Without a sort file in the working folder, the lists come in the order SR, CUSTOM, ER, by ID
    // within each.
    EXPECT_EQ(run.Out,
              QStringLiteral("%1\tSR\t1\tStandard\n%2\tCUSTOM\t1\tMine\n%3\tER\t1\tExtra\n")
                  .arg(sr)
                  .arg(custom)
                  .arg(er))
        << "nothing was imported";
}

TEST_P(CliProgram, ListProgramsInTheListsOrderWithoutWriting) {
    TempDir dir;
    const QString practice = Practice(dir);
    // The file byte for byte, or every row on the server.
    const auto stored = [&] {
        if (!OnServer()) return dir.Read("Data.db");
        TPgDb db;
        EXPECT_TRUE(db.Open(practice)) << db.LastError().toStdString();
        return Rows(db).join(u'\n').toUtf8();
    };
    const int sr1 = AddTemplate(dir.Path(), "S one", 1, false, 0);
    const int sr2 = AddTemplate(dir.Path(), "S two", 2, false, 0);
    const int sr3 = AddTemplate(dir.Path(), "S three", 3, false, 0);
    const int cb = AddTemplate(dir.Path(), "beta", 1, true, 0);
    const int ca = AddTemplate(dir.Path(), "Alpha", 2, true, 0);
    // The tab inside the name is printed as \t, so each line keeps exactly four columns.
    const int er = AddTemplate(dir.Path(), "Extra\tTab", 1, true, 1);
    // "StandardSort.txt" is read from the working folder, as the program reads it.
    dir.Write("StandardSort.txt", QStringLiteral("%1\r\n%2\r\n").arg(sr3).arg(sr1).toLatin1());
    const QByteArray before = stored();
    const QString previous = QDir::currentPath();
    // The working folder is restored before any ASSERT, so a failure cannot leave later tests
    // running in the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    const TToolRun run = RunCli({"list-programs", "--program-dir", dir.Path()});
    QDir::setCurrent(previous);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // CUSTOM goes by name and not by ID: Alpha, created after beta, comes first.
    EXPECT_EQ(run.Out, QStringLiteral("%1\tSR\t2\tS two\n%2\tSR\t3\tS three\n%3\tSR\t1\tS one\n"
                                      "%4\tCUSTOM\t2\tAlpha\n%5\tCUSTOM\t1\tbeta\n"
                                      "%6\tER\t1\tExtra\\tTab\n")
                           .arg(sr2)
                           .arg(sr3)
                           .arg(sr1)
                           .arg(ca)
                           .arg(cb)
                           .arg(er));
    // Listing must not write anything, not even by opening the practice.
    EXPECT_TRUE(stored() == before);
}

// The editing commands change the practice as the pages do, each command one change: a
// template made with its days, a client with copies of templates, a day pasted, one session
// value set, programs deleted with all they hold; what they refuse is left as it was.
TEST_P(CliProgram, EditingCommandsChangeThePracticeAsThePagesDo) {
    TempDir dir;
    Practice(dir);
    const int sr = AddTemplate(dir.Path(), "Standard", 2, false, 0);
    const QStringList at{"--program-dir", dir.Path()};
    auto run = [&](const QString& command, const QStringList& args) {
        return RunCli(QStringList{command} + at + args);
    };
    // The same open module checks the database after each command.
    TModuleOn practice(dir.Path());
    ASSERT_TRUE(practice.Db.DataModuleCreate());
    TDBDataModule& db = practice.Db;
    // Day 2 of the standard template gets values of its own to paste.
    const int s21 = db.GetSessionID(sr, 2, 1);
    db.SetSessionSource(s21, "Day2.WAV");
    db.SetSessionDelay(s21, 4);
    db.SetSessionC12(db.GetSessionID(sr, 2, 4), -9);

    TToolRun r = run("new-program", {"Mine", "--days", "3", "--er"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The new ID is read out of "created=N days=3" before the whole line is checked.
    const int mine = r.Out.section(u'=', 1, 1).section(u' ', 0, 0).toInt();
    EXPECT_EQ(r.Out, QStringLiteral("created=%1 days=3\n").arg(mine));
    ASSERT_TRUE(db.GetTherapy(mine));
    // --er makes the template an ER one.
    EXPECT_EQ(ProgramKind(*db.GetTherapy(mine)), TProgramKind::ER);
    EXPECT_EQ(db.ProgramSessions(mine).size(), 12u);

    r = run("new-client", {"Rossi", "Anna", "--program", QString::number(sr), "--program",
                           QString::number(mine)});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const auto clients = db.Patients();
    ASSERT_EQ(clients.size(), 1u);
    const auto progs = db.ClientPrograms(clients[0].ID);
    ASSERT_EQ(progs.size(), 2u);
    EXPECT_EQ(r.Out, QStringLiteral("client=%1 programs=%2,%3\n")
                         .arg(clients[0].ID)
                         .arg(progs[0].ID)
                         .arg(progs[1].ID));
    // The copy of sr has 2 days × 4 = 8 sessions and the copy of mine 3 × 4 = 12, together 20.
    EXPECT_EQ(db.ProgramSessions(progs[0].ID).size() + db.ProgramSessions(progs[1].ID).size(), 20u);
    // The alias is the surname followed by the first name.
    EXPECT_EQ(progs[0].AliasTherapyName, "Rossi Anna");

    r = run("paste-day", {QString::number(sr), "2", QString::number(mine), "3"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // All four sessions of sr's day 2 are copied onto mine's day 3, and day 2 of mine stays empty.
    EXPECT_EQ(r.Out, "pasted=4\n");
    const auto pasted = db.Sessions4Prog(mine, 3);
    ASSERT_EQ(pasted.size(), 4u);
    EXPECT_EQ(pasted[0].Sourcepath, "Day2.WAV");
    EXPECT_EQ(pasted[0].Delay, 4);
    EXPECT_EQ(pasted[3].C1_2, -9);
    EXPECT_EQ(db.Sessions4Prog(mine, 2)[0].Sourcepath, "");

    // Arguments are program, day 1, session 2, field and value, so the value lands at index 1 of
    // day 1.
    r = run("set-session", {QString::number(mine), "1", "2", "presession", "60"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(db.Sessions4Prog(mine, 1)[1].Presession, 60);

    // Refused, one line each, nothing changed.
    const auto counts = db.TableRowCounts();
    const struct {
        QString Command;
        QStringList Args;
        QString Error;
    } refusals[] = {
        {"delete-program",
         {QString::number(sr)},
         QStringLiteral("program %1 is a standard template and is kept").arg(sr)},
        {"delete-program", {"999"}, "no program 999"},
        {"new-client", {"Bianchi", "Luca", "--program", "999"}, "no template 999"},
        {"new-client",
         {"Bianchi", "Luca", "--program", QString::number(progs[0].ID)},
         QStringLiteral("no template %1").arg(progs[0].ID)},
        {"paste-day",
         {QString::number(sr), "5", QString::number(mine), "1"},
         QStringLiteral("program %1 has no day 5").arg(sr)},
        {"set-session",
         {QString::number(mine), "4", "1", "delay", "8"},
         QStringLiteral("program %1 has no session 4.1").arg(mine)},
        {"new-program",
         {"Too long", "--days", "21"},
         "usage: new-program --program-dir DIR NAME [--days N] [--er]"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE((c.Command + u' ' + c.Args.join(u' ')).toStdString());
        ExpectRefused(run(c.Command, c.Args), c.Error);
    }
    // No refusal changed any table.
    EXPECT_EQ(db.TableRowCounts(), counts);

    // A client's program and a customized template go with their days and sessions.
    for (int id : {progs[0].ID, mine}) {
        r = run("delete-program", {QString::number(id)});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(r.Out, QStringLiteral("deleted=%1\n").arg(id));
        EXPECT_FALSE(db.GetTherapy(id));
    }
    // The client's copy of mine keeps its 12 sessions after mine itself is gone.
    EXPECT_EQ(db.ProgramSessions(progs[1].ID).size(), 12u);
    const auto after = db.TableRowCounts();
    for (const auto& [table, n] : after) {
        if (table == "Session" || table == "TherapyDays") {
            // What is left is sr's 8 rows and the copy of mine's 12, in the sessions table and the
            // days table alike.
            EXPECT_EQ(n, 8 + 12) << table.toStdString();
        }
    }
}
