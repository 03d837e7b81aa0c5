// The client dialog with its template lists, the add-client storage, the associate-program
// dialog's name rule and the rename dialog's day count.
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>

#include "ClientFrm.h"
#include "CopyProgFrm.h"
#include "Data_def.h"
#include "GuiTestSupport.h"
#include "NewProgFrm.h"
#include "Sqlite.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// Fixture in which SetUp starts the program and makes three templates. Alpha (two days) and Beta
// (one day) appear in the SR tree. Echo, created with true and 1 as its last two arguments,
// appears in the ER tree.
class DialogTest : public ShellTest {
protected:
    TMainFrm* Frm = nullptr;
    // These IDs stay -1 until SetUp assigns them.
    int SRFirst = -1, SRSecond = -1, ER = -1;

    void SetUp() override {
        Frm = Start();
        ASSERT_NE(Frm, nullptr);
        TDBDataModule& db = Db();
        const QDateTime now = QDateTime::currentDateTime();
        SRFirst = db.CreateNewTherapy("Alpha", 2, "", true, 0, "", -1, false, false, now, false, 0);
        SRSecond = db.CreateNewTherapy("Beta", 1, "", true, 0, "", -1, false, false, now, false, 0);
        ER = db.CreateNewTherapy("Echo", 1, "", true, 0, "", -1, false, false, now, true, 1);
        // Each day gets four session slots, as the later slot counts show.
        for (int id : {SRFirst, SRSecond, ER})
            db.InsertTherapyDays(id, 0, db.GetTherapy(id)->DayCount, true);
        // Session 1 of day 1 gets a source file, and session 2 of day 1 is set to use the
        // microphone.
        db.SetSessionSource(db.GetSessionID(SRFirst, 1, 1), "MUS01~Forest.wav");
        db.SetMicParamsForSession(SRFirst, 1, 2, 0, true, false);
        // Day 2 of the first SR program keeps only three slots.
        auto q = db.Db().Prepare(
            "DELETE FROM TherapyDays WHERE Therapy_ID=?1 AND Day_Nr=2 AND Session_Nr=4");
        q.Bind(1, SRFirst).Run();
        // The SR order lists the first program only: the unlisted second comes before it.
        Manager->Context().DataDef->SROrder.Assign({QString::number(SRFirst)});
    }

    // The dialog already exists as a child of the main window before it is shown.
    TClientForm* Form() { return Frm->findChild<TClientForm*>("ClientForm"); }

    // Returns the column 0 display text of each child of parent. The default parent means the
    // top-level rows.
    static QStringList Texts(QAbstractItemModel* m, const QModelIndex& parent = {}) {
        QStringList out;
        for (int r = 0; r < m->rowCount(parent); ++r)
            out << m->index(r, 0, parent).data().toString();
        return out;
    }
};

}  // namespace

TEST_F(DialogTest, ClientFormListsTemplatesWithTheirSlots) {
    TClientForm* form = Form();
    ASSERT_NE(form, nullptr);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Velquin Program Manager - Add new client");
    QTreeView* sr = form->ProgramsVTree();
    QTreeView* er = form->ERProgramsVTree();
    // Beta is not in the SR order, so it comes before Alpha.
    EXPECT_EQ(Texts(sr->model()), QStringList({"Beta", "Alpha"}));
    EXPECT_EQ(Texts(er->model()), QStringList({"Echo"}));

    // Expanding a program expands its days, whose slots are read then.
    const QModelIndex alpha = sr->model()->index(1, 0);
    // Expanding the program also expands its days, as the isExpanded check confirms.
    sr->expand(alpha);
    const QModelIndex day1 = sr->model()->index(0, 0, alpha);
    const QModelIndex day2 = sr->model()->index(1, 0, alpha);
    EXPECT_EQ(Texts(sr->model(), alpha), QStringList({"Day 1", "Day 2"}));
    EXPECT_TRUE(sr->isExpanded(day1));
    // Slot texts come from the session: its source path, "Mic only" for the microphone slot, and
    // "Empty" for the two untouched slots.
    EXPECT_EQ(Texts(sr->model(), day1),
              QStringList({"MUS01~Forest.wav", "Mic only", "Empty", "Empty"}));
    EXPECT_EQ(sr->model()->rowCount(day2), 3);  // as many slots as the day has rows
    // SessionTypeRole is 1 for a source, 0 for microphone only and -1 for empty.
    EXPECT_EQ(sr->model()->index(0, 0, day1).data(TDialogProgramList::SessionTypeRole), 1);
    EXPECT_EQ(sr->model()->index(1, 0, day1).data(TDialogProgramList::SessionTypeRole), 0);
    EXPECT_EQ(sr->model()->index(2, 0, day1).data(TDialogProgramList::SessionTypeRole), -1);
    // Slots cannot be selected; only programs and days can.
    EXPECT_FALSE(sr->model()->flags(sr->model()->index(0, 0, day1)) & Qt::ItemIsSelectable);

    const QModelIndex echo = er->model()->index(0, 0);
    er->expand(echo);
    EXPECT_EQ(er->model()->rowCount(er->model()->index(0, 0, echo)), 4);

    // One choice at a time; a day stands for its program.
    EXPECT_EQ(form->SelectedProgramID(), -1);
    sr->selectionModel()->select(day2, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(form->SelectedProgramID(), SRFirst);
    // A choice in the ER tree clears the SR tree's selection.
    er->selectionModel()->select(echo, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(form->SelectedProgramID(), ER);
    EXPECT_FALSE(sr->selectionModel()->hasSelection());
    form->hide();
}

TEST_F(DialogTest, ClientFormStartsEmptyAtEveryShowingAndKeepsItsDate) {
    TClientForm* form = Form();
    form->show();
    // The start date defaults to today.
    EXPECT_EQ(form->StartDate(), QDate::currentDate());
    QTest::keyClicks(form->PatientNameEdit(), "Doe-Smith-Johnson-Extra");
    // The name is cut after its first 15 characters, so "Doe-Smith-Johnson-Extra" keeps
    // "Doe-Smith-Johns".
    EXPECT_EQ(form->ClientName(), "Doe-Smith-Johns");  // at most 15 characters
    QTest::keyClicks(form->PatientFirstNameEdit(), "Jane");
    form->StartDateTimePicker()->setDate(QDate(2027, 3, 4));
    form->hide();
    // Showing the form again clears both names and resets the disabled spin box to 1, but keeps
    // the chosen date.
    form->show();
    EXPECT_TRUE(form->ClientName().isEmpty());
    EXPECT_TRUE(form->ClientFirstName().isEmpty());
    EXPECT_EQ(form->IdProgSpinEdit()->value(), 1);
    EXPECT_FALSE(form->IdProgSpinEdit()->isEnabled());
    EXPECT_EQ(form->StartDate(), QDate(2027, 3, 4));
    form->hide();
}

TEST_F(DialogTest, AddingAClientWithAFirstProgramThroughTheClientDialog) {
    // The handler is registered before the click that runs exec. It fills in the client, picks row
    // 1 (Alpha, since Beta comes first) and presses OK.
    WhenModal<TClientForm>([](TClientForm* f) {
        EXPECT_TRUE(f->ClientName().isEmpty());
        QTest::keyClicks(f->PatientNameEdit(), "Doe");
        QTest::keyClicks(f->PatientFirstNameEdit(), "Jane");
        f->StartDateTimePicker()->setDate(QDate(2026, 5, 1));
        QTreeView* sr = f->ProgramsVTree();
        sr->selectionModel()->select(sr->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(f->OKButton(), Qt::LeftButton);
    });
    auto* add = Frm->findChild<QAbstractButton*>("AddClientBtn");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);

    const auto clients = Db().PatientNames();
    ASSERT_EQ(clients.size(), 1u);
    // The full name is the surname followed by the first name.
    EXPECT_EQ(clients[0].FullName, "Doe Jane");
    const auto programs = Db().ClientPrograms(clients[0].ID);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].Name, "Alpha");
    // The surname becomes the program's alias.
    EXPECT_EQ(programs[0].AliasTherapyName, "Doe");
    EXPECT_EQ(programs[0].SourceID, SRFirst);
    EXPECT_FALSE(programs[0].Template);
    EXPECT_EQ(programs[0].CreateDate.date(), QDate(2026, 5, 1));
    // Every day and session of the template was copied, with its values.
    const auto sessions = Db().ProgramSessions(programs[0].ID);
    // The copy has as many session rows as the template: 4 plus 3 for Alpha.
    ASSERT_EQ(sessions.size(), Db().ProgramSessions(SRFirst).size());
    // These indexes assume sessions are ordered by day and then by session number.
    EXPECT_EQ(sessions[0].Sourcepath, "MUS01~Forest.wav");
    EXPECT_TRUE(sessions[1].MicFlag);
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Texts().join('|').toStdString();
}

TEST_F(DialogTest, NewProgFormRefusesAnEmptyName) {
    TNewProgForm* form = Frm->findChild<TNewProgForm*>("NewProgForm");
    ASSERT_NE(form, nullptr);
    // The values set before exec must still be there after it.
    form->SetProgramName("Alpha");
    form->SetIdProgram(3);
    form->SetStartDate(QDate(2026, 1, 2));
    bool stayedOpen = false;
    // The handler first presses OK with an empty name, which shows one box and keeps the dialog
    // open. It then types a name and presses OK again, which accepts the dialog.
    WhenModal<TNewProgForm>([&](TNewProgForm* f) {
        EXPECT_EQ(f->windowTitle(), "Associate program with client");
        f->ProgNameEdit()->clear();
        QTest::mouseClick(f->OKButton(), Qt::LeftButton);
        stayedOpen = f->isVisible();
        QTest::keyClicks(f->ProgNameEdit(), "Summer block for Jane Doe");
        QTest::mouseClick(f->OKButton(), Qt::LeftButton);
    });
    EXPECT_EQ(form->exec(), QDialog::Accepted);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Boxes.Texts(), QStringList({"Empty program name not allowed!"}));
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Information);
    // The name keeps its first 20 characters: "Summer block for Jane Doe" becomes "Summer block
    // for Jan".
    EXPECT_EQ(form->ProgramName(), "Summer block for Jan");  // at most 20 characters
    EXPECT_EQ(form->IdProgram(), 3);
    EXPECT_EQ(form->StartDate(), QDate(2026, 1, 2));
}

TEST_F(DialogTest, CopyProgFormKeepsTheDayCountWithinOneToTwenty) {
    TCopyProgForm* form = Frm->findChild<TCopyProgForm*>("CopyProgForm");
    ASSERT_NE(form, nullptr);
    // The day count is clamped to 1..20: 25 becomes 20, 0 and -3 become 1, and 14 stays 14.
    for (const auto& [set, expected] : {std::pair{25, 20}, {0, 1}, {-3, 1}, {14, 14}}) {
        form->SetDayCount(set);
        EXPECT_EQ(form->DayCount(), expected) << set;
    }
    // The day count is hidden before the form is shown, so both the spin box and its label must be
    // invisible once the form appears.
    form->SetDayCountVisible(false);
    form->show();
    EXPECT_FALSE(form->DayCountSpinEdit()->isVisible());
    EXPECT_FALSE(form->findChild<QWidget*>("DayCountLabel")->isVisible());
    form->SetDayCountVisible(true);
    EXPECT_TRUE(form->DayCountSpinEdit()->isVisible());
    // The 27-character name is cut to 20.
    form->SetProgramName("A name that is far too long");
    EXPECT_EQ(form->ProgramName().size(), 20);
    QTest::mouseClick(form->CancelBtn(), Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);
}
