// velquin-cli db-info as a process: inspection never creates, upgrades or writes a file.
#include <QDir>
#include <functional>

#include "DbFixture.h"
#include "ProcessSupport.h"

using namespace velquin;
using namespace velquin::test;

namespace {
TToolRun RunCli(const QStringList& args) {
    return RunTool(QStringLiteral(CLI_EXE), args);
}
}  // namespace

TEST(CliDb, DbInfoReadsAnOlderDatabaseWithoutUpgradingIt) {
    TempDir dir;
    MakeTwoEraDatabase(dir.File("Data.db"));
    const QByteArray before = dir.Read("Data.db");
    const TToolRun run = RunCli({"db-info", "--program-dir", dir.Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out,
              "Patient=1\nDevice=0\nTherapy=2\nTherapyDays=1\nSession=1\nHeadsetType=missing\n"
              "PredefinedFilter=5\n");
    EXPECT_TRUE(dir.Read("Data.db") == before) << "the file was changed";
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"Data.db"});
}

TEST(CliDb, DbInfoRefusesMissingAndForeignFilesInOneLine) {
    struct Case {
        const char* Name;
        std::function<void(const TempDir&)> Make;
        QString Error;  // after the folder
    };
    const Case cases[] = {
        {"missing", [](const TempDir&) {}, " does not exist."},
        {"zero-length", [](const TempDir& d) { d.Write("Data.db", {}); },
         " is not a Program Manager database."},
        {"foreign",
         [](const TempDir& d) {
             MakeDatabase(d.File("Data.db"), {"CREATE TABLE Notes (Text TEXT)",
                                              "INSERT INTO Notes VALUES ('keep me')"});
         },
         " is not a Program Manager database."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.Make(dir);
        const QByteArray before = dir.Read("Data.db");
        const QStringList filesBefore = QDir(dir.Path()).entryList(QDir::Files);
        const TToolRun run = RunCli({"db-info", "--program-dir", dir.Path()});
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        EXPECT_TRUE(run.Out.isEmpty()) << c.Name;
        EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.startsWith("velquin-cli: ")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.trimmed().endsWith(dir.File("Data.db") + c.Error))
            << run.Err.toStdString();
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), filesBefore) << c.Name;
        EXPECT_TRUE(dir.Read("Data.db") == before) << c.Name;
    }
}
