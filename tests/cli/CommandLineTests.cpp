// Each executable answers --help, -h and --version on standard output with exit status 0,
// before it starts anything: no window, no device, no file. velquin-cli also answers
// "help", "help COMMAND" and "COMMAND --help".
#include <gtest/gtest.h>

#include <QDir>

#include "ProcessSupport.h"
#include "TempDir.h"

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
                                "download", "send-program", "export-sheet"})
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
