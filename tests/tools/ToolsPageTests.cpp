// The Tools page as a practitioner uses it: backups saved, listed and restored with the
// buttons and the choice box, SR templates dragged over from another practice's database,
// customized templates, clients and client programs taken over with one button.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "Backup.h"
#include "EditingFixture.h"
#include "EngineParam.h"
#include "Eventually.h"
#include "PMData_u.h"
#include "ProgramListModel.h"
#include "ToolsPage.h"

using namespace velquin;
using namespace velquin::test;

// Holds my practice P, the other practice to import from, and the page, which Open builds once the
// test has filled both practices.
class ToolsPage : public ::testing::Test {
protected:
    /// `database`: my practice on the tests' server (its connection string); empty: a file.
    /// The other practice, the one imported from, is always a file.
    explicit ToolsPage(const QString& database = {}) : P(std::make_unique<TPractice>(database)) {
        App();
    }

    std::unique_ptr<TPractice> P;
    std::unique_ptr<TPractice> Other = std::make_unique<TPractice>();
    std::unique_ptr<TToolsPage> Page;
    QString Chosen;  ///< what the file dialog answers; empty: cancelled

    void Open() {
        Page = std::make_unique<TToolsPage>(P->Ctx);
        // The page's file question is answered from Chosen; an empty Chosen behaves like a
        // cancelled dialog.
        Page->AskImportFile = [this](QWidget*, const QString&) -> std::optional<QString> {
            if (Chosen.isEmpty()) return std::nullopt;
            return Chosen;
        };
        Page->resize(1008, 640);
        Page->show();
        Page->activateWindow();
        // Input is only sent once the page is the active window, which on a real X server the
        // window manager decides.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Page.get()));
        // Tests call PageShown again later to check what a fresh showing resets.
        Page->PageShown();
    }
    // The page goes before the practices whose context it was built from.
    void TearDown() override { Page.reset(); }

    template <typename T>
    T* Find(const char* name) {
        T* w = Page->findChild<T*>(QString::fromLatin1(name));
        // A missing widget is reported by its name; the caller still receives the null.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
    // Column-0 texts of the rows under parent, or of the top level when parent is invalid.
    QStringList Rows(QAbstractItemModel* m, const QModelIndex& parent = {}) {
        QStringList out;
        for (int r = 0; r < m->rowCount(parent); ++r)
            out << m->index(r, 0, parent).data().toString();
        return out;
    }
    // Texts of the message boxes shown since the last Boxes.Clear, in order.
    QStringList Shown() { return P->Boxes.Texts(); }
    void ClickRow(QTreeView* view, const QModelIndex& index, Qt::KeyboardModifiers mods = {}) {
        // Scrolling first puts the row's visual rect inside the viewport, so the click lands on
        // it.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
    }
    /// Drags the selection of the content tree onto the SR list: enter, move, drop.
    bool DragContentToStandard() {
        auto* from = Find<QTreeView>("ContentList");
        auto* to = Find<QTreeView>("StandardProgsList");
        // The drag carries what the content model encodes for the current selection; the events
        // are sent to the list directly instead of through a QDrag.
        std::unique_ptr<QMimeData> mime(
            Page->ContentModel()->mimeData(from->selectionModel()->selectedIndexes()));
        const QPoint at(20, 10);
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(to->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(to->viewport(), &move);
        // A refused move ends the drag with a leave event, and false means nothing was dropped.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(to->viewport(), &leave);
            return false;
        }
        QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(to->viewport(), &drop);
        // True only when the SR list accepted the drop.
        return drop.isAccepted();
    }
    void ChooseSource() {
        // Answers the file question with the other practice's database and presses the magnifying
        // glass button.
        Chosen = Other->Dir.File("Data.db");
        Click("NewDBBtn");
    }
};

/// The page's database operations on a practice file and on a server practice.
class ToolsPageOn : public ToolsPage, public ::testing::WithParamInterface<TDbEngine> {
protected:
    // WithParamInterface makes GetParam usable here, so the engine can choose my practice before
    // the page exists.
    ToolsPageOn() : ToolsPage(ServerPracticeFor(GetParam())) {}
    void SetUp() override {
        if (GetParam() == TDbEngine::PostgreSQL) {
            // Keeps a PostgreSQL run from quietly testing a file practice.
            ASSERT_FALSE(P->Db.Db().IsOneFile()) << "the practice is not on the server";
        }
    }
};

VELQUIN_ON_BOTH_ENGINES(ToolsPageOn);

TEST_P(ToolsPageOn, StandardTemplatesDraggedOverReplaceTheirNamesakes) {
    Other->Template("zulu", 1, false);
    Other->Template("Alpha", 2, false);
    Other->Template("Custom one", 1, true);
    // My Alpha has one day; the dragged Alpha has two and replaces it.
    const int mineAlpha = P->Template("Alpha", 1, false);
    P->Template("Bravo", 1, false);
    Open();

    // Cancelling the dialog changes nothing; then the other practice's database.
    Click("NewDBBtn");
    EXPECT_TRUE(Find<QLineEdit>("ImportDBEdit")->text().isEmpty());
    ChooseSource();
    // The edit shows the file name only, not its folder.
    EXPECT_EQ(Find<QLineEdit>("ImportDBEdit")->text(), "Data.db");
    auto* content = Find<QTreeView>("ContentList");
    TProgramListModel* model = Page->ContentModel();
    // Only SR templates are listed: "Custom one" is absent.
    ASSERT_EQ(Rows(model), QStringList({"Alpha", "zulu"}));
    // Expanding a program shows its days with their four slots read from that database.
    content->expand(model->index(0, 0));
    // Days and slots may appear after expand returns, so the checks wait for them.
    ASSERT_EVENTUALLY_EQ(Rows(model, model->index(0, 0)), QStringList({"Day 1", "Day 2"}));
    const QModelIndex day2 = model->index(1, 0, model->index(0, 0));
    // Day 2 of Alpha has its session Alpha_2 in the first slot and empty slots in the other three.
    ASSERT_EVENTUALLY_EQ(Rows(model, day2), QStringList({"Alpha_2", "Empty", "Empty", "Empty"}));
    // Slots cannot be selected, so only days and programs can be picked.
    EXPECT_FALSE(model->flags(model->index(0, 0, day2)) & Qt::ItemIsSelectable);

    // A day alone is not taken; two programs are.
    ClickRow(content, day2);
    // A day alone is refused at the move event, so nothing is dropped.
    EXPECT_FALSE(DragContentToStandard());
    ClickRow(content, model->index(1, 0));
    // Ctrl-click adds Alpha to zulu, so one drag carries two programs.
    ClickRow(content, model->index(0, 0), Qt::ControlModifier);
    ASSERT_TRUE(DragContentToStandard());

    // My old Alpha is gone, not kept beside the new one.
    EXPECT_FALSE(P->Db.GetTherapy(mineAlpha));
    QStringList names;
    for (const auto& r : P->Db.ProgramList()) names << r.Name;
    names.sort();
    // My Bravo plus the two dragged programs, with no second Alpha.
    EXPECT_EQ(names, QStringList({"Alpha", "Bravo", "zulu"}));
    // Dragging SR templates brings no custom template along.
    EXPECT_TRUE(P->Db.CustomProgramList().empty());
    const QStringList listed = Rows(Page->StandardModel());
    EXPECT_EQ(listed.size(), 3);
    // The SR order file holds the list as it now stands.
    EXPECT_EQ(P->DataDef.SROrder.Lines().size(), 3);
    // A successful drop shows no message box.
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join('|').toStdString();

    // Showing the page again forgets the source.
    Page->PageShown();
    EXPECT_TRUE(Find<QLineEdit>("ImportDBEdit")->text().isEmpty());
    EXPECT_EQ(model->rowCount(), 0);
    // The import database is disconnected as well.
    EXPECT_FALSE(P->Db.ImportDBConnected());
}

TEST_P(ToolsPageOn, CustomizedImportButtonTakesClientsOverEachTime) {
    Other->Template("Focus", 2, true);
    const int client = Other->Db.InsertClient("Smith", "Ann", "");
    const int prog = Other->Template("Ann week", 1, false);
    // Turns the template into Ann's client program.
    Other->Db.Db().Exec(
        QStringLiteral("UPDATE Therapy SET Template = 0, Client_ID = %1 WHERE ID = %2")
            .arg(client)
            .arg(prog));
    P->Template("Focus", 1, true);
    Open();

    // Without a source, the button only shows the hint.
    Click("ImportCustomBtn");
    EXPECT_EQ(Shown(), QStringList{"Please select a database with magnifying glass first!"});
    P->Boxes.Clear();

    ChooseSource();
    QStringList labels;
    // Records the status label each time a box is shown, so it captures the label while the result
    // box is up.
    P->Boxes.WhileShown = [&](const auto&) { labels << Find<QLabel>("ImportStatusLabel")->text(); };
    // Each run adds one more client with her program, while Focus stays a single template,
    // replaced by the imported two-day one.
    for (int run = 1; run <= 2; ++run) {
        Click("ImportCustomBtn");
        EXPECT_EQ(Shown(), QStringList{"Importing clients and custom programs finished."});
        P->Boxes.Clear();
        EXPECT_EQ(P->Db.CustomProgramList().size(), 1u);
        EXPECT_EQ(P->Db.CustomProgramList()[0].DayCount, 2);
        const auto clients = P->Db.Patients();
        ASSERT_EQ(clients.size(), static_cast<size_t>(run));
        for (const auto& c : clients) EXPECT_EQ(P->Db.ClientPrograms(c.ID).size(), 1u);
    }
    // The label is empty while each result box is shown, and it stays empty afterwards.
    EXPECT_EQ(labels, QStringList({"", ""}));
    EXPECT_TRUE(Find<QLabel>("ImportStatusLabel")->text().isEmpty());

    // A file that is no database.
    Chosen = Other->Dir.Write("notes.db", "no database");
    Click("NewDBBtn");
    EXPECT_EQ(Shown(), QStringList{"Could not open import database!"});
    EXPECT_EQ(Page->ContentModel()->rowCount(), 0);
}

// The box says which step was kept and what it wrote, and which failed with nothing of it.
TEST_P(ToolsPageOn, CustomizedImportReportsEachStepAsItEnded) {
    // The other Focus has two days and mine one, so DayCount shows whose copy was kept.
    const int focus = Other->Template("Focus", 2, true);
    Other->Db.InsertClient("Smith", "Ann", "");
    P->Template("Focus", 1, true);
    Open();
    ChooseSource();

    // A template without a day count: nothing of the first step, no second step.
    Other->Db.Db().Exec(
        QStringLiteral("UPDATE Therapy SET DayCount = NULL WHERE ID = %1").arg(focus));
    Click("ImportCustomBtn");
    // A single error box, because the second step never runs.
    ASSERT_EQ(P->Boxes.Shown.size(), 1u);
    EXPECT_EQ(P->Boxes.Shown[0].Kind, MsgKind::Error);
    EXPECT_EQ(Shown()[0],
              QStringLiteral("Importing custom programs failed, nothing of this step was imported: "
                             "The program \"Focus\" (ID %1) of the import database has a missing "
                             "or wrong day count or day and session numbers.")
                  .arg(focus));
    // Mine is still the one-day Focus.
    EXPECT_EQ(P->Db.CustomProgramList()[0].DayCount, 1);
    EXPECT_TRUE(P->Db.Patients().empty());
    P->Boxes.Clear();

    // The templates come, the clients cannot: both said.
    Other->Db.Db().Exec(QStringLiteral("UPDATE Therapy SET DayCount = 2 WHERE ID = %1").arg(focus));
    // The day count is restored and the client step is broken instead.
    Other->Db.Db().Exec("ALTER TABLE Patient DROP COLUMN TelNr");
    Click("ImportCustomBtn");
    EXPECT_EQ(Shown(), QStringList{"Custom programs imported and kept: 1. Importing clients and "
                                   "client programs failed, nothing of this step was imported: no "
                                   "such column: Patient.TelNr"});
    // The two-day Focus is kept even though the second step failed.
    EXPECT_EQ(P->Db.CustomProgramList()[0].DayCount, 2);
    EXPECT_TRUE(P->Db.Patients().empty());
    EXPECT_TRUE(Find<QLabel>("ImportStatusLabel")->text().isEmpty());
}

TEST_P(ToolsPageOn, SavingListingAndRestoringBackups) {
    P->Template("Before", 1, false);
    // A .bak file not made by the page is listed too, but nothing is selected at first.
    P->Dir.Write("old.bak", "not ours");
    Open();
    auto* choice = Find<QComboBox>("SelBackupComboBox");
    EXPECT_EQ(choice->count(), 1);
    EXPECT_EQ(choice->currentIndex(), -1);

    Click("SaveDBBtn");
    const QString name = BackupBaseName() + "_00.bak";
    ASSERT_EQ(Shown(), QStringList{"Database saved in " + P->Dir.File(name) + "."});
    P->Boxes.Clear();
    EXPECT_EQ(choice->count(), 2);
    // The new backup is listed first.
    EXPECT_EQ(choice->itemText(0), name);

    P->Template("After", 1, false);
    // Showing the page again reloads the SR list, which now holds Before and After.
    Page->PageShown();
    EXPECT_EQ(Rows(Page->StandardModel()).size(), 2);

    // No choice: only the hint.
    Click("RestoreDBBtn");
    EXPECT_EQ(Shown(), QStringList{"Please select a backup database first."});
    P->Boxes.Clear();

    choice->setFocus();
    // The down arrow selects the first entry, the new backup, as a user would.
    QTest::keyClick(choice, Qt::Key_Down);
    ASSERT_EQ(choice->currentText(), name);
    // Declined: nothing changes.
    P->Boxes.Answers = {MB_No};
    Click("RestoreDBBtn");
    EXPECT_EQ(Shown(), QStringList{"All programs or clients created since the last backup will "
                                   "be lost. Do you really want to proceed?"});
    EXPECT_EQ(P->Db.ProgramList().size(), 2u);
    P->Boxes.Clear();

    P->Boxes.Answers = {MB_Yes};
    Click("RestoreDBBtn");
    // Box 0 is the confirmation and box 1 the result.
    EXPECT_EQ(Shown().value(1), "Database " + name + " restored.");
    P->Boxes.Clear();
    ASSERT_EQ(P->Db.ProgramList().size(), 1u);
    EXPECT_EQ(Rows(Page->StandardModel()), QStringList{"Before"});
    // Restoring keeps the backup file.
    EXPECT_TRUE(QFileInfo::exists(P->Dir.File(name)));

    // The chosen backup went away after the list was filled: the database stays as it is.
    P->Template("Later", 1, false);
    // The file is removed after the choice box was filled, so the entry still names it.
    QFile::remove(P->Dir.File(name));
    P->Boxes.Answers = {MB_Yes};
    Click("RestoreDBBtn");
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_TRUE(Shown()[1].startsWith("Database " + name + " could not be restored ("));
    EXPECT_TRUE(Shown()[1].endsWith("The previous database is still open."));
    // The failed restore leaves the connection open with "Later" in it: two programs.
    ASSERT_TRUE(P->Db.Connected());
    EXPECT_EQ(P->Db.ProgramList().size(), 2u);
}

// Saves an image of the page, with a source loaded and a program expanded, under screenshots in
// the working folder.
TEST_F(ToolsPage, Screenshot) {
    Other->Template("Alpha", 2, false);
    Other->Template("Bravo", 1, false);
    P->Template("Calm", 3, false);
    P->Dir.Write(BackupBaseName() + "_00.bak", "x");
    Open();
    ChooseSource();
    Find<QTreeView>("ContentList")->expand(Page->ContentModel()->index(0, 0));
    // Gives the expanded days time to load and paint before the grab.
    QTest::qWait(100);
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/tools_page.png");
    ASSERT_TRUE(Page->grab().save(path));
    // The check is on file size alone: more than 10000 bytes.
    EXPECT_GT(QFileInfo(path).size(), 10000);
}
