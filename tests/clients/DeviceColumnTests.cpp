// The device column against the simulated device: registration, content tree, sending a
// client program, device session rows, deleting on the device, refusals and unplugging.
#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

#include "Eventually.h"
#include "DeviceColumnFixture.h"
#include "DeviceContentModel.h"
#include "DeviceSessionRows.h"
#include "DeviceSimulator.h"
#include "HID_USBVelquin.h"
#include "InProcessSimBackend.h"
#include "ProgramTransfer.h"
#include "SessionInfoModel.h"
#include "Strings.h"

using namespace velquin;
using namespace velquin::devsim;
using namespace velquin::test;

class DeviceColumn : public DeviceColumnTest {
protected:
    uint32_t StoredProgramID(int slot) {
        const QByteArray& rec = Sim.State().Programs[size_t(slot)];
        return rec.size() >= 8 ? GetLE32(reinterpret_cast<const uint8_t*>(rec.constData()) + 4) : 0;
    }
    QStringList TopTexts() {
        QStringList out;
        for (int r = 0; r < Tree()->rowCount(); ++r) out << Tree()->index(r, 0).data().toString();
        return out;
    }
};

TEST_F(DeviceColumn, ConnectionRegistersTheDeviceAndListsItsSlots) {
    Connect();
    const QString serial = Link->ConnectedDeviceID();
    ASSERT_FALSE(serial.isEmpty());
    const int id = Db.GetDeviceIDBySerial(serial);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Db.GetDevice(id)->Firmware, Link->ConnectedDeviceFirmware().FullTxt);
    EXPECT_EQ(Find<QComboBox>("DeviceComboBox")->currentText(), serial);
    // Slot 0 is never shown.
    EXPECT_EQ(TopTexts(), (QStringList{"P 1: Empty", "P 2: Empty", "P 3: Empty"}));
    EXPECT_FALSE(Tree()->hasChildren(Tree()->index(0, 0)));
    EXPECT_TRUE(Find<QToolButton>("DelProgOnDeviceSpeedBtn")->isEnabled());

    // Connecting again updates the row and keeps the owner texts entered for it.
    Db.UpdateDevice(id, serial, "old", "ORVANNE", "Room 3");
    Page->ShowDevConnStatus();
    EXPECT_EQ(Db.Devices().size(), 1u);
    EXPECT_EQ(Db.GetDevice(id)->OwnerInfo1, "ORVANNE");
    EXPECT_EQ(Db.GetDevice(id)->OwnerInfo3, "Room 3");
    EXPECT_EQ(Db.GetDevice(id)->Firmware, Link->ConnectedDeviceFirmware().FullTxt);
}

TEST_F(DeviceColumn, VisitsOfThePageLeaveTheDatabaseFileAlone) {
    Connect();
    const QString file = Dir.File("Data.db");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    for (int visit = 0; visit < 3; ++visit) {
        Page->PageHidden();
        Page->PageShown();
        ASSERT_TRUE(RunUntil([this] { return !Page->GettingPrograms(); }));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == before) << "the device row was written again";
}

TEST_F(DeviceColumn, SendingAClientProgramShowsItInTheDeviceTree) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Calm", 2);
    Db.SetNewBalForSession(Db.GetSessionID(prog, 2, 1), 3);
    Connect();
    ChooseClient(client);
    auto* bar = Find<QProgressBar>("ProgressBar");

    ASSERT_TRUE(SendToSlot(prog, 2));
    EXPECT_TRUE(bar->isVisible());
    // A second transfer while this one runs is refused and changes nothing.
    ASSERT_TRUE(SendToSlot(prog, 3));
    // The device holds neither source: the warning names them; then the refusal.
    ASSERT_EQ(Boxes.Texts().size(), 2) << Boxes.Texts().join('|').toStdString();
    EXPECT_TRUE(Boxes.Texts()[0].startsWith("Warning: These sources defined in program \"Calm\""));
    EXPECT_TRUE(Boxes.Texts()[0].contains("S1") && Boxes.Texts()[0].contains("S2"));
    EXPECT_EQ(Boxes.Texts()[1], Str(S::CPTransferRunning));
    ASSERT_TRUE(RunUntil([&] { return Sent > 0; }));
    // The device is read again after the transfer.
    ASSERT_TRUE(RunUntil([&] { return !Tree()->IsEmpty() && !Page->GettingPrograms(); }));
    EXPECT_EQ(TopTexts(), (QStringList{"P 1: Empty", "P 2: Doe Jane - Calm", "P 3: Empty"}));
    // Every slot, day and session node the tree makes is consistent with its parent.
    QAbstractItemModelTester tester(Tree(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex slot2 = Tree()->SlotIndex(2);
    ASSERT_EQ(Tree()->rowCount(slot2), 2);
    const QModelIndex day2 = Tree()->index(1, 0, slot2);
    EXPECT_EQ(day2.data().toString(), "Day 2");
    EXPECT_EQ(Tree()->index(0, 0, day2).data().toString(), "S2");
    // The bar goes about a second after the transfer.
    ASSERT_EVENTUALLY_WITHIN(!bar->isVisible(), 3000);

    // Pressing a day shows the sessions the device holds, read-only.
    auto* tree = Find<QTreeView>("DeviceContentVTree");
    tree->expand(slot2);
    Click(tree, day2);
    EXPECT_TRUE(Page->DeviceSessionInfoFlag());
    TSessionInfoModel* rows = Page->SessionInfoModel();
    ASSERT_EQ(rows->rowCount(), 4);
    EXPECT_EQ(rows->index(0, COL_SOURCE).data().toString(), "S2");
    EXPECT_EQ(rows->index(0, COL_BAL).data().toString(), "3");
    EXPECT_EQ(rows->index(0, COL_PRESET).data().toString(), "Pedagogic");
    EXPECT_EQ(rows->index(0, COL_FILTER).data().toString(), "None");
    EXPECT_EQ(Find<QLabel>("ProgDayTitleLabel")->text(), "Doe Jane - Calm - Day 2:");
    for (int c = 0; c < SESSION_INFO_COLUMN_COUNT; ++c)
        EXPECT_FALSE(rows->flags(rows->index(0, c)) & Qt::ItemIsEditable);
    // The stored slot is what the tree shows.
    EXPECT_EQ(StoredProgramID(2), uint32_t(prog));
}

TEST_F(DeviceColumn, DeleteAllEmptiesEverySlotWithoutReadingAgain) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Calm", 1);
    Connect();
    ChooseClient(client);
    for (int slot : {1, 3}) {
        ASSERT_TRUE(SendToSlot(prog, slot));
        const int before = Sent;
        ASSERT_TRUE(RunUntil([&] { return Sent > before; }));
        ASSERT_TRUE(RunUntil([&] { return !Tree()->IsEmpty() && !Page->GettingPrograms(); }));
    }
    EXPECT_EQ(TopTexts(),
              (QStringList{"P 1: Doe Jane - Calm", "P 2: Empty", "P 3: Doe Jane - Calm"}));

    QAction* all = Page->findChild<QAction*>("DelAllOnDeviceAction");
    ASSERT_NE(all, nullptr);
    Boxes.Answers = {MB_No};
    all->trigger();
    EXPECT_EQ(Boxes.Texts().last(), Str(S::DeleteAllOnDevice));
    EXPECT_FALSE(Page->TransferRunning());

    Boxes.Answers = {MB_Yes};
    const int before = Sent;
    all->trigger();
    ASSERT_TRUE(RunUntil([&] { return Sent == before + 3 && !Page->TransferRunning(); }));
    EXPECT_EQ(TopTexts(), (QStringList{"P 1: Empty", "P 2: Empty", "P 3: Empty"}));
    for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(StoredProgramID(slot), kEmptyProgramID) << slot;
}

TEST_F(DeviceColumn, DeleteButtonWantsASelectedProgram) {
    Connect();
    QTest::mouseClick(Find<QToolButton>("DelProgOnDeviceSpeedBtn"), Qt::LeftButton);
    EXPECT_EQ(Boxes.Texts(), QStringList{"Please select program first!"});
}

TEST_F(DeviceColumn, UnpluggingDuringATransferReportsAndClearsTheTree) {
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Long", 20);
    Connect();
    ChooseClient(client);
    ASSERT_TRUE(SendToSlot(prog, 1));
    // A few frames go out, then the device is gone.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        Timer->Advance(10);
    }
    Sim.Unplug();
    ASSERT_TRUE(RunUntil([&] { return Tree()->IsEmpty(); }));
    EXPECT_TRUE(Boxes.Texts().contains(Str(S::CPTransferInterrupted)))
        << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(Page->TransferRunning());
    EXPECT_EQ(Find<QComboBox>("DeviceComboBox")->currentIndex(), -1);
    ASSERT_EVENTUALLY_WITHIN(!Find<QProgressBar>("ProgressBar")->isVisible(), 3000);

    // Plugged in again, the device can be used at once.
    Sim.Plug();
    ASSERT_TRUE(RunUntil([&] { return !Tree()->IsEmpty() && !Page->GettingPrograms(); }));
    Boxes.Clear();
    ASSERT_TRUE(SendToSlot(prog, 1));
    const int before = Sent;
    ASSERT_TRUE(RunUntil([&] { return Sent > before; }));
    // Only the missing-sources warning; nothing refused, nothing failed.
    EXPECT_EQ(Boxes.Texts().size(), 1) << Boxes.Texts().join('|').toStdString();
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Warning);
}

TEST_F(DeviceColumn, DeviceErrorsAreShownAsInformation) {
    Connect();
    Page->DeviceError("Error: Tableindex invalid!");
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Information);
    EXPECT_EQ(Boxes.Shown[0].Text, "Error: Tableindex invalid!");
}

// What a session record holds reads back as the filter the session was written with.
TEST(DeviceSessionRows, FilterRebuiltFromTheRecordNamesTheWrittenFilter) {
    test::App();
    TDataDef dataDef;
    const TFirmware firmware;
    int checked = 0;
    for (size_t i = 0; i < dataDef.FilterList.size(); ++i) {
        const TFilterValueInfo f = dataDef.FilterList[i];
        TSessionRow row;
        row.SessionNr = 1;
        row.Language = "Pedagogic";
        row.FilterMode = f.FiltMode;
        row.HPSlope = f.HPSlope;
        row.HPFilter = f.HPFilter;
        // As the database gives it back: the stored value, and 0 or null read as -1.
        row.Stop_fStored = f.Stop_f;
        row.Stop_f = f.Stop_f == 0 ? -1 : f.Stop_f;
        row.ReverseSweep = f.Reverse;
        row.Peak = f.Peak;
        row.Predef_Filter = f.Predef;
        bool missing = false;
        const TSessionRecord rec =
            MakeSessionRecord(row, dataDef, nullptr, firmware, 255, &missing);
        const TGridData shown = DeviceSessionRow(rec, 1, dataDef);
        const QString name = GridCellText(shown, COL_FILTER, dataDef);
        // A two-edge filter shows its own text; every other kind finds its catalog entry.
        EXPECT_EQ(name, f.FiltMode == FM_EDGES ? FormatFilterText(ParamsOf(f), FM_EDGES) : f.Name)
            << i << " " << f.Name.toStdString() << " flags "
            << int(rec.U8(TSessionRecord::OFS_FILTERFLAGS)) << " "
            << int(rec.U8(TSessionRecord::OFS_FILTERP1)) << " "
            << int(rec.U8(TSessionRecord::OFS_FILTERP2)) << " "
            << int(rec.U8(TSessionRecord::OFS_FILTERP3));
        ++checked;
    }
    EXPECT_EQ(checked, FILTER_CATALOG_COUNT);
}

TEST(DeviceSessionRows, RowValuesAndBrokenFilterBytes) {
    TDataDef dataDef;
    TSessionRecord rec;
    rec.SetU16(TSessionRecord::OFS_SIZE, 58);
    rec.SetU8(TSessionRecord::OFS_BALANCE, 7);
    rec.SetU8(TSessionRecord::OFS_STARTVOL, 30);
    rec.SetU8(TSessionRecord::OFS_BONEVOL, 24);     // bone boost 6
    rec.SetU8(TSessionRecord::OFS_SRCFLAGS, 0x70);  // A/B 7: out of range, shows 100%
    rec.SetU8(TSessionRecord::OFS_TRACKDUR, 15);
    rec.SetU16(TSessionRecord::OFS_DELAY, (5 << 8) | 7);  // delay 5, presession 2
    rec.SetU16(TSessionRecord::OFS_GAINS, 0x0B86);
    rec.SetU16(TSessionRecord::OFS_LANGUAGE, 0xFF00 + 2);
    rec.SetU8(TSessionRecord::OFS_MICOPEN, 0xDE);   // microphone off
    rec.SetU8(TSessionRecord::OFS_FILTERFLAGS, 9);  // a kind never written
    const TGridData g = DeviceSessionRow(rec, 3, dataDef);
    EXPECT_EQ(g.IntCell(COL_NR), 3);
    EXPECT_EQ(g.IntCell(COL_MIN), 15);
    EXPECT_EQ(GridCellText(g, COL_AB, dataDef), "100%");
    EXPECT_EQ(g.IntCell(COL_D), 5);
    EXPECT_EQ(g.IntCell(COL_P), 2);
    EXPECT_EQ(g.IntCell(COL_BONE), 6);
    EXPECT_EQ(g.IntCell(COL_BAL), 7);
    EXPECT_EQ(g.IntCell(COL_C11), -2);
    EXPECT_EQ(g.IntCell(COL_C22), -8);
    EXPECT_EQ(GridCellText(g, COL_MIC, dataDef), "None");
    EXPECT_EQ(GridCellText(g, COL_FILTER, dataDef), "");
    // Pedagogic's defaults differ from these values.
    EXPECT_EQ(GridCellText(g, COL_PRESET, dataDef), "Pedagogic *");
    EXPECT_EQ(DeviceSessionState(rec), -1);
}

namespace {

/// A record of slot contents as the device keeps it: `id`, and for program records the
/// owner and name texts the tree shows.
template <typename R>
QByteArray SlotRecord(uint32_t id, const QByteArray& owner = {}, const QByteArray& name = {}) {
    R rec{};
    rec.SetwSize(uint16_t(rec.size()));
    rec.SetbVers(17);
    rec.SetProgramID(id);
    if constexpr (std::is_same_v<R, TAPP_Program_Control>) {
        rec.SetBytes(R::OFS_OWNER, reinterpret_cast<const uint8_t*>(owner.constData()),
                     size_t(owner.size()));
        rec.SetBytes(R::OFS_PROGNAME, reinterpret_cast<const uint8_t*>(name.constData()),
                     size_t(name.size()));
    }
    return QByteArray(reinterpret_cast<const char*>(rec.data()), qsizetype(rec.size()));
}

}  // namespace

TEST_F(DeviceColumn, SlotsOfTwoProgramsShowIncompleteAndSlotTextsComeAsTooltips) {
    // Slot 1 holds one program; slot 2 the extension record of program 9 beside the program
    // record of program 5 (a transfer cut between the two); slot 3 a program record beside
    // an empty extension record.
    TSimDeviceState state = Sim.State();
    state.Programs[1] = SlotRecord<TAPP_Program_Control>(7, "Doe Jane", "Calm and quiet evenings");
    state.Extensions[1] = SlotRecord<TAPP_ExtProgram_Control>(7);
    state.Programs[2] = SlotRecord<TAPP_Program_Control>(5, "Roe Richard", "Focus");
    state.Extensions[2] = SlotRecord<TAPP_ExtProgram_Control>(9);
    state.Programs[3] = SlotRecord<TAPP_Program_Control>(4, "Roe Richard", "Rest");
    ASSERT_TRUE(Sim.ReplaceState(state, nullptr));

    TDeviceContentModel model(Db);
    QAbstractItemModelTester tester(&model);
    int received = 0;
    QObject::connect(Link.get(), &THID_VelquinController::OnProgramsReceived, [&] { ++received; });
    QObject::connect(Link.get(), &THID_VelquinController::OnStatusChanged, [&](TVelquinStatus s) {
        if (s == TS_InitDone) Link->GetProgramTable();
    });
    Link->Start();
    ASSERT_TRUE(RunUntil([&] { return received == 1; }));
    model.Fill(Link.get());

    const QString incomplete = QStringLiteral("P 2: ") + Str(S::DevSlotIncompleteName);
    EXPECT_EQ(model.index(0, 0).data().toString(), "P 1: Doe Jane - Calm and quiet evenings");
    EXPECT_EQ(model.index(1, 0).data().toString(), incomplete);
    EXPECT_EQ(model.index(2, 0).data().toString(), "P 3: Roe Richard - Rest");
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
    EXPECT_EQ(model.Info(model.index(1, 0))->ProgInfo.ProgID, -1);
    // The column is narrow: the whole text of a slot is its tooltip.
    for (int row = 0; row < 3; ++row) {
        const QModelIndex i = model.index(row, 0);
        EXPECT_EQ(i.data(Qt::ToolTipRole).toString(), i.data().toString());
    }

    // Deleting the slot makes it whole again (an empty slot).
    TProgramTransfer transfer(Db, DataDef, *Link, Boxes);
    ASSERT_TRUE(transfer.DeleteProgramOnDevice(2));
    ASSERT_TRUE(RunUntil([&] { return Sent == 1; }));
    Link->GetProgramTable();
    ASSERT_TRUE(RunUntil([&] { return received == 2; }));
    model.Fill(Link.get());
    EXPECT_EQ(model.index(1, 0).data().toString(), "P 2: Empty");
}
