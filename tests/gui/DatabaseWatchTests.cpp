// The open window beside the command line on the same program folder: commits of another
// process show in the lists with the user's selection kept, a database restored from outside
// is opened again and said so once, and nothing is reloaded under an open cell editor.
#include <QCompleter>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

#include "ClientChoice.h"
#include "ClientProgramsPage.h"
#include "Data_def.h"
#include "EngineParam.h"
#include "Eventually.h"
#include "GuiTestSupport.h"
#include "PgServer.h"
#include "ProcessSupport.h"
#include "ProgramListModel.h"
#include "Sqlite.h"

namespace velquin::test {
namespace {

/// A grid of the window whose editor the test opens and closes.
class TEditGrid final : public QTreeView {
public:
    using QTreeView::QTreeView;
    bool Editing() const { return state() == EditingState; }
    void CloseEditor(const QModelIndex& index) {
        closeEditor(indexWidget(index), QAbstractItemDelegate::RevertModelCache);
    }
};

class DatabaseWatchTest : public ShellTest {
protected:
    int SourceID = -1, ClientID = -1;

    /// A practice with one SR template and one client, made before the window starts.
    void SetUp() override { MakePractice(); }

    void MakePractice() {
        TFolders folders{Dir.Path(), Dir.Path()};
        TScriptedMessageBoxes boxes;
        TDataDef dataDef;
        TDBDataModule db(folders, boxes, dataDef);
        ASSERT_TRUE(db.DataModuleCreate());
        SourceID = db.CreateNewTherapy("Source", 2, "", true, 0, "", -1, false, false,
                                       QDateTime::currentDateTime(), false, 0);
        db.InsertTherapyDays(SourceID, 0, 2, true);
        ClientID = db.InsertClient("Rossi", "Anna", "AR");
    }

    TToolRun Cli(const QStringList& args) {
        QStringList all = args;
        all.insert(1, Dir.Path());
        all.insert(1, QStringLiteral("--program-dir"));
        return RunTool(QStringLiteral(CLI_EXE), all);
    }

    static QStringList Names(const TProgramListModel* model) {
        QStringList names;
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->Info(model->index(r, 0))->ProgInfo.ProgName;
        return names;
    }

    /// Clicks a node of a list where a user's pointer would.
    static void ClickNode(QTreeView* view, const QModelIndex& index) {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(index).center());
    }

    /// Chooses a client with the keys: part of the name typed into the client choice, the
    /// first match picked with Down and Return.
    static void ChooseClient(TClientProgramsPage* page, const QString& typed, int clientID) {
        TClientChoice* choice = page->ClientChoice();
        QTest::mouseClick(choice->lineEdit(), Qt::LeftButton);
        QTest::keyClick(choice->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(choice->lineEdit(), typed);
        ASSERT_EVENTUALLY(choice->MatchCompleter()->popup()->isVisible());
        QTest::keyClick(choice->MatchCompleter()->popup(), Qt::Key_Down);
        QTest::keyClick(choice->MatchCompleter()->popup(), Qt::Key_Return);
        ASSERT_EVENTUALLY(page->CurrentClientID() == clientID);
    }

    static QList<int> SelectedIDs(const QTreeView* view, const TProgramListModel* model) {
        QList<int> ids;
        for (const QModelIndex& i : view->selectionModel()->selectedRows())
            ids << model->Info(i)->ProgInfo.ProgID;
        return ids;
    }
};

/// The same window and command line with the practice database in a file or on a server.
class DatabaseWatchOnEngine : public DatabaseWatchTest,
                              public ::testing::WithParamInterface<TDbEngine> {
protected:
    void SetUp() override {
        if (GetParam() == TDbEngine::PostgreSQL) {
            ASSERT_FALSE(ServerPracticeIn(Dir.Path()).isEmpty());
        }
        MakePractice();
    }
};

VELQUIN_ON_BOTH_ENGINES(DatabaseWatchOnEngine);

TEST_P(DatabaseWatchOnEngine, AProgramCopiedFromTheCommandLineShowsInTheOpenWindow) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    ASSERT_EQ(Db().Db().Engine(), GetParam());
    TClientProgramsPage* page = frm->ClientProgramsPage();
    auto* srView = page->findChild<QTreeView*>(QStringLiteral("SRList"));
    ASSERT_NE(srView, nullptr);
    TProgramListModel* sr = page->TemplateListModel(0);
    TProgramListModel* custom = page->TemplateListModel(1);
    ASSERT_EVENTUALLY(Names(sr).contains("Source"));
    QTest::qWait(200);
    ASSERT_TRUE(Names(custom).isEmpty());
    ClickNode(srView, sr->FindProgram(SourceID));
    ASSERT_EQ(SelectedIDs(srView, sr), QList<int>{SourceID});
    ChooseClient(page, QStringLiteral("ross"), ClientID);
    const QString client = page->CurrentClientName();

    const TToolRun copy = Cli({"copy-program", QString::number(SourceID), "From the CLI"});
    ASSERT_EQ(copy.ExitCode, 0) << copy.Err.toStdString();
    ASSERT_EVENTUALLY(Names(custom).contains("From the CLI"));
    EXPECT_EQ(SelectedIDs(srView, sr), QList<int>{SourceID});
    EXPECT_EQ(page->CurrentClientName(), client);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('\n').toStdString();
}

TEST_F(DatabaseWatchTest, CommitsAndARestoreFromTheCommandLineShowInTheOpenWindow) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    TClientProgramsPage* page = frm->ClientProgramsPage();
    ASSERT_NE(page, nullptr);
    auto* srView = page->findChild<QTreeView*>(QStringLiteral("SRList"));
    ASSERT_NE(srView, nullptr);
    TProgramListModel* sr = page->TemplateListModel(0);
    TProgramListModel* custom = page->TemplateListModel(1);
    // The page has read its lists for its first showing before anything changes.
    ASSERT_EVENTUALLY(Names(sr).contains("Source"));
    QTest::qWait(200);
    ASSERT_TRUE(Names(custom).isEmpty());
    ClickNode(srView, sr->FindProgram(SourceID));
    ChooseClient(page, QStringLiteral("ross"), ClientID);
    const QString client = page->CurrentClientName();

    // A backup of this state, then commits from outside.
    const TToolRun backup = Cli({"backup"});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Err.toStdString();
    const TToolRun copy = Cli({"copy-program", QString::number(SourceID), "From the CLI"});
    ASSERT_EQ(copy.ExitCode, 0) << copy.Err.toStdString();
    ASSERT_EVENTUALLY(Names(custom).contains("From the CLI"));
    EXPECT_EQ(SelectedIDs(srView, sr), QList<int>{SourceID});
    EXPECT_EQ(page->CurrentClientName(), client);
    {
        // Another connection gives the client a program: the client's list shows it.
        TSqliteDb other;
        ASSERT_TRUE(other.Open(Dir.File("Data.db"), TSqliteDb::OpenMode::ReadWrite));
        other
            .Prepare(
                "INSERT INTO Therapy (Name, Client_ID, Template, DayCount) "
                "VALUES ('Anna week', ?1, 0, 1)")
            .Bind(1, ClientID)
            .Run();
    }
    ASSERT_EVENTUALLY(Names(page->ClientProgramsModel()).contains("Anna week"));
    EXPECT_EQ(page->CurrentClientName(), client);
    EXPECT_EQ(SelectedIDs(srView, sr), QList<int>{SourceID});
    {
        // An import from another practice's database.
        TempDir other;
        TFolders folders{other.Path(), other.Path()};
        TScriptedMessageBoxes boxes;
        TDataDef dataDef;
        TDBDataModule source(folders, boxes, dataDef);
        ASSERT_TRUE(source.DataModuleCreate());
        source.CreateNewTherapy("Imported", 1, "", true, 0, "", -1, false, false,
                                QDateTime::currentDateTime(), true, 0);
        const TToolRun import = Cli({"import-db", other.File("Data.db"), "--custom-and-clients"});
        ASSERT_EQ(import.ExitCode, 0) << import.Err.toStdString();
    }
    ASSERT_EVENTUALLY(Names(custom).contains("Imported"));
    EXPECT_EQ(SelectedIDs(srView, sr), QList<int>{SourceID});
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('\n').toStdString();

    // A restore from outside puts another file under the name: the window opens it.
    const TToolRun restore = Cli({"restore", backup.Out.trimmed()});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Err.toStdString();
    ASSERT_EVENTUALLY(!Names(custom).contains("From the CLI"));
    EXPECT_FALSE(Names(page->ClientProgramsModel()).contains("Anna week"));
    EXPECT_EQ(SelectedIDs(srView, sr), QList<int>{SourceID});
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts().front(),
              "Another program replaced the database " + Dir.File("Data.db") +
                  ". It has been opened again; the lists show its data now.");
    // Said once: later looks find nothing new.
    QTest::qWait(1500);
    EXPECT_EQ(Boxes.Texts().size(), 1);
    // The window writes to the file now under the name.
    const int written = Db().CreateNewTherapy("After restore", 1, "", true, 0, "", -1, false, false,
                                              QDateTime::currentDateTime(), true, 0);
    EXPECT_GT(written, 0);
    TSqliteDb check;
    ASSERT_TRUE(check.Open(Dir.File("Data.db"), TSqliteDb::OpenMode::ReadOnly));
    auto q = check.Prepare("SELECT count(*) FROM Therapy WHERE Name = 'After restore'");
    ASSERT_TRUE(q.Step());
    EXPECT_EQ(q.Int(0), 1);
}

TEST_F(DatabaseWatchTest, NothingIsReloadedUnderAnOpenCellEditor) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    TClientProgramsPage* page = frm->ClientProgramsPage();
    TProgramListModel* custom = page->TemplateListModel(1);
    // Any grid of the window with its editor open.
    QStandardItemModel cells(1, 1);
    auto* grid = new TEditGrid(page);
    grid->setModel(&cells);
    grid->show();
    grid->edit(cells.index(0, 0));
    ASSERT_TRUE(grid->Editing());

    const TToolRun copy = Cli({"copy-program", QString::number(SourceID), "While editing"});
    ASSERT_EQ(copy.ExitCode, 0) << copy.Err.toStdString();
    EXPECT_FALSE(frm->CheckDatabaseChanges());
    QTest::qWait(1500);
    EXPECT_FALSE(Names(custom).contains("While editing"));
    EXPECT_TRUE(grid->Editing());

    // Once the editor is closed, the next look reloads.
    grid->CloseEditor(cells.index(0, 0));
    ASSERT_FALSE(grid->Editing());
    ASSERT_EVENTUALLY(Names(custom).contains("While editing"));
    delete grid;
}

}  // namespace
}  // namespace velquin::test
