// In-place editing of a client program's sessions on the Programs page, by level, through
// the real editors.
#include <QLineEdit>
#include <QSpinBox>

#include "Eventually.h"
#include "CellEditDelegate.h"
#include "GridData.h"
#include "PageFixture.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"

using namespace velquin;
using namespace velquin::test;

class SessionInfoEdit : public PageTest {
protected:
    int Client = -1, Prog = -1;
    TSessionGridView* View = nullptr;
    TSessionInfoModel* Rows = nullptr;

    void SetUp() override {
        PageTest::SetUp();
        Client = Db.InsertClient("Doe", "Jane", "");
        Prog = ClientProgram(Client, "Prog", 2);
        OpenPage();
        Page->CellEditDelegate()->SetAutoOpen(false);
        ChooseClient(Client);
        View = Find<TSessionGridView>("SessionInfoVTree");
        Rows = Page->SessionInfoModel();
        ShowDay(1);
    }

    void ShowDay(int day) {
        auto* tree = Find<QTreeView>("ClientProgsTree");
        TProgramListModel* m = Page->ClientProgramsModel();
        tree->expand(m->FindProgram(Prog));
        Click(tree, m->index(day - 1, 0, m->FindProgram(Prog)));
        ASSERT_EQ(Page->ShownProgramID(), Prog);
        ASSERT_EQ(Page->ShownDay(), day);
    }

    QWidget* Editor() {
        for (QObject* o : View->viewport()->children())
            if (auto* w = qobject_cast<QWidget*>(o);
                w && w->isVisible() && w->objectName().startsWith("Cell"))
                return w;
        return nullptr;
    }

    /// Types `text` into a drop-down editor's field, as a user does (what is typed is chosen).
    static void Type(TChoiceEditor* combo, const QString& text) {
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
    }

    /// Opens the cell's editor, types `text` and ends with `key`.
    void EditWith(int row, int column, const QString& text, Qt::Key key = Qt::Key_Return) {
        ASSERT_TRUE(View->EditCell(Rows->index(row, column))) << row << "/" << column;
        QWidget* editor = Editor();
        ASSERT_NE(editor, nullptr);
        if (auto* combo = qobject_cast<TChoiceEditor*>(editor)) Type(combo, text);
        QTest::keyClick(editor, key);
        // Enter and Escape end the edit a moment later.
        ASSERT_EVENTUALLY(!View->Editing());
    }

    TSessionRow Stored(int day, int session) {
        for (const auto& r : Db.Sessions4Prog(Prog, day))
            if (r.SessionNr == session) return r;
        ADD_FAILURE() << "no session " << day << "." << session;
        return {};
    }

    QList<int> EditableColumns(int row) {
        QList<int> cols;
        for (int c = 0; c < SESSION_INFO_COLUMN_COUNT; ++c)
            if (Rows->flags(Rows->index(row, c)) & Qt::ItemIsEditable) cols << c;
        return cols;
    }
};

TEST_F(SessionInfoEdit, EditableColumnsByLevelAndPreset) {
    // Session 2 speaks a fixed language: its delay and presession stay as they are.
    Db.SetLanguageDefaults(Db.GetSessionID(Prog, 1, 2),
                           QString::fromLatin1(LanguageNames[LANG_FIRST_LANGUAGE]), LEVEL_4);
    ShowDay(1);
    SetLevel(LEVEL_1);
    EXPECT_TRUE(EditableColumns(0).isEmpty());
    SetLevel(LEVEL_0);
    EXPECT_TRUE(EditableColumns(0).isEmpty());
    for (TAccessLevel level : {LEVEL_2, LEVEL_3, LEVEL_4, LEVEL_ADMIN}) {
        SetLevel(level);
        EXPECT_EQ(EditableColumns(0), (QList<int>{2, 4, 5, 6, 7, 8, 9, 10, 11}))
            << LevelName(level).toStdString();
        EXPECT_EQ(EditableColumns(1), (QList<int>{2, 4, 5, 6, 9, 10, 11}));
    }
}

TEST_F(SessionInfoEdit, AcceptedEditsAreStoredAtOnceAndOthersAreNot) {
    SetLevel(LEVEL_2);
    EditWith(1, COL_D, "8");
    EXPECT_EQ(Stored(1, 2).Delay, 8);
    EXPECT_EQ(Stored(1, 1).Delay, 10);
    // The day was read again: the row shows what is stored.
    EXPECT_EQ(Rows->index(1, COL_D).data().toString(), "8");

    // Not an entry of the list, or Escape: nothing is written.
    EditWith(1, COL_D, "123");
    EditWith(2, COL_D, "8", Qt::Key_Escape);
    EXPECT_EQ(Stored(1, 2).Delay, 8);
    EXPECT_EQ(Stored(1, 3).Delay, 10);

    // The first session's balance is the whole day's; another session's only its own.
    EditWith(0, COL_BAL, "4");
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(Stored(1, s).Balance, 4) << s;
    EditWith(2, COL_BAL, "7");
    EXPECT_EQ(Stored(1, 3).Balance, 7);
    EXPECT_EQ(Stored(1, 4).Balance, 4);
    // Day 2 is untouched.
    EXPECT_EQ(Stored(2, 1).Balance, 10);

    // A/B stores the position in the level's list; the preset re-applies its defaults.
    EditWith(0, COL_AB, "75%");
    EXPECT_EQ(Stored(1, 1).BoneAir, 1);
    EXPECT_EQ(Rows->index(0, COL_AB).data().toString(), "75%");
    Db.SetSessionDelay(Db.GetSessionID(Prog, 1, 4), 8);
    ShowDay(1);
    EXPECT_TRUE(Rows->index(3, COL_PRESET).data().toString().endsWith(" *"));
    EditWith(3, COL_PRESET, "pedagogic");  // letter case does not matter
    EXPECT_EQ(Stored(1, 4).Delay, 10);
    EXPECT_EQ(Rows->index(3, COL_PRESET).data().toString(), "Pedagogic");
}

TEST_F(SessionInfoEdit, TabCommitsAndOpensTheNextEditableCell) {
    SetLevel(LEVEL_2);
    ASSERT_TRUE(View->EditCell(Rows->index(0, COL_D)));
    auto* combo = qobject_cast<TChoiceEditor*>(Editor());
    ASSERT_NE(combo, nullptr);
    Type(combo, "8");
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_EQ(Stored(1, 1).Delay, 8);
    EXPECT_EQ(View->currentIndex(), Rows->index(0, COL_P));
    ASSERT_NE(Editor(), nullptr);
    // From the last column the edit wraps to "A/B" of the next row.
    ASSERT_TRUE(View->EditCell(Rows->index(0, COL_BONE)));
    QTest::keyClick(Editor(), Qt::Key_Tab);
    EXPECT_EQ(View->currentIndex(), Rows->index(1, COL_AB));
    EXPECT_EQ(View->NextEditableCell(Rows->index(3, COL_BONE)), QModelIndex());
}

TEST_F(SessionInfoEdit, ClickingACellOpensItsEditorAfterTheClick) {
    SetLevel(LEVEL_2);
    const QRect cell = View->visualRect(Rows->index(2, COL_BONE));
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_EVENTUALLY(Editor() != nullptr);
    EXPECT_EQ(View->currentIndex(), Rows->index(2, COL_BONE));
    // Never on "#" or "Source".
    View->CancelEdit();
    QTest::mouseClick(View->viewport(), Qt::LeftButton, Qt::NoModifier,
                      View->visualRect(Rows->index(2, COL_SOURCE)).center());
    QTest::qWait(20);
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(SessionInfoEdit, MicrophoneRuleOnAMicOnlySession) {
    SetLevel(LEVEL_2);
    // Session 2 has no source; its presession (100) is above 10.
    auto* tree = Find<QTreeView>("ClientProgsTree");
    TProgramListModel* m = Page->ClientProgramsModel();
    const QModelIndex day1 = m->index(0, 0, m->FindProgram(Prog));
    tree->expand(day1);
    const QModelIndex slot2 = m->FindSessionNode(Prog, 1, 2);
    ASSERT_TRUE(slot2.isValid());
    EXPECT_EQ(slot2.data().toString(), "Empty");

    EditWith(1, COL_MIC, "15");
    TSessionRow s = Stored(1, 2);
    EXPECT_TRUE(s.MicFlag);
    EXPECT_EQ(s.MicTime_ID, 3);
    EXPECT_EQ(s.TrackDur, 15);
    EXPECT_EQ(s.Presession, 10);
    EXPECT_EQ(s.Delay, 10);
    EXPECT_EQ(Rows->index(1, COL_MIC).data().toString(), "15");
    // The matching session node now reads microphone only.
    EXPECT_EQ(slot2.data().toString(), "Mic only");
    EXPECT_EQ(slot2.data(TProgramListModel::SessionTypeRole).toInt(), ST_MIC_ONLY);

    // A microphone-only session keeps its microphone time whatever is typed in "min".
    EditWith(1, COL_MIN, "10");
    EXPECT_EQ(Stored(1, 2).TrackDur, 15);
    // With a source the typed duration is stored.
    EditWith(0, COL_MIN, "10");
    EXPECT_EQ(Stored(1, 1).TrackDur, 10);
}
