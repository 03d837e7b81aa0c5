// The program list tree: order, lazy days and slots, slot texts, drag data.
#include <QAbstractItemModelTester>
#include <QMimeData>

#include "PMData_u.h"
#include "PageFixture.h"
#include "ProgramListViewState.h"

using namespace velquin;
using namespace velquin::test;

class ProgramListModelTest : public PageTest {};

TEST_F(ProgramListModelTest, SrOrderNamesSlotsAndModelChecks) {
    const int a = Template("Alpha", 2), b = Template("beta", 1), c = Template("Gamma", 3);
    // Only b and a are listed: c comes first, then the listed order.
    SaveStandardSort(DataDef, {b, a});
    // Day 2 of Alpha: slot 1 source and mic, slot 2 mic only, slot 3 mic without source off.
    Db.SetMicParamsForSession(a, 2, 1, 0, true, false);
    Db.SetSessionSource(Db.GetSessionID(a, 2, 2), "");
    Db.SetMicParamsForSession(a, 2, 2, 1, true, false);
    Db.SetSessionSource(Db.GetSessionID(a, 2, 3), "LONG~NAME.WAV");

    TProgramListModel sr(TProgramListKind::SR, Db, DataDef);
    sr.Fill(Db.ProgramList());
    ASSERT_EQ(sr.ProgramIDs(), (QList<int>{c, b, a}));

    const QModelIndex alpha = sr.FindProgram(a);
    EXPECT_EQ(sr.rowCount(alpha), 2);
    const QModelIndex day2 = sr.index(1, 0, alpha);
    EXPECT_EQ(day2.data().toString(), "Day 2");
    // Slots are read only when the day is asked for them.
    EXPECT_EQ(sr.rowCount(day2), 0);
    ASSERT_TRUE(sr.canFetchMore(day2));
    sr.fetchMore(day2);
    ASSERT_EQ(sr.rowCount(day2), 4);
    const struct {
        int row;
        QString text;
        int type;
    } expected[] = {{0, "S2", ST_SOURCE_MIC},
                    {1, "Mic only", ST_MIC_ONLY},
                    {2, "LONG", ST_SOURCE_ONLY},
                    {3, "Empty", ST_NONE}};
    for (const auto& e : expected) {
        const QModelIndex slot = sr.index(e.row, 0, day2);
        EXPECT_EQ(slot.data().toString(), e.text) << e.row;
        EXPECT_EQ(slot.data(TProgramListModel::SessionTypeRole).toInt(), e.type) << e.row;
        // Slots cannot be selected.
        EXPECT_FALSE(sr.flags(slot) & Qt::ItemIsSelectable);
    }
    EXPECT_EQ(sr.DayOf(sr.index(0, 0, day2)), 2);
    EXPECT_EQ(sr.FindSessionNode(a, 2, 3), sr.index(2, 0, day2));
    // The tester walks (and so fetches) every node; it is attached after the fill because it
    // would otherwise fetch while still inside the reset's notification.
    QAbstractItemModelTester tester(&sr, QAbstractItemModelTester::FailureReportingMode::Fatal);
    sr.LoadDaySlots(day2);
    EXPECT_EQ(sr.rowCount(sr.index(0, 0, sr.FindProgram(c))), 4);

    // A drag of a day carries its program and day.
    std::unique_ptr<QMimeData> mime(sr.mimeData({day2}));
    const auto drag = TProgramListModel::DragData(mime.get());
    ASSERT_TRUE(drag);
    ASSERT_EQ(drag->Nodes.size(), 1u);
    EXPECT_EQ(drag->Nodes[0].Level, TNodeLevel::Day);
    EXPECT_EQ(drag->Nodes[0].ProgID, a);
    EXPECT_EQ(drag->Nodes[0].Day, 2);
    EXPECT_EQ(drag->Source, sr.Identity());
}

TEST_F(ProgramListModelTest, CustomListsSortByNameAndClientListsKeepStoredOrder) {
    Template("zeta", 1, true, 0);
    Template("Alpha", 1, true, 0);
    TProgramListModel custom(TProgramListKind::CUSTOM, Db, DataDef);
    custom.Fill(Db.CustomProgramList());
    EXPECT_EQ(custom.index(0, 0).data().toString(), "Alpha");
    EXPECT_EQ(custom.index(1, 0).data().toString(), "zeta");

    const int client = Db.InsertClient("Doe", "Jane", "");
    ClientProgram(client, "Second", 1);
    ClientProgram(client, "First", 1);
    TProgramListModel progs(TProgramListKind::Client, Db, DataDef);
    progs.Fill(Db.ClientPrograms(client));
    QAbstractItemModelTester tester(&progs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(progs.index(0, 0).data().toString(), "01 - Second");
    EXPECT_EQ(progs.index(1, 0).data().toString(), "02 - First");
}

TEST_F(ProgramListModelTest, GivenTheImportConnectionItListsTheSourcesTemplatesByName) {
    const int zeta = Template("zeta", 1), alpha = Template("Alpha", 2);
    SaveStandardSort(DataDef, {zeta, alpha});
    // Day 2 of Alpha has three slots in the source.
    Db.Db().Exec(QStringLiteral("DELETE FROM TherapyDays WHERE Therapy_ID = %1 AND Day_Nr = 2 "
                                "AND Session_Nr = 4")
                     .arg(alpha));
    ASSERT_TRUE(Db.ConnectImportDB(Dir.File("Data.db")));

    TProgramListModel source(TProgramListKind::SR, Db, DataDef, nullptr,
                             TProgramListConnection::Import);
    source.Fill(Db.FillImportProgramList());
    ASSERT_EQ(source.ProgramIDs(), (QList<int>{alpha, zeta}));
    const QModelIndex day2 = source.index(1, 0, source.FindProgram(alpha));
    source.fetchMore(day2);
    ASSERT_EQ(source.rowCount(day2), 3);
    EXPECT_EQ(source.index(0, 0, day2).data().toString(), "S2");
    EXPECT_EQ(source.index(2, 0, day2).data().toString(), "Empty");

    // A drag of its programs is one of SR templates.
    std::unique_ptr<QMimeData> mime(source.mimeData({source.FindProgram(zeta)}));
    const auto drag = TProgramListModel::DragData(mime.get());
    ASSERT_TRUE(drag && drag->Nodes.size() == 1u);
    EXPECT_EQ(drag->SourceKind, TProgramListKind::SR);
    EXPECT_TRUE(drag->Nodes[0].Template);
    EXPECT_EQ(drag->Source, source.Identity());
}

TEST_F(ProgramListModelTest, BrokenDragDataIsRefused) {
    QMimeData mime;
    mime.setData(TProgramListModel::kMimeType, QByteArray("\x01\x02garbage", 9));
    EXPECT_FALSE(TProgramListModel::DragData(&mime));
    QMimeData other;
    other.setText("text");
    EXPECT_FALSE(TProgramListModel::DragData(&other));
}

// A list read anew after another workstation's commit gives the user back the selected day,
// the current slot and the open days wherever they are still there.
TEST_F(ProgramListModelTest, AReloadKeepsSelectedDaysTheCurrentSlotAndOpenDays) {
    const int a = Template("Alpha", 3), b = Template("Beta", 2);
    TProgramListModel model(TProgramListKind::SR, Db, DataDef);
    model.Fill(Db.ProgramList());
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QModelIndex alpha = model.FindProgram(a);
    const QModelIndex day2 = model.index(1, 0, alpha);
    view.expand(alpha);
    view.expand(day2);
    model.fetchMore(day2);  // as a shown view does on opening the day
    ASSERT_EQ(model.rowCount(day2), 4);
    view.selectionModel()->select(day2, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(model.index(0, 0, model.FindProgram(b)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->setCurrentIndex(model.index(2, 0, day2), QItemSelectionModel::NoUpdate);
    const TProgramListViewState state = TProgramListViewState::Of(view, model);

    // Meanwhile a program came and Beta went.
    Template("Gamma", 1);
    Db.DeleteProgram(b, -1);
    model.Fill(Db.ProgramList());
    state.ApplyTo(view, model);

    const QModelIndex alphaNow = model.FindProgram(a);
    const QModelIndex day2Now = model.index(1, 0, alphaNow);
    EXPECT_TRUE(view.isExpanded(alphaNow));
    EXPECT_TRUE(view.isExpanded(day2Now));
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{day2Now});
    ASSERT_TRUE(view.currentIndex().isValid());
    EXPECT_EQ(view.currentIndex(), model.index(2, 0, day2Now));
}
