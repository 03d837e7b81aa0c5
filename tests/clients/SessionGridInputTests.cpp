// The session grid of the Programs page under a user's hands, on a real X server with a window
// manager: a press opens the column's editor and writes nothing; Escape writes nothing; a
// changed value committed by Enter writes exactly what the column's rule names.
#include <QElapsedTimer>

#include "CellEditDelegate.h"
#include "Eventually.h"
#include "GridData.h"
#include "GridInput.h"
#include "PageFixture.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"

using namespace velquin;
using namespace velquin::test;

namespace {

/// One editable column: the row edited, the entry chosen and what it must store ("S3" is the
/// day's third session). An empty `Choice` types a text that is no entry.
struct TCellCase {
    int Column;
    int Row;
    QString Choice;
    QStringList Changes;
};

struct TLevelCase {
    TAccessLevel Level;
    const char* Name;
    /// The columns a user may edit at this level, in every row but a fixed preset's.
    QList<int> Editable;
    std::vector<TCellCase> Edits;
};

void PrintTo(const TLevelCase& c, std::ostream* os) {
    *os << c.Name;
}

// The day: session 1 plays "S1.WAV"; sessions 2 to 4 have no source; session 3 has the
// microphone on (10 minutes) and a presession of 100 — the state in which a click used to
// rewrite the day.
const QList<int> kAllEditable = {COL_MIN, COL_AB,     COL_PRESET, COL_MIC, COL_D,
                                 COL_P,   COL_FILTER, COL_BAL,    COL_BONE};

std::vector<TLevelCase> LevelCases() {
    const TCellCase min{COL_MIN, 0, "15", {"S1.TrackDur=15"}};
    const TCellCase ab{COL_AB, 0, "75%", {"S1.BoneAir=1"}};
    const TCellCase bal{
        COL_BAL, 0, "4", {"S1.Balance=4", "S2.Balance=4", "S3.Balance=4", "S4.Balance=4"}};
    const TCellCase balOwn{COL_BAL, 3, "7", {"S4.Balance=7"}};
    const TCellCase bone{COL_BONE, 1, "12", {"S2.BoneBoost=12"}};
    const TCellCase delay{COL_D, 2, "8", {"S3.Delay=8"}};
    const TCellCase mic{COL_MIC,
                        1,
                        "15",
                        {"S2.MicFlag=1", "S2.MicTime_ID=3", "S2.Presession=10", "S2.TrackDur=15"}};
    // A chanting preset switches the microphone on, with the repeat, for its level's time.
    auto preset = [](int micTime) {
        return TCellCase{COL_PRESET,
                         3,
                         "Chant 1",
                         {"S4.C2_1=-3", "S4.C2_2=3", "S4.Language=Chant 1", "S4.MicFlag=1",
                          QStringLiteral("S4.MicTime_ID=%1").arg(micTime), "S4.Presession=10",
                          "S4.RepeatFlag=1"}};
    };
    const TCellCase filter{COL_FILTER,
                           2,
                           "HP 1000/24dB",
                           {"S3.FilterMode=1", "S3.Filtering=1", "S3.HPFilter=1000",
                            "S3.Start_f=1000", "S3.Stop_f=-1"}};
    const TCellCase presession{COL_P, 2, "10", {"S3.Presession=10"}};
    // At the administrator's level the preset, filter, air/bone, delay and presession lists
    // are empty: what is typed there is no entry and nothing is stored.
    const TCellCase noEntry{COL_D, 2, "", {}};
    return {
        {LEVEL_0, "Level0", {}, {}},
        {LEVEL_1, "Level1", {}, {}},
        {LEVEL_2,
         "Level2",
         kAllEditable,
         {min, ab, preset(1), mic, delay, presession, filter, bal, balOwn, bone}},
        {LEVEL_3,
         "Level3",
         kAllEditable,
         {min, ab, preset(2), mic, delay, presession, filter, bal, balOwn, bone}},
        {LEVEL_4,
         "Level4",
         kAllEditable,
         {min, ab, preset(2), mic, delay, presession, filter, bal, balOwn, bone}},
        {LEVEL_ADMIN, "Administrator", kAllEditable, {min, bal, bone, noEntry}},
    };
}

}  // namespace

/// One edit at one level, a test of its own so that each starts from the same day.
struct TEditCase {
    TLevelCase Level;
    TCellCase Edit;
};

void PrintTo(const TEditCase& c, std::ostream* os) {
    *os << c.Level.Name << " column " << c.Edit.Column << " row " << c.Edit.Row << " \""
        << c.Edit.Choice.toStdString() << "\"";
}

std::vector<TEditCase> EditCases() {
    std::vector<TEditCase> out;
    for (const TLevelCase& level : LevelCases())
        for (const TCellCase& edit : level.Edits) out.push_back({level, edit});
    return out;
}

std::string EditCaseName(const ::testing::TestParamInfo<TEditCase>& info) {
    static const char* const kNames[] = {"Mark", "Nr", "Min", "Source", "AB",  "Preset",
                                         "Mic",  "D",  "P",   "Filter", "Bal", "Bone"};
    return std::string(info.param.Level.Name) + "_" + kNames[info.param.Edit.Column] + "_row" +
           std::to_string(info.param.Edit.Row) + (info.param.Edit.Choice.isEmpty() ? "_typed" : "");
}

class SessionGridFixture : public PageTest {
protected:
    virtual TAccessLevel Level() const = 0;

    int Client = -1, Prog = -1;
    TSessionGridView* View = nullptr;
    TSessionInfoModel* Rows = nullptr;
    QString DbFile;

    void SetUp() override {
        PageTest::SetUp();
        Client = Db.InsertClient("Doe", "Jane", "");
        Prog = ClientProgram(Client, "Prog", 2);
        const int s3 = Db.GetSessionID(Prog, 1, 3);
        const TMicValueInfo& ten = MicValueTable[1];
        Db.SetMicParamsForSession(Prog, 1, 3, ten.MicTime_ID, ten.MicFlag, ten.RepeatFlag);
        Db.SetSessionPresession(s3, 100);
        DbFile = Dir.File("Data.db");
        SetLevel(LEVEL_4);
        OpenPage();  // shown and active before the first event
        ChooseClient(Client);
        View = Find<TSessionGridView>("SessionInfoVTree");
        Rows = Page->SessionInfoModel();
        auto* tree = Find<QTreeView>("ClientProgsTree");
        TProgramListModel* m = Page->ClientProgramsModel();
        tree->expand(m->FindProgram(Prog));
        Click(tree, m->index(0, 0, m->FindProgram(Prog)));
        ASSERT_EQ(Page->ShownDay(), 1);
        SetLevel(Level());
    }

    QString Label(qint64 id) {
        for (int d = 1; d <= 2; ++d)
            for (int s = 1; s <= 4; ++s)
                if (Db.GetSessionID(Prog, d, s) == id)
                    return d == 1 ? QStringLiteral("S%1").arg(s)
                                  : QStringLiteral("D%1S%2").arg(d).arg(s);
        return QStringLiteral("#%1").arg(id);
    }

    QStringList ChangesSince(const QMap<qint64, QMap<QString, QString>>& before) {
        return TableChanges(before, DumpTable(Db.Db(), QStringLiteral("Session")),
                            [this](qint64 id) { return Label(id); });
    }

    /// Escape until the editor is gone (the first one closes an open list).
    void EscapeAll() {
        for (int i = 0; i < 3 && OpenCellEditor(View); ++i) {
            QWidget* editor = OpenCellEditor(View);
            const bool listOpen = OpenList(editor) != nullptr;
            PressKey(Qt::Key_Escape);
            // The first Escape closes an open list, the next one the editor, 100 ms later; the
            // loop tries again where it has not.
            (void)QTest::qWaitFor(
                [&] { return listOpen ? !OpenList(editor) : OpenCellEditor(View) == nullptr; },
                1000);
        }
    }
};

class SessionGridPress : public SessionGridFixture,
                         public ::testing::WithParamInterface<TLevelCase> {
protected:
    TAccessLevel Level() const override { return GetParam().Level; }
};

class SessionGridEdit : public SessionGridFixture, public ::testing::WithParamInterface<TEditCase> {
protected:
    TAccessLevel Level() const override { return GetParam().Level.Level; }
};

TEST_P(SessionGridPress, APressOpensTheEditorAndEscapeWritesNothing) {
    const TLevelCase& level = GetParam();
    for (int column = 1; column < SESSION_INFO_COLUMN_COUNT; ++column) {
        for (int row : {0, 2}) {
            SCOPED_TRACE(QStringLiteral("column %1 row %2").arg(column).arg(row).toStdString());
            const QByteArray before = FileBytes(DbFile);
            const QModelIndex cell = Rows->index(row, column);
            // A long press: nothing may be written while the button is held.
            PressCell(View, cell);
            QTest::qWait(300);
            EXPECT_TRUE(FileBytes(DbFile) == before) << "written while the button was held";
            ReleaseCell(View, cell);
            QTest::qWait(100);
            EXPECT_TRUE(FileBytes(DbFile) == before) << "written by the click";
            const bool editable = level.Editable.contains(column);
            QWidget* editor = OpenCellEditor(View);
            if (editable) {
                ASSERT_NE(editor, nullptr) << "no editor opened";
                EXPECT_EQ(View->currentIndex(), cell);
                EXPECT_TRUE(editor->isVisible());
                EXPECT_TRUE(editor->hasFocus() || OpenList(editor)) << "the editor has no focus";
            } else {
                EXPECT_EQ(editor, nullptr) << "an editor opened on a read-only cell";
            }
            EscapeAll();
            EXPECT_EQ(OpenCellEditor(View), nullptr);
            EXPECT_TRUE(FileBytes(DbFile) == before) << "written by Escape";
        }
    }
}

TEST_P(SessionGridEdit, EnterWritesExactlyWhatTheColumnNames) {
    const TCellCase& c = GetParam().Edit;
    const auto before = DumpTable(Db.Db(), QStringLiteral("Session"));
    const QModelIndex cell = Rows->index(c.Row, c.Column);
    PressCell(View, cell);
    ReleaseCell(View, cell);
    QWidget* editor = nullptr;
    ASSERT_EVENTUALLY((editor = OpenCellEditor(View)) != nullptr);
    if (c.Choice.isEmpty()) {
        if (OpenList(editor)) PressKey(Qt::Key_Escape);
        TypeIntoEditor(editor, QStringLiteral("123"));
    } else if (QAbstractItemView* list = OpenList(editor)) {
        PickInOpenList(list, c.Choice);
        ASSERT_EVENTUALLY(!OpenList(editor));
    } else {
        TypeIntoEditor(editor, c.Choice);
    }
    EXPECT_EQ(ChangesSince(before), QStringList()) << "written before Enter";
    PressKey(Qt::Key_Return);
    ASSERT_EVENTUALLY(OpenCellEditor(View) == nullptr);
    QStringList expected = c.Changes;
    expected.sort();
    EXPECT_EQ(ChangesSince(before), expected);
}

INSTANTIATE_TEST_SUITE_P(ByLevel, SessionGridPress, ::testing::ValuesIn(LevelCases()),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(ByLevel, SessionGridEdit, ::testing::ValuesIn(EditCases()), EditCaseName);
