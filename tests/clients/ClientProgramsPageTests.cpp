// The Programs page driven by object name: giving templates to a client, moving and inserting
// days, deleting, template clicks, and the session time choices by level.
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include "PageFixture.h"

using namespace velquin;
using namespace velquin::test;

// Adds nothing to PageTest. Each test uses its database, its queued dialog answers and message box
// answers, and its helpers that find widgets by object name, click, drop, set the level and choose
// a client.
class ClientProgramsPage : public PageTest {};

TEST_F(ClientProgramsPage, CopyButtonGivesTheSelectedTemplateToTheClient) {
    const int tpl = Template("Listening", 3);
    const int client = Db.InsertClient("Doe", "Jane", "");
    OpenPage();
    auto* srList = Find<QTreeView>("SRList");
    auto* copy = Find<QToolButton>("CopyBtn");
    const QModelIndex node = Page->TemplateListModel(0)->FindProgram(tpl);
    // Selecting the template's program node is what the copy button acts on; the click below comes
    // before any client is chosen.
    Click(srList, node);

    // Without a client nothing is created.
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(Boxes.Texts(), QStringList{"You have to select a client first!"});
    EXPECT_TRUE(Db.ClientPrograms(client).empty());

    ChooseClient(client);
    // Queued before the click that opens the new program dialog, which takes this answer as the
    // program's name and creation date.
    Dialogs.Programs.push_back(TNewProgramAnswer{"Jane's listening", QDate(2026, 3, 4)});
    // A day node clicked in the list disables the button; its program enables it again.
    srList->expand(node);
    // Row 1 under the program node is the template's day 2.
    Click(srList, Page->TemplateListModel(0)->index(1, 0, node));
    EXPECT_FALSE(copy->isEnabled());
    Click(srList, node);
    ASSERT_TRUE(copy->isEnabled());
    QTest::mouseClick(copy, Qt::LeftButton);
    // The dialog was opened exactly once, and the preset it got is compared as one whole string.
    EXPECT_EQ(Dialogs.ProgramPresets, QStringList{"Listening|1"});
    const auto progs = Db.ClientPrograms(client);
    ASSERT_EQ(progs.size(), 1u);
    EXPECT_EQ(progs[0].Name, "Jane's listening");
    // Through the copy button the alias is the client's last and first name; the new client dialog
    // path below stores the last name alone.
    EXPECT_EQ(progs[0].AliasTherapyName, "Doe Jane");
    EXPECT_EQ(progs[0].CreateDate.date(), QDate(2026, 3, 4));
    EXPECT_EQ(DaySources(progs[0].ID), (QStringList{"S1.WAV", "S2.WAV", "S3.WAV"}));
    // Three days of four sessions each: 3 × 4 = 12 session rows.
    EXPECT_EQ(Db.ProgramSessions(progs[0].ID).size(), 12u);
    EXPECT_EQ(Page->ClientProgramsModel()->index(0, 0).data().toString(), "01 - Jane's listening");

    // Cancelling the dialog creates nothing.
    QTest::mouseClick(copy, Qt::LeftButton);
    // The one queued answer was used by the earlier click, so this click finds none and the count
    // stays at 1.
    EXPECT_EQ(Db.ClientPrograms(client).size(), 1u);
}

TEST_F(ClientProgramsPage, DroppingTemplatesOnTheClientTree) {
    const int tpl = Template("Er one", 2, true, 1);
    const int client = Db.InsertClient("Roe", "Rick", "");
    OpenPage();
    // The ER list; the variable name is the only hint of which template list index 2 is.
    TProgramListModel* er = Page->TemplateListModel(2);
    TProgramListModel* progs = Page->ClientProgramsModel();
    const QModelIndex program = er->FindProgram(tpl);
    // No client chosen: refused.
    EXPECT_FALSE(Drop(er, {program}, progs, -1, {}));
    ChooseClient(client);
    // Template days are refused; a template program is given to the client.
    EXPECT_FALSE(Drop(er, {er->index(0, 0, program)}, progs, -1, {}));
    Dialogs.Programs.push_back(TNewProgramAnswer{"Rick ER", QDate::currentDate()});
    EXPECT_TRUE(Drop(er, {program}, progs, -1, {}));
    ASSERT_EQ(progs->rowCount(), 1);
    // The dropped program's days are copied in the template's order, one source per day.
    EXPECT_EQ(DaySources(progs->Info(progs->index(0, 0))->ProgInfo.ProgID),
              (QStringList{"S1.WAV", "S2.WAV"}));
}

TEST_F(ClientProgramsPage, MovingAndInsertingDaysBetweenClientPrograms) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int a = ClientProgram(client, "A", 3);
    const int b = ClientProgram(client, "B", 5);
    Db.SetSessionSource(Db.GetSessionID(a, 1, 1), "A1.WAV");
    Db.SetSessionSource(Db.GetSessionID(a, 2, 1), "A2.WAV");
    Db.SetSessionSource(Db.GetSessionID(a, 3, 1), "A3.WAV");
    OpenPage();
    ChooseClient(client);
    TProgramListModel* m = Page->ClientProgramsModel();
    auto* tree = Find<QTreeView>("ClientProgsTree");
    auto node = [&](int prog) { return m->FindProgram(prog); };

    // Below Level 3 days do not move.
    SetLevel(LEVEL_2);
    // The same drop that succeeds at Level 3 below is refused here and changes nothing.
    EXPECT_FALSE(Drop(m, {m->index(0, 0, node(a))}, m, -1, node(a)));
    SetLevel(LEVEL_3);

    // Day 1 of A dropped on A's program node goes to the last position.
    tree->expand(node(a));
    // Dropped on its own program node, day 1 is moved to the end: A1, A2, A3 becomes A2, A3, A1.
    EXPECT_TRUE(Drop(m, {m->index(0, 0, node(a))}, m, -1, node(a)));
    EXPECT_EQ(DaySources(a), (QStringList{"A2.WAV", "A3.WAV", "A1.WAV"}));
    // Expanded programs stay expanded after the refill.
    EXPECT_TRUE(tree->isExpanded(node(a)));

    // Day 1 of A (now A2) dropped below session 2 of day 3 of B: B's new day 4.
    const QModelIndex bDay3 = m->index(2, 0, node(b));
    // The day's sessions are fetched first, so its four rows exist and drop row 2 among them can
    // be used.
    m->fetchMore(bDay3);
    ASSERT_EQ(m->rowCount(bDay3), 4);
    // Row 2 under B's day 3 places the day after that day. B's S1 to S5 becomes S1, S2, S3, A2,
    // S4, S5, six days in all.
    EXPECT_TRUE(Drop(m, {m->index(0, 0, node(a))}, m, 2, bDay3));
    EXPECT_EQ(DaySources(b),
              (QStringList{"S1.WAV", "S2.WAV", "S3.WAV", "A2.WAV", "S4.WAV", "S5.WAV"}));
    EXPECT_EQ(Db.GetTherapy(b)->DayCount, 6);
    EXPECT_EQ(m->rowCount(node(b)), 6);
    // The source program is unchanged by a copy.
    EXPECT_EQ(DaySources(a), (QStringList{"A2.WAV", "A3.WAV", "A1.WAV"}));

    // A day dropped on a program node of another program becomes its day 1.
    EXPECT_TRUE(Drop(m, {m->index(1, 0, node(a))}, m, -1, node(b)));
    // Index 1 of A is now A3, and on B's program node it goes first, before the six days, making
    // 7.
    EXPECT_EQ(DaySources(b).first(), "A3.WAV");
    EXPECT_EQ(Db.GetTherapy(b)->DayCount, 7);
}

TEST_F(ClientProgramsPage, TwentyFirstDayIsRefused) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int a = ClientProgram(client, "A", 2);
    const int full = ClientProgram(client, "Full", 20);
    OpenPage();
    SetLevel(LEVEL_4);
    ChooseClient(client);
    TProgramListModel* m = Page->ClientProgramsModel();
    // Index 4 under Full is its day 5. The drop itself is accepted; the day limit is then refused
    // by a message box.
    EXPECT_TRUE(
        Drop(m, {m->index(0, 0, m->FindProgram(a))}, m, -1, m->index(4, 0, m->FindProgram(full))));
    EXPECT_EQ(Boxes.Texts(), QStringList{"Only 20 days per program allowed!"});
    EXPECT_EQ(Db.GetTherapy(full)->DayCount, 20);
    // Full keeps 20 days of four sessions: 20 × 4 = 80 rows.
    EXPECT_EQ(Db.ProgramSessions(full).size(), 80u);
}

TEST_F(ClientProgramsPage, DeleteButtonByLevelAndNode) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int a = ClientProgram(client, "A", 3);
    const int b = ClientProgram(client, "B", 1);
    OpenPage();
    ChooseClient(client);
    TProgramListModel* m = Page->ClientProgramsModel();
    auto* tree = Find<QTreeView>("ClientProgsTree");
    auto* del = Find<QToolButton>("DelClientProgBtn");

    SetLevel(LEVEL_2);
    // Row 1 of A is its day 2, the day each of the two attempts below targets.
    Click(tree, m->index(1, 0, m->FindProgram(a)));
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(Boxes.Texts(),
              QStringList{"Day can not be deleted because of access-level or program template!"});
    EXPECT_EQ(Db.GetTherapy(a)->DayCount, 3);

    SetLevel(LEVEL_3);
    Click(tree, m->index(1, 0, m->FindProgram(a)));
    QTest::mouseClick(del, Qt::LeftButton);
    // At Level 3 day 2 is removed and the later day closes up: S1, S2, S3 becomes S1, S3.
    EXPECT_EQ(DaySources(a), (QStringList{"S1.WAV", "S3.WAV"}));
    EXPECT_EQ(Db.GetTherapy(a)->DayCount, 2);

    // A program goes without a question, at any level.
    SetLevel(LEVEL_1);
    // Clicking the program node itself, not a day, selects the whole program B for deletion.
    Click(tree, m->FindProgram(b));
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_FALSE(Db.GetTherapy(b));
    // Only A remains in the tree, with no message box answer used.
    EXPECT_EQ(m->ProgramIDs(), QList<int>{a});
}

TEST_F(ClientProgramsPage, AddAndDeleteClient) {
    const int tpl = Template("First steps", 2);
    OpenPage();
    // The fourth field names the template the new client gets a program from; the second answer
    // below uses -1 for none.
    Dialogs.Clients.push_back(TNewClientAnswer{"Moe", "Max", QDate(2026, 5, 1), tpl});
    QTest::mouseClick(Find<QToolButton>("AddClientBtn"), Qt::LeftButton);
    const int client = Page->CurrentClientID();
    ASSERT_GE(client, 0);
    EXPECT_EQ(Find<QComboBox>("ClientComboBox")->currentText(), "Moe Max");
    const auto progs = Db.ClientPrograms(client);
    ASSERT_EQ(progs.size(), 1u);
    // Created through the new client dialog, the alias holds only the last name.
    EXPECT_EQ(progs[0].AliasTherapyName, "Moe");
    EXPECT_EQ(DaySources(progs[0].ID), (QStringList{"S1.WAV", "S2.WAV"}));
    EXPECT_EQ(Page->ClientProgramsModel()->rowCount(), 1);

    // No names: nothing stored.
    Dialogs.Clients.push_back(TNewClientAnswer{"", "", QDate(), -1});
    QTest::mouseClick(Find<QToolButton>("AddClientBtn"), Qt::LeftButton);
    // Still one client: the answer with empty names stored nothing.
    EXPECT_EQ(Db.PatientNames().size(), 1u);

    // The first delete click is answered No and keeps the client; the second is answered Yes.
    Boxes.Answers = {MB_No, MB_Yes};
    QTest::mouseClick(Find<QToolButton>("DelClientBtn"), Qt::LeftButton);
    EXPECT_EQ(Db.PatientNames().size(), 1u);
    QTest::mouseClick(Find<QToolButton>("DelClientBtn"), Qt::LeftButton);
    EXPECT_TRUE(Db.PatientNames().empty());
    EXPECT_EQ(Page->CurrentClientID(), -1);
    // Deleting the chosen client clears the choice and empties the programs tree.
    EXPECT_EQ(Page->ClientProgramsModel()->rowCount(), 0);
}

TEST_F(ClientProgramsPage, TemplateClicksShowTheirDayReadOnlyAndCtrlClickLetsGo) {
    const int tpl = Template("Listening", 2);
    OpenPage();
    auto* srList = Find<QTreeView>("SRList");
    auto* title = Find<QLabel>("ProgDayTitleLabel");
    TProgramListModel* sr = Page->TemplateListModel(0);
    const QModelIndex program = sr->FindProgram(tpl);
    srList->expand(program);
    // Row 1 under the program is day 2; clicking it fills the grid with that day's sessions.
    Click(srList, sr->index(1, 0, program));
    EXPECT_EQ(title->text(), "Listening - Day 2:");
    EXPECT_TRUE(Page->StandardProgsInfoFlag());
    EXPECT_FALSE(Find<QToolButton>("CopyBtn")->isEnabled());
    TSessionInfoModel* rows = Page->SessionInfoModel();
    ASSERT_EQ(rows->rowCount(), 4);
    // Four sessions of day 2, and its first row's source column reads S2.
    EXPECT_EQ(rows->index(0, COL_SOURCE).data().toString(), "S2");
    for (int c = 0; c < SESSION_INFO_COLUMN_COUNT; ++c)
        EXPECT_FALSE(rows->flags(rows->index(0, c)) & Qt::ItemIsEditable) << c;

    // A click on the program node shows its day 1 and enables the copy button again.
    Click(srList, program);
    EXPECT_EQ(title->text(), "Listening - Day 1:");
    EXPECT_TRUE(Find<QToolButton>("CopyBtn")->isEnabled());
    // Ctrl+click on the selected node clears the selection and the title.
    Click(srList, program, Qt::ControlModifier);
    EXPECT_EQ(title->text(), "");
    EXPECT_FALSE(srList->selectionModel()->hasSelection());
}

TEST_F(ClientProgramsPage, TitlePanelsChooseTheListShown) {
    OpenPage();
    auto* sr = Find<QTreeView>("SRList");
    auto* er = Find<QTreeView>("ERList");
    auto* custom = Find<QTreeView>("CustomList");
    EXPECT_TRUE(sr->isVisible());
    EXPECT_FALSE(er->isVisible());
    EXPECT_FALSE(custom->isVisible());
    // The title panels are labels; a click on one shows its list and hides the others.
    QTest::mouseClick(Find<QLabel>("ERTitlePanel"), Qt::LeftButton);
    EXPECT_TRUE(er->isVisible());
    EXPECT_FALSE(sr->isVisible());
    // Applying the level comes back to SR with the CUSTOM list hidden.
    SetLevel(LEVEL_2);
    EXPECT_TRUE(sr->isVisible());
    EXPECT_FALSE(er->isVisible());
    EXPECT_FALSE(custom->isVisible());
    // The SR panel is marked as chosen through its Selected property.
    EXPECT_TRUE(Find<QLabel>("SRTitlePanel")->property("Selected").toBool());
}

TEST_F(ClientProgramsPage, SessionTimeChoicesFollowTheLevel) {
    OpenPage();
    auto* thirty = Find<QRadioButton>("SessionTime30Radio");
    auto* twenty = Find<QRadioButton>("SessionTime20Radio");
    const struct {
        TAccessLevel level;
        bool pmData;
        bool available;
    } cases[] = {{LEVEL_4, false, true},  {LEVEL_3, false, true}, {LEVEL_2, true, true},
                 {LEVEL_2, false, false}, {LEVEL_1, true, false}, {LEVEL_ADMIN, false, true}};
    for (const auto& c : cases) {
        Ctx.PMDataLoaded = c.pmData;
        // Each case starts from Level 4 with 30 checked, so what follows shows only what applying
        // the case's level does to that choice.
        SetLevel(LEVEL_4);
        thirty->setChecked(true);
        SetLevel(c.level);
        // Text that names the failing case in the test output.
        const QString which = LevelName(c.level) + (c.pmData ? " with list names" : "");
        EXPECT_EQ(thirty->isEnabled(), c.available) << which.toStdString();
        EXPECT_EQ(Find<QToolButton>("SessionTime30Btn")->isEnabled(), c.available);
        // 20 minutes takes over when 30 is gone; otherwise 30 stays selected.
        EXPECT_EQ(thirty->isChecked(), c.available) << which.toStdString();
        EXPECT_EQ(twenty->isChecked(), !c.available) << which.toStdString();
        // For example, Level 2 without list names disables 30, so 20 is checked and the page
        // reports 20 minutes.
        EXPECT_EQ(Page->SessionTimeMinutes(), c.available ? 30 : 20);
    }
    // The picture button selects its time; a disabled one does nothing.
    SetLevel(LEVEL_1);
    // At Level 1 the 10 minute button still works, while the disabled 30 minute button leaves 10
    // in place.
    QTest::mouseClick(Find<QToolButton>("SessionTime10Btn"), Qt::LeftButton);
    EXPECT_EQ(Page->SessionTimeMinutes(), 10);
    QTest::mouseClick(Find<QToolButton>("SessionTime30Btn"), Qt::LeftButton);
    EXPECT_EQ(Page->SessionTimeMinutes(), 10);
}

TEST_F(ClientProgramsPage, DeviceChoiceStoresTheClientsDevice) {
    const int device = Db.InsertDevice("VQ-0001", "1.3a", "", "");
    Db.InsertDevice("VQ-0002", "1.3a", "", "");
    const int client = Db.InsertClient("Doe", "Jane", "");
    OpenPage();
    auto* choice = Find<QComboBox>("DeviceComboBox");
    ASSERT_EQ(choice->count(), 2);
    ChooseClient(client);
    choice->setCurrentIndex(choice->findData(device));
    // A QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test
    // emits it to store the device.
    emit choice->activated(choice->currentIndex());
    EXPECT_EQ(Db.GetPatient(client)->DeviceID, device);
    // Choosing the client again shows its device.
    ChooseClient(-1);
    // Choosing another client and then this one again makes the page read the stored device back.
    ChooseClient(client);
    EXPECT_EQ(choice->currentData().toInt(), device);
}
