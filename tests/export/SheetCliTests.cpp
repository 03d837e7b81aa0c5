// velquin-cli export-sheet, run as a process on a practice folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>

#include "DBData.h"
#include "Data_def.h"
#include "DbFixture.h"
#include "MessageBox.h"
#include "SheetReadBack.h"
#include "TempDir.h"

namespace velquin::test {
namespace {

/// The practice folder's database on either engine.
class SheetCli : public ::testing::TestWithParam<TDbEngine> {};
VELQUIN_ON_BOTH_ENGINES(SheetCli);

TEST_P(SheetCli, ExportSheetWritesTheProgramWithoutTemplateErrors) {
    TempDir dir;
    int prog = -1;
    if (GetParam() == TDbEngine::PostgreSQL) {
        ASSERT_FALSE(ServerPracticeIn(dir.Path()).isEmpty());
    }
    {
        TFolders folders{dir.Path(), dir.Path()};
        TScriptedMessageBoxes boxes;
        TDataDef dataDef;
        TDBDataModule db{folders, boxes, dataDef};
        ASSERT_TRUE(db.DataModuleCreate());
        prog = db.CreateNewTherapy("Spring", 2, "", true, 0, "", -1, false, false,
                                   QDateTime(QDate(2024, 4, 2), QTime(8, 0)), true, 0);
        db.InsertTherapyDays(prog, 0, 2, true);
        auto q = db.Db().Prepare("UPDATE Session SET Balance=4 WHERE ID=?1");
        q.Bind(1, db.GetSessionID(prog, 2, 3)).Run();
    }
    const QString out = dir.File("spring.xlsx");
    const QStringList args = {"export-sheet", "--program-dir", dir.Path(), QString::number(prog),
                              out};

    // Only the Excel 97 template: the message says how to convert it; no file.
    dir.Write("export_settings.xls", "old");
    TToolRun old = RunTool(CLI_EXE, args);
    EXPECT_EQ(old.ExitCode, 1);
    EXPECT_TRUE(old.Err.contains("export_settings.xls is an Excel 97 file"))
        << old.Err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    QFile::remove(dir.File("export_settings.xls"));

    // A FIFO in place of the template is refused at once, not waited on; no file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.File("export_settings.xlsx")).constData(), 0600), 0);
    TToolRun fifo = RunTool(CLI_EXE, args);
    EXPECT_EQ(fifo.ExitCode, 1);
    EXPECT_TRUE(fifo.Err.contains("cannot be used")) << fifo.Err.toStdString();
    EXPECT_TRUE(fifo.Err.contains("is not a regular file")) << fifo.Err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    QFile::remove(dir.File("export_settings.xlsx"));

    // Without the template in the program folder: the message, no file.
    TToolRun run = RunTool(CLI_EXE, args);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains("Error: Excel-Templatesheet export_settings.xlsx not found!"))
        << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    ASSERT_TRUE(QFile::copy(SHEET_TEMPLATE, dir.File("export_settings.xlsx")));
    run = RunTool(CLI_EXE, args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const auto read = ReadSheet(out);
    EXPECT_EQ(read.at({2, 1}), "CUSTOM");
    EXPECT_EQ(read.at({2, 7}), "Spring");
    EXPECT_EQ(read.at({12, 5}), "4");  // day 2 session 3
    EXPECT_NE(read.at({13, 5}), "4");  // day 2 session 4 keeps its own balance
    EXPECT_EQ(read.count({14, 3}), 0u);

    run = RunTool(CLI_EXE, {"export-sheet", "--program-dir", dir.Path(), "x", out});
    EXPECT_EQ(run.ExitCode, 1);
}

}  // namespace
}  // namespace velquin::test
