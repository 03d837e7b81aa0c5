// The day grids of the "Days" tab and of the full configuration window under a user's hands
// on a real X server: who may edit which cell, what Enter writes and Escape does not, the
// "columns autocopy" rule, the microphone rule, the focus moving on from grid to grid, copying
// and pasting a row and a day, and the full window's two pages.
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>

#include "CellEditDelegate.h"
#include "DayGridSet.h"
#include "EditingFixture.h"
#include "Eventually.h"
#include "FullCfgFrm.h"
#include "GridInput.h"
#include "ProgramConfigPage.h"
#include "ProgramListModel.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"
#include "SourceLists.h"
#include "WhenModal.h"

using namespace velquin;
using namespace velquin::test;

namespace {

using TDump = QMap<qint64, QMap<QString, QString>>;

// Saves a picture of the widget under screenshots/ in the working directory, creating the folder
// as needed. A file of more than 10000 bytes is taken as a real rendering.
void SaveScreenshot(QWidget* w, const QString& name) {
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    ASSERT_TRUE(w->grab().save(path));
    EXPECT_GT(QFileInfo(path).size(), 10000);
}

}  // namespace

/// A 20-day CUSTOM template on the Days tab. Day 1: session 1 plays "Long_1.WAV"; session 3
/// has the microphone on (10 minutes) and a presession of 100.
class DayGridTest : public ::testing::Test {
protected:
    // App() is called when the fixture is constructed, before any test opens a page.
    DayGridTest() { App(); }
    std::unique_ptr<TPractice> P = std::make_unique<TPractice>();
    std::unique_ptr<TProgramConfigPage> Page;
    int Prog = -1;

    // The access level is set before the page is built, and the window must be active so that
    // clicks and keys reach it. The first CUSTOM program is clicked to select it before tab 1 is
    // opened.
    void Open(TAccessLevel level, int days = 20) {
        Prog = P->Template("Long", days, true, 0);
        const TMicValueInfo& ten = MicValueTable[1];
        P->Db.SetMicParamsForSession(Prog, 1, 3, ten.MicTime_ID, ten.MicFlag, ten.RepeatFlag);
        P->Db.SetSessionPresession(P->Db.GetSessionID(Prog, 1, 3), 100);
        P->User.CurrentAccessLevel = level;
        Page = std::make_unique<TProgramConfigPage>(P->Ctx);
        Page->resize(1400, 900);
        Page->show();
        Page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Page.get()));
        Page->PageShown();
        QTreeView* custom = Page->ListView(TProgramConfigPage::LIST_CUSTOM);
        QTest::mouseClick(custom->viewport(), Qt::LeftButton, Qt::NoModifier,
                          custom->visualRect(custom->model()->index(0, 0)).center());
        QTabBar* bar = Page->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        // Tab 1 must be the Days tab.
        ASSERT_EQ(Page->Tabs()->currentIndex(), TProgramConfigPage::TAB_DAYS);
        QTest::qWait(50);  // the grids divide their height once laid out
    }
    // Closes the page after each test while P, which the page works on, is still alive.
    void TearDown() override { Page.reset(); }

    TDayGridSet* Grids() { return Page->DayGrids(); }
    TSessionGridView* Grid(int k) { return Grids()->Grid(k); }
    // Grid k shows one day. Its row is the session, with row 0 being session 1, and its column is
    // one of the COL_ values.
    QModelIndex Cell(int k, int row, int column) { return Grids()->Model(k)->index(row, column); }

    TDump Dump() { return DumpTable(P->Db.Db(), QStringLiteral("Session")); }
    // Labels each changed Session row by day and session. Day 1 session 3 is "S3", day 2 session 3
    // is "D2S3", and an id that is no session of the first 20 days is "#id".
    QStringList ChangesSince(const TDump& before) {
        return TableChanges(before, Dump(), [this](qint64 id) {
            for (int d = 1; d <= 20; ++d)
                for (int s = 1; s <= 4; ++s)
                    if (P->Db.GetSessionID(Prog, d, s) == id)
                        return d == 1 ? QStringLiteral("S%1").arg(s)
                                      : QStringLiteral("D%1S%2").arg(d).arg(s);
            return QStringLiteral("#%1").arg(id);
        });
    }

    /// Escape, as often as it takes, until no grid has an editor open (a click opens one).
    void EscapeEditors() {
        // Runs at most six rounds. Each round looks through all grids and returns as soon as none
        // has an editor; otherwise it presses Escape and waits two delegate delays before checking
        // again. Several rounds are needed when an open list takes the first Escape.
        for (int i = 0; i < 6; ++i) {
            QWidget* open = nullptr;
            for (int k = 0; k < Grids()->GridCount() && !open; ++k) open = OpenCellEditor(Grid(k));
            if (!open) return;
            PressKey(Qt::Key_Escape);
            QTest::qWait(2 * TCellEditDelegate::kStateDelayMs);
        }
    }

    /// Clicks a tab of the page's inner tabs.
    void ClickTab(int tab) {
        QTabBar* bar = Page->Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
    }

    /// Opens a cell's editor with a click, chooses `choice` (from the open list, or typed)
    /// and presses Enter.
    void EditCell(int k, int row, int column, const QString& choice) {
        // Press and release are sent apart, as from a user's click, and the editor opens
        // asynchronously, so the test waits for it. A list editor gets its choice picked and must
        // close the list before Enter; other editors get the text typed.
        const QModelIndex cell = Cell(k, row, column);
        ASSERT_TRUE(cell.isValid());
        PressCell(Grid(k), cell);
        ReleaseCell(Grid(k), cell);
        QWidget* editor = nullptr;
        ASSERT_EVENTUALLY((editor = OpenCellEditor(Grid(k))) != nullptr);
        if (QAbstractItemView* list = OpenList(editor)) {
            PickInOpenList(list, choice);
            ASSERT_EVENTUALLY(!OpenList(editor));
        } else {
            TypeIntoEditor(editor, choice);
        }
        PressKey(Qt::Key_Return);
        // Enter must close the editor before the database is compared.
        ASSERT_EVENTUALLY(OpenCellEditor(Grid(k)) == nullptr);
    }
};

// ------------------------------------------------------------------ permissions and writes

struct TDayLevelCase {
    TAccessLevel Level;
    const char* Name;
    // The columns whose cells open an editor at this level.
    QList<int> Editable;  ///< in a row whose preset is not fixed
};

// Gives the parameterised cases readable names in gtest's output.
void PrintTo(const TDayLevelCase& c, std::ostream* os) {
    *os << c.Name;
}

class DayGridPress : public DayGridTest, public ::testing::WithParamInterface<TDayLevelCase> {};

// For every column past the first, in rows 1 and 3: holding the button for 200 ms writes nothing,
// and releasing opens an editor only where the level may edit. Escape, pressed up to three times,
// closes list and editor without changing the database file.
TEST_P(DayGridPress, APressOpensTheColumnsEditorAndEscapeWritesNothing) {
    const TDayLevelCase& level = GetParam();
    Open(level.Level);
    const QString file = P->Dir.File("Data.db");
    for (int column = 1; column < GRID_COLUMN_COUNT; ++column) {
        for (int row : {0, 2}) {
            SCOPED_TRACE(QStringLiteral("column %1 row %2").arg(column).arg(row).toStdString());
            // The whole database file is compared as bytes, so any write at all fails, not just
            // one to the Session table.
            const QByteArray before = FileBytes(file);
            const QModelIndex cell = Cell(0, row, column);
            PressCell(Grid(0), cell);
            QTest::qWait(200);
            EXPECT_TRUE(FileBytes(file) == before) << "written while the button was held";
            ReleaseCell(Grid(0), cell);
            QTest::qWait(60);
            QWidget* editor = OpenCellEditor(Grid(0));
            if (level.Editable.contains(column)) {
                ASSERT_NE(editor, nullptr) << "no editor opened";
            } else {
                EXPECT_EQ(editor, nullptr) << "an editor opened on a read-only cell";
            }
            // The first Escape may only close an open list. The wait checks for that, or for the
            // editor closing, before the next round.
            for (int i = 0; i < 3 && OpenCellEditor(Grid(0)); ++i) {
                QWidget* open = OpenCellEditor(Grid(0));
                const bool listOpen = OpenList(open) != nullptr;
                PressKey(Qt::Key_Escape);
                // Checked after the loop: an editor still open there fails the test.
                (void)QTest::qWaitFor(
                    [&] { return listOpen ? !OpenList(open) : OpenCellEditor(Grid(0)) == nullptr; },
                    1000);
            }
            EXPECT_EQ(OpenCellEditor(Grid(0)), nullptr);
            EXPECT_TRUE(FileBytes(file) == before) << "written by Escape";
        }
    }
}

// Levels 2 and 3 may edit the same nine columns, and level 4 adds the four C columns; level 1
// edits only Min and P.
const QList<int> kLevel2Columns = {COL_MIN, COL_AB,     COL_PRESET, COL_MIC, COL_D,
                                   COL_P,   COL_FILTER, COL_BAL,    COL_BONE};
INSTANTIATE_TEST_SUITE_P(ByLevel, DayGridPress,
                         ::testing::Values(TDayLevelCase{LEVEL_1, "Level1", {COL_MIN, COL_P}},
                                           TDayLevelCase{LEVEL_2, "Level2", kLevel2Columns},
                                           TDayLevelCase{LEVEL_3, "Level3", kLevel2Columns},
                                           TDayLevelCase{
                                               LEVEL_4, "Level4",
                                               kLevel2Columns +
                                                   QList<int>{COL_C11, COL_C12, COL_C21, COL_C22}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Changes lists the Session fields Enter must write, each as "S<session>.<field>=<value>".
struct TDayEditCase {
    TAccessLevel Level;
    const char* Name;
    int Column, Row;
    QString Choice;
    QStringList Changes;
};

void PrintTo(const TDayEditCase& c, std::ostream* os) {
    *os << c.Name;
}

class DayGridEdit : public DayGridTest, public ::testing::WithParamInterface<TDayEditCase> {};

TEST_P(DayGridEdit, EnterWritesTheEditedSessionOnly) {
    const TDayEditCase& c = GetParam();
    Open(c.Level);
    const TDump before = Dump();
    EditCell(0, c.Row, c.Column, c.Choice);
    QStringList expected = c.Changes;
    // Sorted because ChangesSince's list is compared as it comes. Only the edited session's fields
    // may appear.
    expected.sort();
    EXPECT_EQ(ChangesSince(before), expected);
}

// One choice may write several fields. Choosing 15 in Mic on row 2 sets MicFlag, MicTime_ID and
// TrackDur and brings the presession to 10, and the filter choice "HP 1000/24dB" writes five
// filter fields.
INSTANTIATE_TEST_SUITE_P(
    ByLevel, DayGridEdit,
    ::testing::Values(TDayEditCase{LEVEL_1, "Level1_Min", COL_MIN, 0, "15", {"S1.TrackDur=15"}},
                      TDayEditCase{LEVEL_1, "Level1_P", COL_P, 1, "80", {"S2.Presession=80"}},
                      TDayEditCase{LEVEL_2, "Level2_D", COL_D, 2, "8", {"S3.Delay=8"}},
                      TDayEditCase{LEVEL_2, "Level2_Bal", COL_BAL, 0, "4", {"S1.Balance=4"}},
                      TDayEditCase{LEVEL_3, "Level3_AB", COL_AB, 0, "75%", {"S1.BoneAir=1"}},
                      TDayEditCase{LEVEL_3, "Level3_Bone", COL_BONE, 1, "12", {"S2.BoneBoost=12"}},
                      TDayEditCase{LEVEL_4, "Level4_C22", COL_C22, 1, "3", {"S2.C2_2=3"}},
                      TDayEditCase{LEVEL_4,
                                   "Level4_Mic",
                                   COL_MIC,
                                   1,
                                   "15",
                                   {"S2.MicFlag=1", "S2.MicTime_ID=3", "S2.Presession=10",
                                    "S2.TrackDur=15"}},
                      TDayEditCase{LEVEL_4,
                                   "Level4_Filter",
                                   COL_FILTER,
                                   2,
                                   "HP 1000/24dB",
                                   {"S3.FilterMode=1", "S3.Filtering=1", "S3.HPFilter=1000",
                                    "S3.Start_f=1000", "S3.Stop_f=-1"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ------------------------------------------------------------------ autocopy and rules

TEST_F(DayGridTest, AutocopyCopiesRowOnesValueToTheDayButNeverPresetMicOrFilter) {
    Open(LEVEL_4);
    auto* off = Page->findChild<QToolButton*>("ColAutocopyUnchecked");
    ASSERT_TRUE(off && off->isVisible());
    // Clicking the unchecked button turns autocopy on, as the page's shared flag and the now
    // visible checked button show.
    QTest::mouseClick(off, Qt::LeftButton);
    ASSERT_TRUE(Page->Shared().ColumnAutoCopy);
    ASSERT_TRUE(Page->findChild<QToolButton*>("ColAutoCopyChecked")->isVisible());

    TDump before = Dump();
    // An edit in row 1 of a column that autocopy covers goes to all four sessions of the day.
    EditCell(0, 0, COL_D, "8");
    EXPECT_EQ(ChangesSince(before),
              (QStringList{"S1.Delay=8", "S2.Delay=8", "S3.Delay=8", "S4.Delay=8"}));
    before = Dump();
    EditCell(0, 1, COL_BONE, "12");  // row 2: its own session only
    EXPECT_EQ(ChangesSince(before), QStringList{"S2.BoneBoost=12"});
    before = Dump();
    EditCell(0, 0, COL_MIC, "15");  // the microphone stays with its session
    EXPECT_TRUE(ChangesSince(before).filter(QRegularExpression("^S[234]\\.")).isEmpty())
        << ChangesSince(before).join(' ').toStdString();
    before = Dump();
    EditCell(0, 0, COL_PRESET, "Reading 1");
    // The preset is not copied to the other rows either.
    EXPECT_TRUE(ChangesSince(before).filter(QRegularExpression("^S[234]\\.")).isEmpty());

    // Off again: row 1 is its own.
    QTest::mouseClick(Page->findChild<QToolButton*>("ColAutoCopyChecked"), Qt::LeftButton);
    before = Dump();
    // With autocopy off, a balance edit in row 1 writes session 1 only.
    EditCell(0, 0, COL_BAL, "3");
    EXPECT_EQ(ChangesSince(before), QStringList{"S1.Balance=3"});
}

// Session 2 gets a presession of 12 and a delay of 15, and Refill reloads grid 0 from the database
// so the grid shows them. "None" sets no microphone, so both values stay; a ten-minute microphone
// brings both to 10 and sets MicFlag.
TEST_F(DayGridTest, AMicrophoneBringsPresessionAndDelayDownToTen) {
    Open(LEVEL_3);
    const int s2 = P->Db.GetSessionID(Prog, 1, 2);
    P->Db.SetSessionPresession(s2, 12);
    P->Db.SetSessionDelay(s2, 15);
    Grids()->Refill(0);
    TDump before = Dump();
    EditCell(0, 1, COL_MIC, "None");  // entry 0: nothing to bring down
    EXPECT_TRUE(ChangesSince(before).filter("Presession").isEmpty());
    before = Dump();
    EditCell(0, 1, COL_MIC, "10");
    const QStringList changes = ChangesSince(before);
    EXPECT_TRUE(changes.contains("S2.Presession=10")) << changes.join(' ').toStdString();
    EXPECT_TRUE(changes.contains("S2.Delay=10"));
    EXPECT_TRUE(changes.contains("S2.MicFlag=1"));
}

TEST_F(DayGridTest, FocusMovesOnFromTheLastCellOfGridTwoToGridThree) {
    Open(LEVEL_4);
    const int last = Grids()->Model(1)->rowCount() - 1;
    // C22 in the last row of day 2's grid is its last cell, so Enter moves focus and the current
    // cell to AB in the first row of day 3's grid.
    EditCell(1, last, COL_C22, "4");
    EXPECT_EQ(Grid(2)->currentIndex(), Cell(2, 0, COL_AB));
    EXPECT_TRUE(Grid(2)->hasFocus());
    // Within a grid the next column of the same row.
    EditCell(2, 0, COL_D, "8");
    EXPECT_EQ(Grid(2)->currentIndex(), Cell(2, 0, COL_P));
}

TEST_F(DayGridTest, CopyAndPasteOfARowAndOfADay) {
    Open(LEVEL_4);
    // A row: day 1 session 1 onto day 2 session 2.
    QTest::mouseClick(Grid(0)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Grid(0)->visualRect(Cell(0, 0, COL_SOURCE)).center());
    // Ctrl+C on a selected row copies it as a template, which TemplateSelLabel names as day and
    // track.
    QTest::keyClick(Grid(0), Qt::Key_C, Qt::ControlModifier);
    auto* label = Page->findChild<QLabel*>("TemplateSelLabel");
    EXPECT_EQ(label->text(), "Day 1/Track 1");
    EXPECT_TRUE(label->isVisible());
    QTest::mouseClick(Grid(1)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Grid(1)->visualRect(Cell(1, 1, COL_SOURCE)).center());
    // The click onto day 2's Source cell may open its editor; closing it lets Ctrl+V reach the
    // grid.
    EscapeEditors();
    TDump before = Dump();
    QTest::keyClick(Grid(1), Qt::Key_V, Qt::ControlModifier);
    QStringList changes = ChangesSince(before);
    EXPECT_TRUE(changes.contains("D2S2.Sourcepath=Long_1.WAV")) << changes.join(' ').toStdString();
    EXPECT_TRUE(changes.filter("D2S1").isEmpty());

    // A day: "#" selects all of day 1; pasted onto day 3.
    QHeaderView* header = Grid(0)->header();
    // A click on the "#" header section selects every row of day 1, and Ctrl+C then copies the
    // whole day.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(COL_NR) + 5, header->height() / 2));
    ASSERT_EQ(Grid(0)->selectionModel()->selectedRows().size(), Grids()->Model(0)->rowCount());
    QTest::keyClick(Grid(0), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(label->text(), "Day 1");
    Grid(2)->setFocus();
    before = Dump();
    QTest::keyClick(Grid(2), Qt::Key_V, Qt::ControlModifier);
    changes = ChangesSince(before);
    EXPECT_TRUE(changes.contains("D3S1.Sourcepath=Long_1.WAV")) << changes.join(' ').toStdString();
    EXPECT_TRUE(changes.contains("D3S3.MicFlag=1"));
    // The presession of day 3 session 3 may be either written as 100 or left unchanged.
    EXPECT_TRUE(changes.contains("D3S3.Presession=100") ||
                changes.filter("D3S3.Presession").isEmpty());

    // Leaving the tab lets go of the templates.
    QTabBar* bar = Page->Tabs()->tabBar();
    // Leaving the Days tab hides the template label.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    EXPECT_FALSE(label->isVisible());
}

TEST_F(DayGridTest, BackspaceOverTheSourceClearsThatRowsSource) {
    Open(LEVEL_2);
    // The mouse rests over row 1's Source cell without a click. Backspace then clears that row's
    // source, writing an empty Sourcepath.
    const QPoint over = Grid(0)->visualRect(Cell(0, 0, COL_SOURCE)).center();
    QTest::mouseMove(Grid(0)->viewport(), over);
    Grid(0)->setFocus();
    TDump before = Dump();
    QTest::keyClick(Grid(0), Qt::Key_Backspace);
    EXPECT_EQ(ChangesSince(before), QStringList{"S1.Sourcepath="});
}

// Builds the page by hand for a six-day template and waits only for exposure. Four grids make a
// page, so page 2 shows days 5 and 6 in the first two grids and hides the other two, and there is
// no page-3 button.
TEST_F(DayGridTest, DayPagesOfASixDayProgram) {
    Prog = P->Template("Short", 6, true, 0);
    P->User.CurrentAccessLevel = LEVEL_4;
    Page = std::make_unique<TProgramConfigPage>(P->Ctx);
    Page->resize(1400, 900);
    Page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Page.get()));
    Page->PageShown();
    QTreeView* custom = Page->ListView(TProgramConfigPage::LIST_CUSTOM);
    QTest::mouseClick(custom->viewport(), Qt::LeftButton, Qt::NoModifier,
                      custom->visualRect(custom->model()->index(0, 0)).center());
    ClickTab(TProgramConfigPage::TAB_DAYS);
    ASSERT_EQ(Page->Tabs()->currentIndex(), TProgramConfigPage::TAB_DAYS);
    auto* page2 = Page->findChild<QToolButton*>("SessionDaySpeedBtn2");
    EXPECT_TRUE(page2->isVisible());
    EXPECT_FALSE(Page->findChild<QToolButton*>("SessionDaySpeedBtn3")->isVisible());
    QTest::mouseClick(page2, Qt::LeftButton);
    EXPECT_EQ(Grids()->DayOf(0), 5);
    EXPECT_EQ(Grids()->DayOf(1), 6);
    EXPECT_FALSE(Grid(2)->isVisible());
    EXPECT_FALSE(Grid(3)->isVisible());
    // NextDaysBtn still moves on to page 3, where no grid is shown.
    QTest::mouseClick(Page->findChild<QToolButton*>("NextDaysBtn"), Qt::LeftButton);
    EXPECT_EQ(Page->CurrentDayPage(), 3);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(Grid(k)->isVisible()) << k;
}

TEST_F(DayGridTest, FullWindowShowsFourteenDaysThenTheRest) {
    Open(LEVEL_4);
    ClickTab(TProgramConfigPage::TAB_EDIT);
    QList<int> firstPage, secondPage;
    int visibleOnSecond = 0;
    // Set up before the click that opens the modal form, and run inside it. It records the days of
    // all kGrids grids, saves a screenshot, moves to the second page, records again and closes the
    // form.
    WhenModal<TFullConfigForm>([&](TFullConfigForm* form) {
        TDayGridSet* grids = form->DayGrids();
        for (int k = 0; k < TFullConfigForm::kGrids; ++k) firstPage << grids->DayOf(k);
        SaveScreenshot(form, QStringLiteral("full_configuration.png"));
        QTest::mouseClick(form->findChild<QToolButton*>("FullDaySpeedBtn2"), Qt::LeftButton);
        for (int k = 0; k < TFullConfigForm::kGrids; ++k) {
            secondPage << grids->DayOf(k);
            if (grids->Grid(k)->isVisible()) ++visibleOnSecond;
        }
        QTest::mouseClick(form->findChild<QPushButton*>("CloseBtn"), Qt::LeftButton);
    });
    QTest::mouseClick(Page->findChild<QToolButton*>("ConfigureFullBtn"), Qt::LeftButton);
    QList<int> days;
    for (int d = 1; d <= 14; ++d) days << d;
    EXPECT_EQ(firstPage, days);
    // Only the first six grids are checked for days; six grids are visible on the second page.
    EXPECT_EQ(secondPage.mid(0, 6), (QList<int>{15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(visibleOnSecond, 6);
}

TEST_F(DayGridTest, ScreenshotOfTheDaysTab) {
    Open(LEVEL_4);
    SaveScreenshot(Page.get(), QStringLiteral("days_tab.png"));
}

TEST_F(DayGridTest, SourcesByDragOntoSourceAndByButtonIntoRowsOfTwoGrids) {
    {
        QFile content(P->Dir.File("Content.txt"));
        ASSERT_TRUE(content.open(QIODevice::WriteOnly));
        // Written before Open so the source lists read it; the ACTIVES list then holds one entry.
        content.write("GR3~Mozart.wav\r\nMU12~1.wav\r\nabc.wav\r\n");
    }
    Open(LEVEL_4);
    TSourceLists* lists = Page->SourceLists();
    TSourceListBox* actives = lists->List(TSourceCategory::ACTIVES);
    ASSERT_EQ(actives->count(), 1);

    // A real drag from the ACTIVES list: onto "D" nothing, onto "Source" of day 2, session 3.
    const QPoint item =
        actives->viewport()->mapToGlobal(actives->visualItemRect(actives->item(0)).center());
    // XDrag takes screen coordinates, so a cell in row 3 of day 2's grid is mapped to global.
    auto cellAt = [&](int column) {
        return Grid(1)->viewport()->mapToGlobal(Grid(1)->visualRect(Cell(1, 2, column)).center());
    };
    TDump before = Dump();
    // A drop on the D column writes nothing. A drop on Source writes the file name, in upper case,
    // into day 2 session 3.
    ASSERT_TRUE(XDrag(item, cellAt(COL_D)));
    EXPECT_EQ(ChangesSince(before), QStringList());
    ASSERT_TRUE(XDrag(item, cellAt(COL_SOURCE)));
    EXPECT_EQ(ChangesSince(before), QStringList{"D2S3.Sourcepath=GR3~MOZART.WAV"});

    // Three rows of day 1 and one of day 3 selected, then the MU button.
    lists->List(TSourceCategory::MU)->setCurrentRow(0);
    // A plain click selects row 1 of day 1, and Ctrl-clicks add rows 2 and 3. The clicks may open
    // editors, which are closed so only the selection remains.
    QTest::mouseClick(Grid(0)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Grid(0)->visualRect(Cell(0, 0, COL_SOURCE)).center());
    EscapeEditors();
    for (int r : {1, 2})
        QTest::mouseClick(Grid(0)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          Grid(0)->visualRect(Cell(0, r, COL_SOURCE)).center());
    EscapeEditors();
    // Day 3's row 4 is added through the selection model, not by a click.
    Grid(2)->selectionModel()->select(Cell(2, 3, COL_NR),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(Grid(0)->selectionModel()->selectedRows().size(), 3);
    before = Dump();
    // The MU button writes the chosen MU entry into every selected row of both grids.
    QTest::mouseClick(lists->Button(TSourceCategory::MU), Qt::LeftButton);
    QStringList expected{"S1.Sourcepath=MU12~1.WAV", "S2.Sourcepath=MU12~1.WAV",
                         "S3.Sourcepath=MU12~1.WAV", "D3S4.Sourcepath=MU12~1.WAV"};
    expected.sort();
    EXPECT_EQ(ChangesSince(before), expected);
}

TEST_F(DayGridTest, AClickElsewhereInTheRowDiscardsTheEditAnotherRowCommitsIt) {
    Open(LEVEL_4);
    // Opens the editor, closes any list it opened and types without pressing Enter.
    auto openAndType = [&](int row, int column, const QString& text) {
        PressCell(Grid(0), Cell(0, row, column));
        ReleaseCell(Grid(0), Cell(0, row, column));
        QWidget* editor = nullptr;
        ASSERT_EVENTUALLY((editor = OpenCellEditor(Grid(0))) != nullptr);
        if (OpenList(editor)) PressKey(Qt::Key_Escape);
        ASSERT_EVENTUALLY(!OpenList(editor));
        TypeIntoEditor(editor, text);
    };
    TDump before = Dump();
    openAndType(1, COL_D, "8");
    // The same cell again: the edit stays as it is.
    QTest::mouseClick(Grid(0)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Grid(0)->visualRect(Cell(0, 1, COL_D)).center());
    QTest::qWait(100);
    EXPECT_NE(OpenCellEditor(Grid(0)), nullptr);
    // Another column of the same row: the typed delay is let go.
    QTest::mouseClick(Grid(0)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Grid(0)->visualRect(Cell(0, 1, COL_BAL)).center());
    QTest::qWait(200);
    // before is the state at the start, so the discarded delay must have left no trace.
    EXPECT_EQ(ChangesSince(before), QStringList());
    EscapeEditors();

    // Another row: the typed delay is written.
    openAndType(1, COL_D, "8");
    QTest::mouseClick(Grid(0)->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Grid(0)->visualRect(Cell(0, 3, COL_SOURCE)).center());
    // The commit lands after the click, so the check waits for it.
    ASSERT_EVENTUALLY_EQ(ChangesSince(before), QStringList{"S2.Delay=8"});
}

// A click in another grid ends the open edit there and lets go of that grid; an editor the
// program opened by itself, in which nothing was chosen, writes nothing when it closes.
TEST_F(DayGridTest, AnEditorLeftOpenInAnotherGridWritesNothingWhenTheTabChanges) {
    // Five days and two MU files. Both the Session rows and the whole database file are compared
    // at the end, so no write of any kind may happen.
    P->Dir.Write(QStringLiteral("Content.txt"), "MU1.WAV\r\nMU2.WAV\r\n");
    Open(LEVEL_4, 5);
    const QString file = P->Dir.File("Data.db");
    const QByteArray bytes = FileBytes(file);
    const TDump before = Dump();
    // The system's own clicks: an open list takes a click outside it as X delivers it.
    auto click = [](QWidget* target, QPoint at) {
        ASSERT_TRUE(XClick(target->mapToGlobal(at), 1));
        QTest::qWait(150);
    };
    // A grid counts as editing when it says so or has an editor widget open.
    auto openEditors = [&] {
        QStringList open;
        for (int k = 0; k < Grids()->GridCount(); ++k)
            if (Grid(k)->Editing() || OpenCellEditor(Grid(k)))
                open << QStringLiteral("grid %1").arg(k + 1);
        return open;
    };
    auto selectedGrids = [&] {
        QStringList selected;
        for (int k = 0; k < Grids()->GridCount(); ++k)
            if (Grid(k)->selectionModel()->hasSelection())
                selected << QStringLiteral("grid %1").arg(k + 1);
        return selected;
    };

    // "P" of day 3, row 2: its editor opens.
    click(Grid(2)->viewport(), CellCentre(Grid(2), Cell(2, 1, COL_P)));
    // Clicking P in day 3's second row opens its editor.
    ASSERT_EVENTUALLY(OpenCellEditor(Grid(2)) != nullptr);
    // Into the MU list. When the focus leaves the editor (here or at the next click, if this
    // one only closed the open list), the edit ends and the program opens the next cell's
    // editor, "Filter", by itself.
    TSourceListBox* mu = Page->SourceLists()->List(TSourceCategory::MU);
    click(mu->viewport(), mu->viewport()->rect().center());
    QTest::qWait(200);
    // "C1:1" of day 4, row 1, then Escape.
    click(Grid(3)->viewport(), CellCentre(Grid(3), Cell(3, 0, COL_C11)));
    QTest::qWait(200);
    // After the click on day 4's C1:1, at most one grid may hold an editor.
    EXPECT_LE(openEditors().size(), 1) << openEditors().join(", ").toStdString();
    PressKey(Qt::Key_Escape);
    QTest::qWait(3 * TCellEditDelegate::kStateDelayMs);
    // Three delegate delays after Escape, at most one grid may keep a selection or an editor.
    EXPECT_LE(selectedGrids().size(), 1) << selectedGrids().join(", ").toStdString();
    EXPECT_LE(openEditors().size(), 1) << openEditors().join(", ").toStdString();
    EXPECT_FALSE(Grid(2)->Editing()) << "day 3 still holds an open editor";

    // The "Edit Programs" tab.
    ClickTab(TProgramConfigPage::TAB_EDIT);
    QTest::qWait(200);
    // After the tab change, neither the Session rows nor the file bytes may differ from the start.
    EXPECT_EQ(ChangesSince(before).join(", ").toStdString(), "");
    EXPECT_TRUE(FileBytes(file) == bytes) << "the database file changed";
}

// A turn of the wheel over an open editor is no choice: it scrolls the grid, the editor keeps
// its value and Enter then writes nothing.
TEST_F(DayGridTest, TheWheelOverAnOpenEditorChoosesNothing) {
    Open(LEVEL_4);
    const TDump before = Dump();
    // For three columns in row 2, the editor is opened, any list closed, and wheel events sent
    // straight to the editor. 120 is one notch in Qt's wheel units, so this is two notches one way
    // and one back. The before dump is shared by all three columns, so a write in any of them
    // fails every later check too.
    for (int column : {COL_D, COL_FILTER, COL_C11}) {
        SCOPED_TRACE(column);
        const QModelIndex cell = Cell(0, 1, column);
        PressCell(Grid(0), cell);
        ReleaseCell(Grid(0), cell);
        QWidget* editor = nullptr;
        ASSERT_EVENTUALLY((editor = OpenCellEditor(Grid(0))) != nullptr);
        if (OpenList(editor)) PressKey(Qt::Key_Escape);
        ASSERT_EVENTUALLY(!OpenList(editor));
        for (int turn : {120, 120, -120}) {
            const QPoint at = editor->rect().center();
            QWheelEvent wheel(at, editor->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(editor, &wheel);
        }
        PressKey(Qt::Key_Return);
        ASSERT_EVENTUALLY(OpenCellEditor(Grid(0)) == nullptr);
        EXPECT_EQ(ChangesSince(before).join(", ").toStdString(), "");
    }
}
