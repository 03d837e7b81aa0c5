// The Excel button with a device program shown: the program as the device holds it, with the
// playing times the device stamped into its sessions.

#include <QToolButton>

#include "DeviceColumnFixture.h"
#include "SheetExport.h"
#include "SheetReadBack.h"

namespace velquin::test {
namespace {

using SheetDevicePage = DeviceColumnTest;

TEST_F(SheetDevicePage, DeviceProgramWithPlayingTimes) {
    ASSERT_TRUE(QFile::copy(SHEET_TEMPLATE, Dir.File(kSheetTemplateName)));
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int prog = ClientProgram(client, "Calm", 2);
    Db.SetNewBalForSession(Db.GetSessionID(prog, 2, 1), 3);
    Connect();
    QStringList opened;
    Page->SetSheetOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    ChooseClient(client);
    ASSERT_TRUE(SendToSlot(prog, 2));
    ASSERT_TRUE(RunUntil([&] { return Sent > 0; }));
    ASSERT_TRUE(RunUntil([&] { return !Tree()->IsEmpty() && !Page->GettingPrograms(); }));

    // What the device stamps while playing: 12:05 and 3:10 in day 1 session 1, 12:05 alone
    // in day 1 session 2 (bytes: seconds, minutes of each stamp).
    const QModelIndex slot = Tree()->SlotIndex(2);
    ASSERT_TRUE(slot.isValid());
    TAPP_Program_Control& rec = Link->Table_Progs[size_t(Tree()->Info(slot)->ProgIdx)];
    TSessionRecord s1 = rec.Session(1, 1);
    const uint8_t both[4] = {5, 12, 10, 3};
    s1.SetBytes(TSessionRecord::OFS_PLAYSTAMPS, both, 4);
    rec.SetSession(1, 1, s1);
    TSessionRecord s2 = rec.Session(1, 2);
    const uint8_t first[4] = {5, 12, 0, 255};
    s2.SetBytes(TSessionRecord::OFS_PLAYSTAMPS, first, 4);
    rec.SetSession(1, 2, s2);

    auto* tree = Find<QTreeView>("DeviceContentVTree");
    Click(tree, slot);
    ASSERT_EQ(Page->SessionInfoMode(), TSessionInfoMode::Device);
    QTest::mouseClick(Find<QToolButton>("ExcelBtn"), Qt::LeftButton);

    ASSERT_EQ(opened.size(), 1) << Boxes.Texts().join('|').toStdString();
    const auto read = ReadSheet(opened.front());
    EXPECT_EQ(read.at({2, 7}), rec.ProgNameText());
    EXPECT_EQ(read.at({2, 1}), rec.OwnerText());
    EXPECT_EQ(read.at({6, 17}), "00:12:05");
    EXPECT_EQ(read.at({6, 18}), "*");
    EXPECT_EQ(read.at({7, 17}), "00:12:05");
    EXPECT_EQ(read.count({7, 18}), 0u);
    EXPECT_EQ(read.at({10, 5}), "3");  // day 2 session 1: its balance as sent
    QFile::remove(opened.front());

    // With the device program still shown, a template dropped onto the button is exported
    // from the database: the dropped tree decides where the program comes from.
    TProgramListModel* sr = Page->TemplateListModel(0);
    const QModelIndex calm =
        sr->FindProgram(prog - 1);  // the template the client program came from
    ASSERT_TRUE(calm.isValid());
    std::unique_ptr<QMimeData> mime(sr->mimeData({calm}));
    auto* btn = Find<QToolButton>("ExcelBtn");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(btn, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(btn, &drop);
    ASSERT_EQ(opened.size(), 2);
    const auto dropped = ReadSheet(opened.back());
    EXPECT_EQ(dropped.at({2, 1}), "SR");
    EXPECT_EQ(dropped.at({2, 7}), "Calm template");
    EXPECT_EQ(dropped.count({6, 17}), 0u);  // no device playing time
    QFile::remove(opened.back());
}

}  // namespace
}  // namespace velquin::test
