// Hostile names and texts through a program data file: each text field comes back as it was
// written, cut where the file's 256-unit field says (keeping room for its zero, never inside
// a surrogate pair, ending at a zero unit), and the file written always reads back. A server
// keeps no zero character in a text and at most 255 characters in a name or an alias: such a
// text is refused there when the program is made, before any file is written.
#include <gtest/gtest.h>

#include "DbFixture.h"
#include "ProgramFile.h"

using namespace velquin;
using namespace velquin::test;

using HostileProgramFile = EngineDbTest;
VELQUIN_ON_BOTH_ENGINES(HostileProgramFile);

TEST_P(HostileProgramFile, EveryTextComesBackCutWhereTheFieldEnds) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    QString emojis;
    for (int i = 0; i < 5120; ++i) emojis += emoji;
    const int last = PROGRAM_FILE_TEXT_UNITS - 1;
    const struct {
        const char* what;
        QString text;
        QString back;
    } cases[] = {
        {"patterns", QStringLiteral("%s %n %1 %d %%"), QStringLiteral("%s %n %1 %d %%")},
        {"quotes and semicolons", QStringLiteral("\"A\";'B'; DROP TABLE Therapy;--"),
         QStringLiteral("\"A\";'B'; DROP TABLE Therapy;--")},
        {"10 kB", QString(10240, u'x'), QString(last, u'x')},
        {"right-to-left and combining",
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD e\u0301 \u202Eabc"),
         QStringLiteral("\u05E9\u05DC\u05D5\u05DD e\u0301 \u202Eabc")},
        {"outside the BMP", emoji + QStringLiteral("x"), emoji + QStringLiteral("x")},
        {"outside the BMP at the cut", emojis, emojis.left(last - 1)},
        {"a zero inside", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"),
         QStringLiteral("ab")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (GetParam() == TDbEngine::PostgreSQL &&
            (c.text.toUcs4().size() > 255 || c.text.contains(QChar(0)))) {
            EXPECT_THROW(Db.CreateNewTherapy(c.text, 1, c.text, true, 0, c.text, -1, false, false,
                                             QDateTime::currentDateTime(), true, 0),
                         TDbError);
            continue;
        }
        const int id = Db.CreateNewTherapy(c.text, 1, c.text, true, 0, c.text, -1, false, false,
                                           QDateTime::currentDateTime(), true, 0);
        Db.InsertTherapyDays(id, 0, 1, true);
        const QString file = Dir.File(QStringLiteral("p%1.dat").arg(++n));
        ASSERT_TRUE(Db.WriteProgramFile(file, id, 6, 0, LEVEL_4));
        Db.DeleteProgram(id, -1);
        const TProgramImportResult r = Db.ReadProgramFile(file, LEVEL_4);
        ASSERT_EQ(r.Outcome, TProgramImport::Imported) << r.Message.toStdString();
        const auto row = Db.GetTherapy(r.ProgramID);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Name, c.back);
        EXPECT_EQ(row->Comment, c.back);
        EXPECT_EQ(row->AliasTherapyName, c.back);
        Db.DeleteProgram(r.ProgramID, -1);
    }
}
