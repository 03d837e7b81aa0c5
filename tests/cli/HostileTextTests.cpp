// Hostile names through the texts the program shows: the string table's fills take a name as
// it is (a "%s", "%d", "%n" or "%1" in it is never filled again), and velquin-cli prints a
// copied program's name on one line, escaped, while the database keeps it whole.
#include <gtest/gtest.h>

#include "DbFixture.h"
#include "ProcessSupport.h"
#include "Strings.h"
#include "TempDir.h"

using namespace velquin;
using namespace velquin::test;

namespace {

const QString kEmoji = QString::fromUcs4(U"\U0001F600");

QStringList HostileNames() {
    return {QStringLiteral("%s"),
            QStringLiteral("%d%n%1%2%%"),
            QStringLiteral("\"quoted\"; 'single'; semi;colons"),
            QString(10240, u'w'),
            QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u202Eevil e\u0301"),
            kEmoji + QStringLiteral(" \u4E2D\u6587 \u20AC")};
}

}  // namespace

TEST(HostileTexts, FillsTakeEachNameAsItIs) {
    for (const QString& name : HostileNames()) {
        SCOPED_TRACE(name.left(40).toStdString());
        EXPECT_EQ(FormatText(QStringLiteral("A %s B %d C %s."), {name, 7LL, name}),
                  QStringLiteral("A ") + name + QStringLiteral(" B 7 C ") + name + u'.');
        // A string table entry with a name in it, filled in turn by the name.
        EXPECT_EQ(StrF(S::ProgFileMissing, {name}), FormatText(Str(S::ProgFileMissing), {name}));
        EXPECT_TRUE(StrF(S::ProgFileMissing, {name}).contains(name));
    }
}

/// The practice folder's database on either engine.
class HostileCopies : public ::testing::TestWithParam<TDbEngine> {};
VELQUIN_ON_BOTH_ENGINES(HostileCopies);

// A server keeps at most 255 characters in a name: a longer one is refused in one line there,
// and nothing is copied.
TEST_P(HostileCopies, CopiedProgramsKeepTheirNamesAndPrintOneLine) {
    const bool server = GetParam() == TDbEngine::PostgreSQL;
    TempDir dir;
    int source = -1;
    if (server) {
        ASSERT_FALSE(ServerPracticeIn(dir.Path()).isEmpty());
    }
    {
        TModuleOn practice(dir.Path());
        ASSERT_TRUE(practice.Db.DataModuleCreate());
        source = practice.Db.CreateNewTherapy("Source", 2, "", true, 0, "", -1, false, false,
                                              QDateTime::currentDateTime(), true, 0);
        practice.Db.InsertTherapyDays(source, 0, 2, true);
    }
    QStringList names = HostileNames();
    names << QStringLiteral("line\nbreak\x1b[2J");
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(40).toStdString());
        const TToolRun run =
            RunTool(QStringLiteral(CLI_EXE), {"copy-program", "--program-dir", dir.Path(),
                                              QString::number(source), name, "--days", "3"});
        if (server && name.size() > 255) {
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_EQ(run.Out, "");
            EXPECT_EQ(run.Err.count(u'\n'), 1) << run.Err.left(300).toStdString();
            EXPECT_TRUE(run.Err.startsWith("velquin-cli: ")) << run.Err.left(300).toStdString();
            continue;
        }
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out.count(u'\n'), 1);
        EXPECT_FALSE(run.Out.contains(u'\x1b'));
        const int id = run.Out.section(u'=', 1, 1).section(u' ', 0, 0).toInt();
        TModuleOn practice(dir.Path());
        ASSERT_TRUE(practice.Db.DataModuleCreate());
        const auto row = practice.Db.GetTherapy(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Name, name);
        EXPECT_EQ(row->DayCount, 3);
        EXPECT_TRUE(row->Customized);
        // Two days copied, the third fresh, every slot of each.
        EXPECT_EQ(practice.Db.ProgramSessions(id).size(), 3u * MAX_DAY_SESSIONS);
    }

    // The lists print one line of four fields for each template, each name whole.
    const TToolRun listed =
        RunTool(QStringLiteral(CLI_EXE), {"list-programs", "--program-dir", dir.Path()});
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
    TModuleOn practice(dir.Path());
    ASSERT_TRUE(practice.Db.DataModuleCreate());
    const size_t templates = practice.Db.ProgramList().size() +
                             practice.Db.CustomProgramList().size() +
                             practice.Db.CRProgramList().size();
    const QStringList lines = listed.Out.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(static_cast<size_t>(lines.size()), templates);
    for (const QString& line : lines)
        EXPECT_EQ(line.count(u'\t'), 3) << line.left(80).toStdString();
    for (const QString& name : HostileNames())
        EXPECT_TRUE(listed.Out.contains(u'\t' + name + u'\n') || name.contains(u'\u202E') ||
                    (server && name.size() > 255))
            << name.left(40).toStdString();
    // The copies and the source, nothing of a refused one.
    EXPECT_EQ(lines.size(), names.size() + 1 - (server ? 1 : 0));
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("line\\nbreak\\x1b[2J")));
    EXPECT_FALSE(listed.Out.contains(u'\x1b'));
}
