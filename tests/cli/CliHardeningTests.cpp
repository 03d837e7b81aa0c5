// velquin-cli with hostile input, as processes: names carrying line breaks and terminal
// sequences are printed escaped, one line per slot, while the database and the device keep
// them as they are; a firmware file that is a FIFO or a device ends the command at once.
#include <gtest/gtest.h>

#include "DbFixture.h"
#include "HostileFiles.h"
#include "ProcessSupport.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// An empty simSocket leaves VELQUIN_DEVICE_SIM unset, so only runs that talk to the device get the
// simulator; the two-minute default can be shortened for runs that might hang.
TToolRun RunCli(const QStringList& args, const QString& simSocket = {}, int timeoutMs = 120000) {
    QMap<QString, QString> env;
    if (!simSocket.isEmpty()) env.insert("VELQUIN_DEVICE_SIM", simSocket);
    return RunTool(QStringLiteral(CLI_EXE), args, env, timeoutMs);
}

// True for any control below 0x20 except newline, or for DEL; newline is allowed because outputs
// hold several lines and the tests count those separately.
bool HasRawControls(const QString& text) {
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\n') || c.unicode() == 0x7F) return true;
    return false;
}

}  // namespace

TEST(CliHardening, NamesWithControlCharactersArePrintedEscaped) {
    TempDir dir;
    // ESC with a clear-screen sequence, then a newline and text shaped like another slot's line,
    // so an unescaped print would both act on the terminal and forge an extra line.
    const QString programName = QStringLiteral("Calm\x1b[2J\nSlot 9: forged");
    const QString clientName = QStringLiteral("Doe\rX");
    int programID = 0;
    {
        TModuleOn practice(dir.Path());
        ASSERT_TRUE(practice.Db.DataModuleCreate());
        const int client = practice.Db.InsertClient(clientName, "Jane", "");
        programID = practice.Db.CreateNewTherapy(programName, 2, "", false, 0, "", -1, false, false,
                                                 QDateTime::currentDateTime(), false, 0);
        practice.Db.UpdateTherapyClientID(programID, client);
        practice.Db.InsertTherapyDays(programID, 0, 2, true);
    }
    const TDevsimProcess sim(QStringLiteral(DEVSIM_EXE), dir.File("sim.sock"),
                             dir.File("state.json"), {"--slots", "4"});
    ASSERT_TRUE(sim.Serving());

    const TToolRun sent = RunCli(
        {"send-program", "--program-dir", dir.Path(), QString::number(programID), "2"}, sim.Socket);
    ASSERT_EQ(sent.ExitCode, 0) << sent.Err.toStdString();
    // The name's newline is printed as \n, so the whole report stays on one line.
    EXPECT_EQ(sent.Out.count('\n'), 1) << sent.Out.toStdString();
    EXPECT_TRUE(sent.Out.contains("\"Calm\\x1b[2J\\nSlot 9: forged\"")) << sent.Out.toStdString();
    EXPECT_FALSE(HasRawControls(sent.Out)) << sent.Out.toStdString();

    const TToolRun programs = RunCli({"device-programs", "--program-dir", dir.Path()}, sim.Socket);
    ASSERT_EQ(programs.ExitCode, 0) << programs.Err.toStdString();
    // One line for each of slots 1 to 3, the written one with its escaped names.
    EXPECT_EQ(programs.Out.count('\n'), 3) << programs.Out.toStdString();
    EXPECT_TRUE(programs.Out.contains("Doe\\rX Jane - Calm\\x1b[2J\\nSlot 9: forged"))
        << programs.Out.toStdString();
    EXPECT_FALSE(HasRawControls(programs.Out)) << programs.Out.toStdString();

    const TToolRun listed = RunCli({"list-programs", "--program-dir", dir.Path()});
    EXPECT_FALSE(HasRawControls(listed.Out)) << listed.Out.toStdString();

    // The stored name is the name as it was given.
    TModuleOn practice(dir.Path());
    // Reopened after the commands, to show that escaping happens only when printing and never in
    // what is stored.
    ASSERT_TRUE(practice.Db.DataModuleCreate());
    EXPECT_EQ(practice.Db.GetTherapy(programID)->Name, programName);
}

TEST(CliHardening, ErrorsNameHostileFilesEscaped) {
    TempDir dir;
    // The name holds a terminal title sequence closed by BEL; nothing is written at this path, so
    // hex-info fails and its error has to quote the name escaped.
    const QString name = dir.File(QStringLiteral("fw\x1b]0;title\x07.hex"));
    const TToolRun run = RunCli({"hex-info", name});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err.count('\n'), 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("fw\\x1b]0;title\\x07.hex")) << run.Err.toStdString();
    EXPECT_FALSE(HasRawControls(run.Err)) << run.Err.toStdString();
}

TEST(CliHardening, HexInfoOfAFifoOrADeviceEndsWithAnError) {
    TempDir dir;
    const QString fifo = dir.File("fifo.hex");
    ASSERT_TRUE(MakeFifo(fifo));
    for (const QString& file : {fifo, QStringLiteral("/dev/zero")}) {
        // A FIFO with no writer blocks an open for reading and /dev/zero never ends, so the
        // 10-second limit turns a hang into a failed exit-code check instead of a stuck test.
        const TToolRun run = RunCli({"hex-info", file}, {}, 10000);
        EXPECT_EQ(run.ExitCode, 1) << file.toStdString() << ": did not end";
        // Both paths get the same not-a-regular-file message, with the path quoted as it was
        // given.
        EXPECT_EQ(run.Err, "velquin-cli: " + StrF(S::FileNotRegular, {file}) + "\n");
        EXPECT_TRUE(run.Out.isEmpty());
    }
}
