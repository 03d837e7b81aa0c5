// The Devices page: selection by click, Shift+click and Ctrl+A, sorting by the column title,
// and deleting under the rule that keeps the maker's devices.
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include "DevicesPage.h"
#include "Eventually.h"
#include "GuiTestSupport.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// Fixture for the Devices page. Open must run first, since it sets Frm and Page. The helpers then
// click rows of the grid and read back three things: the selected serials, the order the grid
// shows, and the rows stored in the database.
class DevicesPageTest : public ShellTest {
protected:
    TMainFrm* Frm = nullptr;
    TDevicesPage* Page = nullptr;

    /// Starts the program with these devices (serial, owner) and opens the Devices page.
    void Open(const std::vector<std::pair<QString, QString>>& devices) {
        // Devices are inserted after the program starts but before the page is clicked, so the
        // page lists them when it is first shown. Each one gets firmware text "2.1" and an empty
        // last field.
        Frm = Start();
        for (const auto& [serial, owner] : devices) Db().InsertDevice(serial, "2.1", owner, "");
        ClickPage(Frm, TMainFrm::PG_Devices);
        Page = Frm->DevicesPage();
        ASSERT_NE(Page, nullptr);
        // The row count must equal the number of inserted devices, so every later index in a test
        // refers to a real row.
        ASSERT_EQ(Page->DeviceModel()->rowCount(), static_cast<int>(devices.size()));
    }

    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        auto* grid = Page->DeviceGrid();
        // visualRect is in viewport coordinates, so the click goes to the viewport at the centre
        // of the row's first cell. The modifiers pass through, so Shift and Ctrl clicks reach the
        // view's own selection handling.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                          grid->visualRect(Page->DeviceModel()->index(row, 0)).center());
    }

    QStringList SelectedSerials() {
        QStringList out;
        // Maps each selected ID back to its serial through the database. The result follows the
        // order of SelectedDeviceIDs, which the tests compare against grid order.
        for (int id : Page->SelectedDeviceIDs()) out << Db().GetDevice(id)->Serial;
        return out;
    }

    QStringList Serials() {
        QStringList out;
        // Reads the model row by row, so the result shows the current sort order. StoredSerials
        // reads the database instead, and comparing the two shows whether a deletion reached both.
        for (int r = 0; r < Page->DeviceModel()->rowCount(); ++r)
            out << Page->DeviceModel()->Row(r).Serial;
        return out;
    }

    QStringList StoredSerials() {
        QStringList out;
        for (const auto& d : Db().Devices()) out << d.Serial;
        return out;
    }

    // The key goes straight to the grid widget, so it does not depend on which widget has focus.
    void SelectAll() { QTest::keyClick(Page->DeviceGrid(), Qt::Key_A, Qt::ControlModifier); }

    void ClickDelete() {
        // The button is found by its object name; the tests assume it exists.
        QTest::mouseClick(Page->findChild<QAbstractButton*>("DeleteBtn"), Qt::LeftButton);
    }
};

}  // namespace

TEST_F(DevicesPageTest, ClickShiftClickCtrlClickAndCtrlA) {
    Open({{"S1", ""}, {"S2", ""}, {"S3", ""}, {"S4", ""}, {"S5", ""}, {"S6", ""}});
    // A plain click selects one row and fills the detail fields with that device.
    ClickRow(1);
    EXPECT_EQ(SelectedSerials(), QStringList({"S2"}));
    EXPECT_EQ(Page->findChild<QLineEdit*>("SerialEdit")->text(), "S2");
    // The anchor is row 1, so a Shift+click on row 4 selects rows 1 to 4, which are S2 to S5.
    ClickRow(4, Qt::ShiftModifier);
    EXPECT_EQ(SelectedSerials(), QStringList({"S2", "S3", "S4", "S5"}));
    // A second Shift+click ranges from the same starting row.
    ClickRow(2, Qt::ShiftModifier);
    EXPECT_EQ(SelectedSerials(), QStringList({"S2", "S3"}));
    // Ctrl toggles a single row: row 5 (S6) is added here, and the next Ctrl+click removes row 2
    // (S3).
    ClickRow(5, Qt::ControlModifier);
    EXPECT_EQ(SelectedSerials(), QStringList({"S2", "S3", "S6"}));
    ClickRow(2, Qt::ControlModifier);
    EXPECT_EQ(SelectedSerials(), QStringList({"S2", "S6"}));
    // A plain click drops every other row from the selection.
    ClickRow(0);
    EXPECT_EQ(SelectedSerials(), QStringList({"S1"}));
    SelectAll();
    EXPECT_EQ(SelectedSerials().size(), 6);
    ClickRow(3);
    // After a single-row click, Ctrl+Shift+A must still select all six rows.
    QTest::keyClick(Page->DeviceGrid(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(SelectedSerials().size(), 6);
}

TEST_F(DevicesPageTest, ColumnTitleSortsAndASecondClickReverses) {
    Open({{"b-20", ""}, {"A-10", ""}, {"c-05", ""}});
    // Before any header click, the rows stay in insertion order.
    EXPECT_EQ(Serials(), QStringList({"b-20", "A-10", "c-05"}));  // the table's order
    auto* header = Page->DeviceGrid()->horizontalHeader();
    EXPECT_EQ(Page->DeviceModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole), "Serial");
    // The click lands 20 pixels into section 0 at half the header's height.
    // sectionViewportPosition gives the x position in the header viewport's coordinates.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
    // The first click sorts by serial text in ascending order; the second click reverses it.
    EXPECT_EQ(Serials(), QStringList({"A-10", "b-20", "c-05"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
    EXPECT_EQ(Serials(), QStringList({"c-05", "b-20", "A-10"}));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The order survives leaving and showing the page again.
    ClickPage(Frm, TMainFrm::PG_About);
    ClickPage(Frm, TMainFrm::PG_Devices);
    EXPECT_EQ(Serials(), QStringList({"c-05", "b-20", "A-10"}));
}

TEST_F(DevicesPageTest, DeleteNeedsASelectionAndAConfirmation) {
    Open({{"S1", "Practice"}, {"S2", "Practice"}});
    // With nothing selected, exactly one error box appears and no confirmation is asked.
    ClickDelete();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Text, "No device selected for deleting!");
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Error);

    ClickRow(0);
    // Clearing the recorded boxes leaves only the confirmation to be checked next.
    Boxes.Clear();
    // The scripted No refuses the confirmation, so both stored rows remain.
    Boxes.Answers = {MB_No};
    ClickDelete();
    EXPECT_EQ(Boxes.Texts(), QStringList({"Confirm to delete selected devices?"}));
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Confirmation);
    EXPECT_EQ(StoredSerials(), QStringList({"S1", "S2"}));

    // Row 0 (S1) is still selected, so answering Yes removes S1 from both the database and the
    // grid.
    Boxes.Answers = {MB_Yes};
    ClickDelete();
    EXPECT_EQ(StoredSerials(), QStringList({"S2"}));
    EXPECT_EQ(Serials(), QStringList({"S2"}));
}

TEST_F(DevicesPageTest, MakersDevicesStayWhileThePracticeHasFewerThanTwo) {
    // Devices is what gets inserted, Left is the serials expected to remain in both stores, and
    // Message says whether the maker error box follows the confirmation.
    struct Case {
        std::vector<std::pair<QString, QString>> Devices;
        QStringList Left;
        bool Message;
    };
    const QString maker = "ORVANNE";
    // Worked example for the first case: P1 is the only device of another owner. M1 and M2
    // therefore stay and P1 goes, and the error box is shown as the second box.
    for (const Case& c : {
             // One device of another owner: the maker's devices stay, the rest goes.
             Case{{{"M1", maker}, {"P1", "Practice"}, {"M2", maker}}, {"M1", "M2"}, true},
             // Two or more of other owners: everything goes, whatever the visiting order.
             Case{{{"M1", maker}, {"P1", "Practice"}, {"P2", "Clinic"}}, {}, false},
             Case{{{"P1", "Practice"}, {"P2", "Clinic"}, {"M1", maker}}, {}, false},
             // Only the exact owner text counts as the maker's.
             Case{{{"M1", "orvanne"}, {"M2", maker + " "}}, {}, false},
         }) {
        Boxes.Clear();
        // Each case gets a fresh folder and a fresh start, so no database carries over from an
        // earlier case. Start replaces Manager.
        TempDir dir;
        TStartupOptions o = Options();
        o.ProgramDir = o.WorkingDir = o.LockDir = dir.Path();
        Frm = Start(std::move(o));
        for (const auto& [serial, owner] : c.Devices) Db().InsertDevice(serial, "2.1", owner, "");
        ClickPage(Frm, TMainFrm::PG_Devices);
        Page = Frm->DevicesPage();
        SelectAll();
        // A single Yes answers the confirmation that ClickDelete raises.
        Boxes.Answers = {MB_Yes};
        ClickDelete();
        EXPECT_EQ(StoredSerials(), c.Left);
        EXPECT_EQ(Serials(), c.Left);
        if (c.Message) {
            // Box 0 is the confirmation and box 1 is the maker error.
            ASSERT_EQ(Boxes.Shown.size(), 2u);
            EXPECT_EQ(Boxes.Shown[1].Text, "Last device of owner \"ORVANNE\" must not be deleted!");
            EXPECT_EQ(Boxes.Shown[1].Kind, MsgKind::Error);
        } else {
            // Only the confirmation may appear. On failure, every box text is streamed out.
            EXPECT_EQ(Boxes.Shown.size(), 1u) << Boxes.Texts().join('|').toStdString();
        }
        // dir is declared inside the loop body and is destroyed at the end of each pass, so the
        // program has to go first.
        Manager.reset();  // before its folder goes
    }
}

TEST_F(DevicesPageTest, RowsDroppedOnTheDeleteButtonAreDeleted) {
    Open({{"S1", ""}, {"S2", ""}, {"S3", ""}});
    ClickRow(0);
    ClickRow(1, Qt::ShiftModifier);
    auto* model = Page->DeviceModel();
    // The model returns a newly made QMimeData for rows 0 and 1. unique_ptr deletes it when the
    // test ends.
    std::unique_ptr<QMimeData> mime(model->mimeData({model->index(0, 0), model->index(1, 0)}));
    ASSERT_TRUE(mime->hasFormat(TDeviceTableModel::kMimeType));
    auto* button = Page->findChild<QWidget*>("DeleteBtn");
    // The drag enters the button at (5,5) as a move. Being accepted shows that the button
    // recognises the model's format.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
    Boxes.Answers = {MB_Yes};
    QApplication::sendEvent(button, &drop);
    // The drop returns before any confirmation is shown. The scripted Yes is taken later, and the
    // assertion waits until S1 and S2 are gone.
    EXPECT_TRUE(Boxes.Shown.empty());  // the deletion runs once the drop has ended
    ASSERT_EVENTUALLY_EQ(StoredSerials(), QStringList({"S3"}));

    // Plain text without the model's format is refused at drag enter.
    QMimeData other;
    other.setText("S3");
    QDragEnterEvent foreign(QPoint(5, 5), Qt::MoveAction, &other, Qt::LeftButton, {});
    QApplication::sendEvent(button, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
}

// Devices are not typed in: every detail field is read-only, so keys in the owner field, Apply,
// Cancel and a move to another row write nothing.
TEST_F(DevicesPageTest, DetailsAreReadOnlyAndWriteNothing) {
    Open({{"S1", "Practice"}, {"S2", "ORVANNE"}});
    auto* owner = Page->findChild<QLineEdit*>("OwnerEdit");
    auto* apply = Page->findChild<QPushButton*>("ApplyBtn");
    auto* cancel = Page->findChild<QPushButton*>("CancelBtn");
    // All three detail fields must be read-only.
    for (const char* name : {"SerialEdit", "OwnerEdit", "FirmwareEdit"})
        EXPECT_TRUE(Page->findChild<QLineEdit*>(name)->isReadOnly()) << name;
    // A snapshot taken before any input, for comparison at the end.
    const auto before = Db().Devices();
    // Row 1 (the ORVANNE device) is tried first, then row 0.
    for (int row : {1, 0}) {
        ClickRow(row);
        const QString shown = owner->text();
        // Typing over the selection and pressing Backspace would change a writable field; in a
        // read-only field the text shown stays the same.
        owner->selectAll();
        QTest::keyClicks(owner, "Home");
        QTest::keyClick(owner, Qt::Key_Backspace);
        EXPECT_EQ(owner->text(), shown);
        EXPECT_FALSE(apply->isEnabled());
        // Apply is disabled, so clicking it and Cancel must leave nothing unposted.
        QTest::mouseClick(apply, Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_FALSE(Page->HasUnpostedEdits());
    }
    // Moving to another row is the other way edits could be posted.
    ClickRow(1);
    const auto after = Db().Devices();
    ASSERT_EQ(after.size(), before.size());
    // Compares OwnerInfo1 at each index, which relies on Devices returning the same order both
    // times.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].OwnerInfo1, before[i].OwnerInfo1);
}
