// velquin-cli export-program, import-program and list-programs as processes: a program goes
// from one practice's folder to another's, refusals are one line and status 1.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "DbFixture.h"
#include "ProcessSupport.h"
#include "ProgramFile.h"

using namespace velquin;
using namespace velquin::test;

namespace {

TToolRun RunCli(const QStringList& args) {
    return RunTool(QStringLiteral(CLI_EXE), args);
}

/// Adds a template with `days` days of four sessions to the practice in `dir`.
int AddTemplate(const QString& dir, const QString& name, int days, bool customized,
                int customType) {
    TModuleOn practice(dir);
    EXPECT_TRUE(practice.Db.DataModuleCreate());
    const int id =
        practice.Db.CreateNewTherapy(name, days, "", true, 0, "", -1, false, false,
                                     QDateTime::currentDateTime(), customized, customType);
    practice.Db.InsertTherapyDays(id, 0, days, true);
    return id;
}

/// A refusal: nothing on standard output, one line on standard error, status 1.
void ExpectRefused(const TToolRun& run, const QString& text) {
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, "velquin-cli: " + text + "\n");
}

}  // namespace

TEST(CliProgram, ProgramTravelsFromOnePracticeToAnother) {
    TempDir from, to, files;
    const int id = AddTemplate(from.Path(), "Travel", 3, true, 0);
    const QString file = files.File("travel.dat");

    TToolRun run = RunCli({"export-program", "--program-dir", from.Path(), QString::number(id),
                           file, "--level", "Level 3"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("exported=%1 level=Level 3\n").arg(id));
    const QByteArray bytes = files.Read("travel.dat");
    ASSERT_EQ(bytes.size(), 132787);
    // A name ending in a full stop gets its ".dat" as well.
    run = RunCli({"export-program", "--program-dir", from.Path(), QString::number(id),
                  files.File("Travel - Anna R."), "--level", "Level 3"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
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
    EXPECT_EQ(run.Out, "imported=1 list=CUSTOM\n");
    run = RunCli({"list-programs", "--program-dir", to.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "1\tCUSTOM\t3\tTravel\n");

    TModuleOn practice(to.Path());
    ASSERT_TRUE(practice.Db.DataModuleCreate());
    EXPECT_EQ(practice.Db.ProgramSessions(1).size(), 12u);
}

TEST(CliProgram, RefusalsAreOneLine) {
    TempDir dir;
    const int sr = AddTemplate(dir.Path(), "Standard", 1, false, 0);
    const int er = AddTemplate(dir.Path(), "Extra", 1, true, 1);
    const int custom = AddTemplate(dir.Path(), "Mine", 1, true, 0);
    QString erFile, goodFile;
    {
        TModuleOn practice(dir.Path());
        ASSERT_TRUE(practice.Db.DataModuleCreate());
        erFile = dir.File("er.dat");
        ASSERT_TRUE(practice.Db.WriteProgramFile(erFile, er, 6, 0, LEVEL_1));
        goodFile = dir.File("good.dat");
        ASSERT_TRUE(practice.Db.WriteProgramFile(goodFile, custom, 6, 0, LEVEL_1));
    }
    QByteArray damaged = dir.Read("good.dat");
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        ExpectRefused(RunCli(c.Args), c.Error);
    }
    EXPECT_FALSE(QFile::exists(out));
    const TToolRun run = RunCli({"list-programs", "--program-dir", pd});
    EXPECT_EQ(run.Out,
              QStringLiteral("%1\tSR\t1\tStandard\n%2\tCUSTOM\t1\tMine\n%3\tER\t1\tExtra\n")
                  .arg(sr)
                  .arg(custom)
                  .arg(er))
        << "nothing was imported";
}

TEST(CliProgram, ListProgramsInTheListsOrderWithoutWriting) {
    TempDir dir;
    const int sr1 = AddTemplate(dir.Path(), "S one", 1, false, 0);
    const int sr2 = AddTemplate(dir.Path(), "S two", 2, false, 0);
    const int sr3 = AddTemplate(dir.Path(), "S three", 3, false, 0);
    const int cb = AddTemplate(dir.Path(), "beta", 1, true, 0);
    const int ca = AddTemplate(dir.Path(), "Alpha", 2, true, 0);
    const int er = AddTemplate(dir.Path(), "Extra\tTab", 1, true, 1);
    // "StandardSort.txt" is read from the working folder, as the program reads it.
    dir.Write("StandardSort.txt", QStringLiteral("%1\r\n%2\r\n").arg(sr3).arg(sr1).toLatin1());
    const QByteArray before = dir.Read("Data.db");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    const TToolRun run = RunCli({"list-programs", "--program-dir", dir.Path()});
    QDir::setCurrent(previous);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("%1\tSR\t2\tS two\n%2\tSR\t3\tS three\n%3\tSR\t1\tS one\n"
                                      "%4\tCUSTOM\t2\tAlpha\n%5\tCUSTOM\t1\tbeta\n"
                                      "%6\tER\t1\tExtra\\tTab\n")
                           .arg(sr2)
                           .arg(sr3)
                           .arg(sr1)
                           .arg(ca)
                           .arg(cb)
                           .arg(er));
    EXPECT_TRUE(dir.Read("Data.db") == before);
}
