// The "Program Configuration" page under a user's hands on a real X server: creating, copying,
// deleting, ordering, exporting and importing templates, and which lists may be configured
// at which level. Dialogs are the real ones, answered while they are open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "AppContext.h"
#include "CopyProgFrm.h"
#include "DBData.h"
#include "Data_def.h"
#include "EditingFixture.h"
#include "EngineParam.h"
#include "ExportLevelFrm.h"
#include "MessageBox.h"
#include "PMData_u.h"
#include "ProgramConfigPage.h"
#include "ProgramListModel.h"
#include "TempDir.h"
#include "User_u.h"
#include "WhenModal.h"

using namespace velquin;
using namespace velquin::test;

// Fixture for every test. SetUp gives the practice P two SR templates, one ER template and one
// CUSTOM template, and saves an SR order that differs from the alphabetical one. Each Open builds
// a fresh page on that same practice, so data changed by one page is what the next page shows.
class ProgramConfig : public ::testing::Test {
protected:
    ProgramConfig() { App(); }

    // P is built with the fixture, but the parameterized subclass replaces it in its constructor,
    // before SetUp runs, so the templates always land in the practice the test uses.
    std::unique_ptr<TPractice> P = std::make_unique<TPractice>();
    std::unique_ptr<TProgramConfigPage> Page;
    // Template IDs from SetUp; they stay -1 until SetUp runs.
    int SrA = -1, SrB = -1, Er = -1, Custom = -1;

    void SetUp() override {
        // The arguments are name, day count, customized flag and custom type. Going by the lists
        // the tests read back, uncustomized templates are SR, custom type 1 is ER and custom type
        // 0 is CUSTOM.
        SrA = P->Template("Alpha", 3, false);
        SrB = P->Template("Bravo", 20, false);
        Er = P->Template("Echo", 2, true, 1);
        Custom = P->Template("Calm", 10, true, 0);
        QString error;
        // Bravo is saved before Alpha, so a name sort alone would give the wrong SR order. If
        // saving fails, SetUp stops with the error text.
        ASSERT_TRUE(SaveStandardSort(P->DataDef, {SrB, SrA}, &error)) << error.toStdString();
    }
    // The page goes first and explicitly, so no widget outlives the test that opened it.
    void TearDown() override { Page.reset(); }

    // Builds a page for `level` and brings it to the state a user meets. The level is set before
    // the page is constructed.
    void Open(TAccessLevel level) {
        P->User.CurrentAccessLevel = level;
        Page = std::make_unique<TProgramConfigPage>(P->Ctx);
        // Replaces the export-level hook with one that runs the real level dialog modally. A
        // WhenModal handler can then click in it, and its choice goes back to the page.
        Page->BuiltInDialogs()->ExportLevel = [](QWidget* parent, TAccessLevel current) {
            TLevel4ExportFrm form(current, parent);
            form.exec();
            return form.SelectedUser();
        };
        Page->resize(1100, 700);
        Page->show();
        Page->activateWindow();
        // Mouse and key events are sent only once the window is active. Until then,
        // focus-dependent input such as the combo-box keys could miss.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Page.get()));
        // PageShown is called after the page is visible. Calling it again, as the delete test
        // does, picks up templates added to the database since.
        Page->PageShown();
    }

    template <typename T>
    T* Find(const char* name) {
        // A missing child records a failure naming the object, but the test carries on with
        // nullptr.
        T* w = Page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTreeView* View(int list) { return Page->ListView(list); }
    TProgramListModel* Model(int list) { return Page->List(list); }

    // Only top-level rows are read, column 0, in model order. Day rows under a program are not
    // included.
    QStringList Names(int list) {
        QStringList out;
        for (int r = 0; r < Model(list)->rowCount(); ++r)
            out << Model(list)->index(r, 0).data().toString();
        return out;
    }
    // Returns the first top-level row whose text equals `name`. If none matches, it records a
    // failure and returns an invalid index.
    QModelIndex Node(int list, const QString& name) {
        for (int r = 0; r < Model(list)->rowCount(); ++r)
            if (Model(list)->index(r, 0).data().toString() == name) return Model(list)->index(r, 0);
        ADD_FAILURE() << "no " << name.toStdString();
        return {};
    }
    // Scrolls first so visualRect lies inside the viewport. A click with Qt::ControlModifier
    // toggles the node, as in the view's own multi-selection.
    void ClickNode(int list, const QModelIndex& index,
                   Qt::KeyboardModifiers mods = Qt::NoModifier) {
        View(list)->scrollTo(index);
        QTest::mouseClick(View(list)->viewport(), Qt::LeftButton, mods,
                          View(list)->visualRect(index).center());
    }
    void ClickButton(const char* name) {
        auto* b = Find<QToolButton>(name);
        // Asserting visibility keeps a test from pressing a button that the access level hides.
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    bool DaysTabVisible() { return Page->Tabs()->isTabVisible(TProgramConfigPage::TAB_DAYS); }

    /// Drags the selected nodes of `list` onto `target` (a widget) at `at`, the way a drag
    /// ends: enter, move, drop.
    bool DropSelection(int list, QWidget* target, QPoint at) {
        // The payload is built from the selected rows through the model itself, as a real drag
        // would build it. The unique_ptr owns it because no QDrag takes it over.
        std::unique_ptr<QMimeData> mime(
            Model(list)->mimeData(View(list)->selectionModel()->selectedRows()));
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        // A target that refuses the move gets a leave event, the way an aborted drag ends, and the
        // drop is reported as refused without being sent.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
            return false;
        }
        // The drop carries the action the target chose during the move, not the offered pair.
        QDropEvent drop(at, move.dropAction(), mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // Reads template IDs straight from the database. (false, any) gives the SR list, (true, 1) the
    // ER list and (true, 0) the CUSTOM list.
    QList<int> TemplateIDs(bool customized, int customType) {
        QList<int> ids;
        for (const auto& r : customized
                                 ? (customType ? P->Db.CRProgramList() : P->Db.CustomProgramList())
                                 : P->Db.ProgramList())
            ids << r.ID;
        return ids;
    }
};

// At Level 4, with nothing selected, the create controls are shown with their defaults, and import
// is offered but export is not. Level 2 hides create and SR delete, yet keeps CUSTOM delete.
TEST_F(ProgramConfig, ListsInTheirOrderAndTheControlsOfEachLevel) {
    Open(LEVEL_4);
    // SR follows "StandardSort.txt"; the others are sorted by name.
    EXPECT_EQ(Names(TProgramConfigPage::LIST_SR), (QStringList{"Bravo", "Alpha"}));
    EXPECT_EQ(Names(TProgramConfigPage::LIST_ER), QStringList{"Echo"});
    EXPECT_EQ(Names(TProgramConfigPage::LIST_CUSTOM), QStringList{"Calm"});
    for (const char* name : {"TherapyNameEdit", "DayCountComboBox", "DestinationComboBox"})
        EXPECT_TRUE(Find<QWidget>(name)->isVisible()) << name;
    EXPECT_EQ(Find<QComboBox>("DayCountComboBox")->currentText(), "13");
    EXPECT_EQ(Find<QComboBox>("DestinationComboBox")->currentText(), "CUSTOM Programs");
    EXPECT_TRUE(Find<QToolButton>("ImportProgBtn")->isVisible());
    EXPECT_FALSE(Find<QToolButton>("ExportProgBtn")->isVisible());
    Page.reset();

    Open(LEVEL_2);
    for (const char* name : {"TherapyNameEdit", "DayCountComboBox", "DestinationComboBox",
                             "InsertProgBtn", "DelProgBtn"})
        EXPECT_FALSE(Find<QWidget>(name)->isVisible()) << name;
    EXPECT_TRUE(Find<QToolButton>("DelCustomProgBtn")->isVisible());
}

TEST_F(ProgramConfig, CreatingAProgramAtLevel4AndLevel3) {
    // Both levels write to the same practice. The names differ so that the second run cannot find
    // the first run's program.
    for (TAccessLevel level : {LEVEL_4, LEVEL_3}) {
        SCOPED_TRACE(LevelName(level).toStdString());
        Open(level);
        const QString name = level == LEVEL_4 ? "Focus" : "Quiet";
        auto* edit = Find<QLineEdit>("TherapyNameEdit");
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClicks(edit, name);
        // Day count 5, destination "ER Programs", chosen with the keyboard.
        auto* days = Find<QComboBox>("DayCountComboBox");
        days->setFocus();
        // Eight Up presses move the day count from its default 13 down to 5. Together with the
        // assertion below, this shows the list runs in steps of one, with Up moving to the
        // previous entry.
        for (int i = 0; i < 8; ++i) QTest::keyClick(days, Qt::Key_Up);
        auto* dest = Find<QComboBox>("DestinationComboBox");
        dest->setFocus();
        // One Down press moves the destination from "CUSTOM Programs" to "ER Programs".
        QTest::keyClick(dest, Qt::Key_Down);
        ASSERT_EQ(days->currentText(), "5");
        ASSERT_EQ(dest->currentText(), "ER Programs");
        ClickButton("InsertProgBtn");

        ASSERT_TRUE(Names(TProgramConfigPage::LIST_ER).contains(name));
        // The ID is taken from the node the list shows, so the database row checked below is the
        // one the page created.
        const int id = Model(TProgramConfigPage::LIST_ER)
                           ->Info(Node(TProgramConfigPage::LIST_ER, name))
                           ->ProgInfo.ProgID;
        const auto row = P->Db.GetTherapy(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->DayCount, 5);
        EXPECT_TRUE(row->Template);
        EXPECT_TRUE(row->Customized);
        EXPECT_EQ(row->CustomType, 1);
        // Five days at four sessions a day gives 5 × 4 = 20 session rows.
        EXPECT_EQ(P->Db.ProgramSessions(id).size(), 20u);  // four sessions on each day
        // The choices start over.
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_EQ(days->currentText(), "13");
        EXPECT_EQ(dest->currentText(), "CUSTOM Programs");
        Page.reset();
    }
    // An empty name creates nothing.
    Open(LEVEL_4);
    // With the name edit still empty, pressing create must leave the CUSTOM IDs unchanged.
    const auto before = TemplateIDs(true, 0);
    ClickButton("InsertProgBtn");
    EXPECT_EQ(TemplateIDs(true, 0), before);
}

TEST_F(ProgramConfig, CopyingAnSRProgramToCustomThroughTheRenameDialog) {
    Open(LEVEL_4);
    ClickNode(TProgramConfigPage::LIST_SR, Node(TProgramConfigPage::LIST_SR, "Alpha"));
    QString shownName;
    int shownDays = 0;
    // The handler is registered before the click because the rename dialog is modal: the click
    // returns only after the handler has answered it. Its prefill is recorded before the handler
    // edits it.
    WhenModal<TCopyProgForm>([&](TCopyProgForm* form) {
        shownName = form->ProgNameEdit()->text();
        shownDays = form->DayCountSpinEdit()->value();
        form->ProgNameEdit()->selectAll();
        QTest::keyClicks(form->ProgNameEdit(), "Alpha long");
        form->DayCountSpinEdit()->selectAll();
        QTest::keyClicks(form->DayCountSpinEdit(), "5");
        QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    });
    ClickButton("CopyToCustomBtn");
    EXPECT_EQ(shownName, "Alpha");
    EXPECT_EQ(shownDays, 3);
    ASSERT_TRUE(Names(TProgramConfigPage::LIST_CUSTOM).contains("Alpha long"));
    const int copy = Model(TProgramConfigPage::LIST_CUSTOM)
                         ->Info(Node(TProgramConfigPage::LIST_CUSTOM, "Alpha long"))
                         ->ProgInfo.ProgID;
    const auto row = P->Db.GetTherapy(copy);
    EXPECT_EQ(row->DayCount, 5);
    EXPECT_EQ(row->SourceID, SrA);
    // Days 1 to 3 are copies of the source's, days 4 and 5 new.
    QStringList sources;
    for (const auto& s : P->Db.ProgramSessions(copy))
        if (s.SessionNr == 1) sources << s.Sourcepath;
    EXPECT_EQ(sources, (QStringList{"Alpha_1.WAV", "Alpha_2.WAV", "Alpha_3.WAV", "", ""}));

    // Cancelled: nothing is copied.
    const auto before = TemplateIDs(true, 0);
    WhenModal<TCopyProgForm>(
        [](TCopyProgForm* form) { QTest::mouseClick(form->CancelBtn(), Qt::LeftButton); });
    ClickButton("CopyToCustomBtn");
    EXPECT_EQ(TemplateIDs(true, 0), before);
}

TEST_F(ProgramConfig, DeletingByButtonAndByDropAfterTheQuestion) {
    Open(LEVEL_4);
    ClickNode(TProgramConfigPage::LIST_SR, Node(TProgramConfigPage::LIST_SR, "Alpha"));
    // Boxes.Answers queues the reply to the next question. With No, both SR IDs remain; with Yes,
    // Alpha goes from the database, the list and the SR order file.
    P->Boxes.Answers = {MB_No};
    ClickButton("DelProgBtn");
    EXPECT_EQ(P->Boxes.Texts().last(), "Confirm to delete this program?");
    EXPECT_EQ(TemplateIDs(false, 0).size(), 2);
    P->Boxes.Answers = {MB_Yes};
    ClickButton("DelProgBtn");
    EXPECT_EQ(TemplateIDs(false, 0), QList<int>{SrB});
    EXPECT_EQ(Names(TProgramConfigPage::LIST_SR), QStringList{"Bravo"});
    EXPECT_EQ(P->DataDef.SROrder.Lines(), QStringList{QString::number(SrB)});

    // A CUSTOM program and a day of it dragged onto the CUSTOM delete button: the program
    // goes, the day is refused once.
    const int other = P->Template("Zest", 2, true, 0);
    Page->PageShown();
    QTreeView* custom = View(TProgramConfigPage::LIST_CUSTOM);
    const QModelIndex calm = Node(TProgramConfigPage::LIST_CUSTOM, "Calm");
    const QModelIndex zest = Node(TProgramConfigPage::LIST_CUSTOM, "Zest");
    custom->expand(zest);
    ClickNode(TProgramConfigPage::LIST_CUSTOM, calm);
    // Ctrl keeps Calm selected while adding Zest's first day. The drag therefore carries one
    // program and one day.
    ClickNode(TProgramConfigPage::LIST_CUSTOM,
              Model(TProgramConfigPage::LIST_CUSTOM)->index(0, 0, zest), Qt::ControlModifier);
    // The SR delete button takes no CUSTOM drag.
    auto* delProg = Find<QToolButton>("DelProgBtn");
    EXPECT_FALSE(DropSelection(TProgramConfigPage::LIST_CUSTOM, delProg, delProg->rect().center()));
    // Clearing the recorded texts leaves only this drop's messages for the check below.
    P->Boxes.Clear();
    P->Boxes.Answers = {MB_Yes};
    auto* delCustom = Find<QToolButton>("DelCustomProgBtn");
    EXPECT_TRUE(
        DropSelection(TProgramConfigPage::LIST_CUSTOM, delCustom, delCustom->rect().center()));
    // One question for the program, answered Yes, and one refusal for the day. Calm is deleted,
    // while Zest keeps its day and so remains as the only CUSTOM template.
    EXPECT_EQ(P->Boxes.Texts(), (QStringList{"Confirm to delete this custom program?",
                                             "Day can not be deleted because of access-level or "
                                             "program template!"}));
    EXPECT_EQ(TemplateIDs(true, 0), QList<int>{other});
}

TEST_F(ProgramConfig, ReorderingSRByDragAndDropRewritesTheSortFile) {
    // Level 3 may reorder SR. Dropping the selected Alpha onto Bravo puts Alpha before Bravo.
    Open(LEVEL_3);
    QTreeView* sr = View(TProgramConfigPage::LIST_SR);
    ClickNode(TProgramConfigPage::LIST_SR, Node(TProgramConfigPage::LIST_SR, "Alpha"));
    const QModelIndex bravo = Node(TProgramConfigPage::LIST_SR, "Bravo");
    ASSERT_TRUE(
        DropSelection(TProgramConfigPage::LIST_SR, sr->viewport(), sr->visualRect(bravo).center()));
    EXPECT_EQ(Names(TProgramConfigPage::LIST_SR), (QStringList{"Alpha", "Bravo"}));
    QFile file(P->Dir.File("StandardSort.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is split on LF or CRLF, with empty lines dropped, so the check holds whichever line
    // ending the page writes.
    EXPECT_EQ(QString::fromLatin1(file.readAll())
                  .split(QRegularExpression("\\r?\\n"), Qt::SkipEmptyParts),
              (QStringList{QString::number(SrA), QString::number(SrB)}));
    file.close();
    Page.reset();

    // At Level 2 the same drag is refused.
    Open(LEVEL_2);
    sr = View(TProgramConfigPage::LIST_SR);
    ClickNode(TProgramConfigPage::LIST_SR, Node(TProgramConfigPage::LIST_SR, "Bravo"));
    EXPECT_FALSE(
        DropSelection(TProgramConfigPage::LIST_SR, sr->viewport(),
                      sr->visualRect(Node(TProgramConfigPage::LIST_SR, "Alpha")).center()));
    EXPECT_EQ(Names(TProgramConfigPage::LIST_SR), (QStringList{"Alpha", "Bravo"}));
}

TEST_F(ProgramConfig, DaysTabAndSelectionBetweenTheLists) {
    // At Level 2 an SR selection hides the Days tab and Configure but offers export. It also puts
    // the border on the SR list.
    Open(LEVEL_2);
    ClickNode(TProgramConfigPage::LIST_SR, Node(TProgramConfigPage::LIST_SR, "Alpha"));
    EXPECT_FALSE(DaysTabVisible());
    EXPECT_FALSE(Find<QToolButton>("ConfigureBtn")->isVisible());
    EXPECT_EQ(Page->BorderedList(), TProgramConfigPage::LIST_SR);
    EXPECT_TRUE(Find<QToolButton>("ExportProgBtn")->isVisible());

    // Selecting in CUSTOM clears the SR selection, so only one list holds a selection at a time.
    ClickNode(TProgramConfigPage::LIST_CUSTOM, Node(TProgramConfigPage::LIST_CUSTOM, "Calm"));
    EXPECT_TRUE(DaysTabVisible());
    EXPECT_TRUE(Find<QToolButton>("ConfigureFullBtn")->isVisible());
    EXPECT_EQ(Page->BorderedList(), TProgramConfigPage::LIST_CUSTOM);
    EXPECT_FALSE(View(TProgramConfigPage::LIST_SR)->selectionModel()->hasSelection());

    // Configure: the Days tab shows the program and its day pages.
    ClickButton("ConfigureBtn");
    EXPECT_EQ(Page->Tabs()->currentIndex(), TProgramConfigPage::TAB_DAYS);
    EXPECT_EQ(Find<QLabel>("ProgNameLabel")->text(), "Calm");
    QStringList pages;
    // Each visible page button covers four days. Calm's 10 days need 3 pages, 1–4, 5–8 and 9–12,
    // so buttons 4 and 5 stay hidden.
    for (int p = 1; p <= 5; ++p)
        if (Find<QToolButton>(qPrintable(QStringLiteral("SessionDaySpeedBtn%1").arg(p)))
                ->isVisible())
            pages << Find<QToolButton>(qPrintable(QStringLiteral("SessionDaySpeedBtn%1").arg(p)))
                         ->text();
    EXPECT_EQ(pages, (QStringList{"Days 1 - 4", "Days 5 - 8", "Days 9 - 12"}));

    // Back, Ctrl on the selected node takes the selection away; leaving then is refused.
    QTabBar* tabs = Page->Tabs()->tabBar();
    // Tab 0 is the edit tab. Returning there ends the Level 2 part before the page is rebuilt at
    // Level 4.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
    ASSERT_EQ(Page->Tabs()->currentIndex(), TProgramConfigPage::TAB_EDIT);
    Page.reset();
    Open(LEVEL_4);
    const QModelIndex bravo = Node(TProgramConfigPage::LIST_SR, "Bravo");
    ClickNode(TProgramConfigPage::LIST_SR, bravo);
    // A Ctrl-click on the only selected node leaves nothing selected. The border then goes (-1)
    // and import reappears.
    ClickNode(TProgramConfigPage::LIST_SR, bravo, Qt::ControlModifier);
    EXPECT_FALSE(View(TProgramConfigPage::LIST_SR)->selectionModel()->hasSelection());
    EXPECT_EQ(Page->BorderedList(), -1);
    EXPECT_TRUE(Find<QToolButton>("ImportProgBtn")->isVisible());
    QTabBar* bar = Page->Tabs()->tabBar();
    // Switching to the Days tab with no program selected is refused with a message, and the edit
    // tab stays current.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    EXPECT_EQ(Page->Tabs()->currentIndex(), TProgramConfigPage::TAB_EDIT);
    EXPECT_EQ(P->Boxes.Texts().last(), "Please select program first!");
    // A 20-day SR program shows all five day pages.
    ClickNode(TProgramConfigPage::LIST_SR, bravo);
    // Bravo has 20 days, which gives 20 / 4 = 5 pages, so the fifth button shows.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    ASSERT_EQ(Page->Tabs()->currentIndex(), TProgramConfigPage::TAB_DAYS);
    EXPECT_TRUE(Find<QToolButton>("SessionDaySpeedBtn5")->isVisible());
    EXPECT_EQ(Page->ConfiguredDayCount(), 20);
}

namespace {

/// Types `path` into the file dialog once it is open and accepts it; then `next`.
void AnswerFileDialog(const QString& path, std::function<void()> next = {}) {
    // fileNameEdit and buttonBox are the object names used in Qt's own widget-based file dialog.
    // The handler looks them up there and fails the test if either is missing.
    WhenModal<QFileDialog>([path, next](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->selectAll();
        QTest::keyClicks(name, path);
        // `next` runs after the name is typed but before the dialog is accepted. This lets it
        // register the answer for a dialog that opens only once this one closes.
        if (next) next();
        // The button, not Enter: Enter would take the completion list's entry.
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(box, nullptr);
        QAbstractButton* ok =
            box->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                        : QDialogButtonBox::Open);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
}

}  // namespace

// A name ending in a full stop has no extension: the file still ends in ".dat", so that the
// import dialog lists it.
TEST_F(ProgramConfig, ExportedFileNameAlwaysEndsInDat) {
    // The typed name ends in a full stop. The saved name therefore gets ".dat" appended after that
    // stop, and the listing expects exactly that one file.
    Open(LEVEL_4);
    TempDir out;
    const QString typed = out.File("Focus Week - Anna R.");
    ClickNode(TProgramConfigPage::LIST_CUSTOM, Node(TProgramConfigPage::LIST_CUSTOM, "Calm"));
    AnswerFileDialog(typed, [] {
        WhenModal<TLevel4ExportFrm>(
            [](TLevel4ExportFrm* form) { QTest::mouseClick(form->OKButton(), Qt::LeftButton); });
    });
    ClickButton("ExportProgBtn");
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::Files), QStringList{"Focus Week - Anna R..dat"});
    // The exact byte size is compared, the same value the level-tagged export test expects for
    // Calm.
    EXPECT_EQ(QFileInfo(typed + ".dat").size(), 132787);
}

/// The level-tagged export and import on practice files and on server practices.
class ProgramConfigOn : public ProgramConfig, public ::testing::WithParamInterface<TDbEngine> {
protected:
    // Swaps in a server practice for the engine under test before SetUp creates the templates.
    ProgramConfigOn() { P = std::make_unique<TPractice>(ServerPracticeFor(GetParam())); }
};

VELQUIN_ON_BOTH_ENGINES(ProgramConfigOn);

TEST_P(ProgramConfigOn, ExportAtLevel4AndImportOnAnotherPracticeByLevel) {
    // On PostgreSQL the practice must really be on the server. Otherwise this run would repeat the
    // file-based case.
    if (GetParam() == TDbEngine::PostgreSQL) {
        ASSERT_FALSE(P->Db.Db().IsOneFile()) << "the practice is not on the server";
    }
    Open(LEVEL_4);
    // SR and ER programs are not exported.
    ClickNode(TProgramConfigPage::LIST_SR, Node(TProgramConfigPage::LIST_SR, "Alpha"));
    ClickButton("ExportProgBtn");
    // Each refusal is shown as an error box, and no file dialog opens.
    EXPECT_EQ(P->Boxes.Texts().last(), "Export of SR programs is not allowed!");
    EXPECT_EQ(P->Boxes.Shown.back().Kind, MsgKind::Error);
    ClickNode(TProgramConfigPage::LIST_ER, Node(TProgramConfigPage::LIST_ER, "Echo"));
    ClickButton("ExportProgBtn");
    EXPECT_EQ(P->Boxes.Texts().last(), "Export of ER programs is not allowed!");

    // The CUSTOM program, for Level 3.
    TempDir out;
    const QString file = out.File("calm.dat");
    ClickNode(TProgramConfigPage::LIST_CUSTOM, Node(TProgramConfigPage::LIST_CUSTOM, "Calm"));
    bool level4Preselected = false;
    AnswerFileDialog(file, [&] {
        WhenModal<TLevel4ExportFrm>([&](TLevel4ExportFrm* form) {
            // The level dialog opens preselected at the exporting user's level, 4.
            level4Preselected = form->LevelButton(4)->isChecked();
            // On the button's circle, where a user aims.
            QRadioButton* three = form->LevelButton(3);
            // The click lands 8 pixels in, on the radio circle, rather than at the widget's
            // centre.
            QTest::mouseClick(three, Qt::LeftButton, Qt::NoModifier,
                              QPoint(8, three->height() / 2));
            QTest::mouseClick(form->OKButton(), Qt::LeftButton);
        });
    });
    ClickButton("ExportProgBtn");
    EXPECT_TRUE(level4Preselected);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 132787);
    Page.reset();

    // Another practice imports it: refused below the file's level, taken at and above it.
    for (TAccessLevel level : {LEVEL_2, LEVEL_3, LEVEL_4}) {
        SCOPED_TRACE(LevelName(level).toStdString());
        P = std::make_unique<TPractice>(ServerPracticeFor(GetParam()));
        Open(level);
        AnswerFileDialog(file);
        ClickButton("ImportProgBtn");
        const QStringList custom = Names(TProgramConfigPage::LIST_CUSTOM);
        if (level == LEVEL_2) {
            EXPECT_TRUE(custom.isEmpty());
            EXPECT_FALSE(P->Boxes.Texts().isEmpty());
        } else {
            EXPECT_EQ(custom, QStringList{"Calm"}) << P->Boxes.Texts().join('|').toStdString();
            const int id = Model(TProgramConfigPage::LIST_CUSTOM)
                               ->Info(Node(TProgramConfigPage::LIST_CUSTOM, "Calm"))
                               ->ProgInfo.ProgID;
            // The imported program keeps Calm's 10 days and its first session's source path.
            EXPECT_EQ(P->Db.GetTherapy(id)->DayCount, 10);
            EXPECT_EQ(P->Db.ProgramSessions(id).front().Sourcepath, "Calm_1.WAV");
        }
        Page.reset();
    }
}

TEST_F(ProgramConfig, ScreenshotWithAllThreeListsFilled) {
    Open(LEVEL_4);
    View(TProgramConfigPage::LIST_SR)->expand(Node(TProgramConfigPage::LIST_SR, "Alpha"));
    ClickNode(TProgramConfigPage::LIST_CUSTOM, Node(TProgramConfigPage::LIST_CUSTOM, "Calm"));
    // The short wait lets the expand and selection repaint before the page is grabbed.
    QTest::qWait(100);
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/program_configuration.png");
    ASSERT_TRUE(Page->grab().save(path));
    // Beyond the save succeeding, the image must be larger than 10000 bytes.
    EXPECT_GT(QFileInfo(path).size(), 10000);
}
