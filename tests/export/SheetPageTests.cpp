// The Excel button of the Programs page: the program it takes (click and drop), the caption,
// the days, the file handed on, the missing template.

#include <sys/stat.h>

#include <QDropEvent>
#include <QFile>
#include <QToolButton>

#include "DbFixture.h"
#include "PageFixture.h"
#include "SheetExport.h"
#include "SheetReadBack.h"

namespace velquin::test {
namespace {

// Page fixture for the Programs page's Excel button, with the sheet opener replaced by a recorder.
class SheetPage : public PageTest {
protected:
    // Paths passed to the sheet opener, in call order, instead of being opened in a spreadsheet
    // program.
    QStringList Opened;

    void OpenWithTemplate(bool withTemplate = true) {
        // The template must be in place before the page opens. Passing false leaves the folder
        // without one, or with whatever the test puts there itself.
        if (withTemplate) {
            ASSERT_TRUE(QFile::copy(SHEET_TEMPLATE, Dir.File(kSheetTemplateName)));
        }
        OpenPage();
        // The opener is set after OpenPage, so it is installed on the page that was just opened.
        // It returns true, as if opening the file had succeeded.
        Page->SetSheetOpener([this](const QString& path) {
            Opened << path;
            return true;
        });
    }

    // Sends a drag enter and then a drop straight to the button, as a real drag over it would. The
    // enter must be accepted for the button to take the drop.
    void DropOnExcel(QMimeData* mime) {
        auto* btn = Find<QToolButton>("ExcelBtn");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(btn, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(btn, &drop);
    }
};

/// The page reads the program to export from a practice file or from a server practice.
class SheetPageOn : public SheetPage, public ::testing::WithParamInterface<TDbEngine> {
protected:
    void SetUp() override {
        // The server variant needs a server practice in the directory; a failed ASSERT returns
        // before the page fixture is set up.
        if (GetParam() == TDbEngine::PostgreSQL) {
            ASSERT_FALSE(ServerPracticeIn(Dir.Path()).isEmpty());
        }
        SheetPage::SetUp();
    }
};
VELQUIN_ON_BOTH_ENGINES(SheetPageOn);

TEST_P(SheetPageOn, ClickOnDayNodeExportsClientProgramUpToThatDay) {
    const int client = Db.InsertClient("Moreau", "Lise", "LM");
    const int prog = ClientProgram(client, "Lise 1", 3);
    OpenWithTemplate();
    ChooseClient(client);
    auto* tree = Find<QTreeView>("ClientProgsTree");
    TProgramListModel* m = Page->ClientProgramsModel();
    const QModelIndex program = m->FindProgram(prog);
    ASSERT_TRUE(program.isValid());
    tree->expand(program);
    // The program's second child is the "Day 2" node, so clicking it limits the export to days 1
    // and 2.
    Click(tree, m->index(1, 0, program));  // "Day 2"
    QTest::mouseClick(Find<QToolButton>("ExcelBtn"), Qt::LeftButton);

    ASSERT_EQ(Opened.size(), 1);
    // The file handed to the opener has the program name in its path.
    EXPECT_TRUE(Opened.front().contains("Lise 1")) << Opened.front().toStdString();
    const auto read = ReadSheet(Opened.front());
    EXPECT_EQ(read.at({2, 1}), Page->CurrentClientName());
    EXPECT_EQ(read.at({2, 1}), "Moreau Lise");
    EXPECT_EQ(read.at({2, 7}), "Lise 1");
    // Row 10 is 4 * 2 + 1 + 1, day 2 session 1.
    EXPECT_EQ(read.at({10, 4}), "S2");  // day 2 session 1
    int lastRow = 0;
    for (const auto& [pos, value] : RowsFrom(read, 6)) lastRow = std::max(lastRow, pos.first);
    // The last row is 13 (day 2 session 4), so day 3 was left out.
    EXPECT_EQ(lastRow, 13);
    QFile::remove(Opened.front());
}

TEST_P(SheetPageOn, DroppedSessionNodeExportsTheDaysUpToItsDay) {
    const int client = Db.InsertClient("Moreau", "Lise", "LM");
    const int prog = ClientProgram(client, "Lise 1", 3);
    OpenWithTemplate();
    ChooseClient(client);
    auto* tree = Find<QTreeView>("ClientProgsTree");
    TProgramListModel* m = Page->ClientProgramsModel();
    const QModelIndex program = m->FindProgram(prog);
    tree->expand(program);
    const QModelIndex day2 = m->index(1, 0, program);
    tree->expand(day2);
    // Pending events are processed after the day is expanded, before its session index is taken.
    QCoreApplication::processEvents();
    // The third child of day 2 is session 3. Its session number must not be read as a day count.
    const QModelIndex session = m->index(2, 0, day2);
    ASSERT_EQ(m->Level(session), TNodeLevel::Session);
    // Session 3 of day 2: days 1 and 2, not days 1 to 3 after the session's number.
    std::unique_ptr<QMimeData> mime(m->mimeData({session}));
    DropOnExcel(mime.get());
    ASSERT_EQ(Opened.size(), 1) << Boxes.Texts().join('|').toStdString();
    const auto read = ReadSheet(Opened.front());
    EXPECT_EQ(read.at({2, 1}), "Moreau Lise");
    int lastRow = 0;
    for (const auto& [pos, value] : RowsFrom(read, 6)) lastRow = std::max(lastRow, pos.first);
    EXPECT_EQ(lastRow, 13);
    QFile::remove(Opened.front());
}

TEST_P(SheetPageOn, DropOfTemplateUsesTheListTitle) {
    // The template is dropped from a template list, and the list's title is used as the owner.
    const int sr = Template("Calm", 2);
    OpenWithTemplate();
    TProgramListModel* list = Page->TemplateListModel(0);
    ASSERT_TRUE(list->FindProgram(sr).isValid());
    std::unique_ptr<QMimeData> mime(list->mimeData({list->FindProgram(sr)}));
    ASSERT_TRUE(TProgramListModel::DragData(mime.get()));
    DropOnExcel(mime.get());
    ASSERT_EQ(Opened.size(), 1) << Boxes.Texts().join('|').toStdString();
    const auto read = ReadSheet(Opened.front());
    // The owner cell holds the list title "SR" rather than a client name.
    EXPECT_EQ(read.at({2, 1}), "SR");
    EXPECT_EQ(read.at({2, 7}), "Calm");
    EXPECT_EQ(read.at({10, 4}), "S2");  // day 2 session 1
    QFile::remove(Opened.front());
}

TEST_F(SheetPage, MissingTemplateWarnsAndOpensNothing) {
    // No template is copied to the folder, so the drop must end in the missing-template warning.
    const int sr = Template("Calm", 1);
    OpenWithTemplate(false);
    TProgramListModel* list = Page->TemplateListModel(0);
    std::unique_ptr<QMimeData> mime(list->mimeData({list->FindProgram(sr)}));
    DropOnExcel(mime.get());
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(
        Boxes.Texts().contains("Error: Excel-Templatesheet export_settings.xlsx not found!"))
        << Boxes.Texts().join('|').toStdString();
}

TEST_F(SheetPage, TemplateThatIsNoWorkbookWarnsAndOpensNothing) {
    const int sr = Template("Calm", 1);
    // A named pipe takes the template's place, so the page must report it as not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Dir.File(kSheetTemplateName)).constData(), 0600), 0);
    OpenWithTemplate(false);
    TProgramListModel* list = Page->TemplateListModel(0);
    std::unique_ptr<QMimeData> mime(list->mimeData({list->FindProgram(sr)}));
    DropOnExcel(mime.get());
    EXPECT_TRUE(Opened.isEmpty());
    ASSERT_EQ(Boxes.Texts().size(), 1);
    // The path appears twice: once after the opening words and once inside the reason.
    EXPECT_EQ(Boxes.Texts().front(), "The spreadsheet template " + Dir.File(kSheetTemplateName) +
                                         " cannot be used: " + Dir.File(kSheetTemplateName) +
                                         " is not a regular file.");
}

// Without a chosen program, the click neither opens a file nor shows any message.
TEST_F(SheetPage, NothingChosenDoesNothing) {
    OpenWithTemplate();
    QTest::mouseClick(Find<QToolButton>("ExcelBtn"), Qt::LeftButton);
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(Boxes.Texts().isEmpty());
}

}  // namespace
}  // namespace velquin::test
