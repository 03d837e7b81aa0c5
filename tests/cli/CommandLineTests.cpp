// Each executable answers --help, -h and --version on standard output with exit status 0,
// before it starts anything: no window, no device, no file. velquin-cli also answers
// "help", "help COMMAND" and "COMMAND --help".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ProcessSupport.h"
#include "TempDir.h"
#include "User_u.h"

using namespace velquin;
using namespace velquin::test;

namespace {

struct TExe {
    const char* Name;
    const char* Path;
};
const TExe kExes[] = {
    {"velquin-program-manager", PM_EXE}, {"velquin-cli", CLI_EXE}, {"velquin-devsim", DEVSIM_EXE}};

/// Runs `exe` in an empty program folder, with no display to open a window on; what it
/// left in the folder is returned beside the run.
std::pair<TToolRun, QStringList> RunInEmptyFolder(const char* exe, const QStringList& args) {
    TempDir dir;
    const TToolRun run = RunTool(QString::fromUtf8(exe), args,
                                 {{"VELQUIN_PROGRAM_DIR", dir.Path()},
                                  {"XDG_DATA_HOME", dir.Path()},
                                  {"DISPLAY", ":99999"},
                                  {"QT_QPA_PLATFORM", "xcb"}},
                                 30000);
    return {run,
            QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)};
}

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndStartNothing) {
    for (const TExe& exe : kExes) {
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(exe.Name) + " " + option);
            const auto [run, left] = RunInEmptyFolder(exe.Path, {QString::fromUtf8(option)});
            EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
            EXPECT_TRUE(run.Out.startsWith(QStringLiteral("Usage: ") + exe.Name))
                << run.Out.toStdString();
            EXPECT_TRUE(run.Out.contains(QStringLiteral("--version"))) << run.Out.toStdString();
            EXPECT_EQ(run.Err, QString());
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
        SCOPED_TRACE(std::string(exe.Name) + " --version");
        const auto [run, left] = RunInEmptyFolder(exe.Path, {"--version"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, QStringLiteral("%1 %2\n").arg(exe.Name, VELQUIN_VERSION));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

TEST(CommandLine, CliHelpNamesEveryCommandAndEachCommandHasItsOwn) {
    const auto [all, left] = RunInEmptyFolder(CLI_EXE, {"help"});
    ASSERT_EQ(all.ExitCode, 0);
    EXPECT_TRUE(left.isEmpty());
    for (const char* command : {"init-db", "backup", "restore", "import-db", "copy-program",
                                "download", "send-program", "export-sheet", "migrate"})
        EXPECT_TRUE(all.Out.contains(QStringLiteral("\n  %1").arg(command))) << command;

    // One command's help, asked either way, is its usage and what it does, nothing else.
    for (const QStringList& args : {QStringList{"help", "backup"}, QStringList{"backup", "--help"},
                                    QStringList{"backup", "--program-dir", "/nonexistent", "-h"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto [one, oneLeft] = RunInEmptyFolder(CLI_EXE, args);
        EXPECT_EQ(one.ExitCode, 0) << one.Err.toStdString();
        EXPECT_TRUE(one.Out.startsWith("Usage: velquin-cli backup --program-dir DIR\n"))
            << one.Out.toStdString();
        EXPECT_FALSE(one.Out.contains("restore"));
        EXPECT_TRUE(oneLeft.isEmpty());
    }

    const auto [unknown, unknownLeft] = RunInEmptyFolder(CLI_EXE, {"help", "dance"});
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_TRUE(unknown.Err.startsWith("velquin-cli: unknown command \"dance\"\n"))
        << unknown.Err.toStdString();
    EXPECT_EQ(unknown.Out, QString());
}

// The practice's own password from the command line: read from standard input, stored in
// udat.dat of the practice's working folder (here the current folder), the owner's alone;
// the desktop program's next start reads it there.
TEST(CommandLine, SetPasswordStoresThePracticesOwnPassword) {
    TempDir dir;
    const QMap<QString, QString> env{{"VELQUIN_PROGRAM_DIR", dir.Path()}};
    const TToolRun set = RunTool(CLI_EXE, {"set-password", "--level", "Level 2"}, env, 30000,
                                 "Second-Floor-22\n", dir.Path());
    ASSERT_EQ(set.ExitCode, 0) << set.Err.toStdString();
    EXPECT_TRUE(set.Out.startsWith("password_changed level=\"Level 2\"")) << set.Out.toStdString();
    const QString udat = dir.File("udat.dat");
    EXPECT_EQ(QFile::permissions(udat),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    TPasswordTable next;
    ASSERT_TRUE(next.Load(udat));
    EXPECT_EQ(next.LevelOf("Second-Floor-22"), LEVEL_2);
    EXPECT_EQ(next.LevelOf("Harbor-2"), LEVEL_1);

    // Refused: the administrator's level, another level's password, no password at all.
    const QByteArray before = dir.Read("udat.dat");
    for (const auto& [args, input] :
         {std::pair{QStringList{"--level", "Administrator"}, QByteArray("x\n")},
          std::pair{QStringList{"--level", "Level 4"}, QByteArray("Second-Floor-22\n")},
          std::pair{QStringList{"--level", "Level 4"}, QByteArray()}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TToolRun refused =
            RunTool(CLI_EXE, QStringList{"set-password"} + args, env, 30000, input, dir.Path());
        EXPECT_EQ(refused.ExitCode, 1);
        EXPECT_TRUE(refused.Err.startsWith("velquin-cli: ")) << refused.Err.toStdString();
        EXPECT_EQ(dir.Read("udat.dat"), before);
    }
}
