// A device plugged in that this user may not open (no udev rule gives it to the seat's user):
// the main window leaves it alone and its status bar says so, naming the rule, until the
// user is given the device.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <cerrno>

#include "Eventually.h"
#include "DBData.h"
#include "Data_def.h"
#include "HidBackend.h"
#include "MainFrm.h"
#include "MainStatusBar.h"
#include "MessageBox.h"
#include "Strings.h"
#include "TempDir.h"
#include "User_u.h"

using namespace velquin;

namespace {

void EnsureApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "app_window_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

/// One Velquin device whose node the system may refuse to this user, as the hidraw backend
/// reports it; opening a refused node fails as the system would.
class TAccessFakeBackend final : public HidBackend {
public:
    bool Present = true;
    bool Denied = true;
    int Opens = 0;

    std::vector<THidDeviceInfo> Enumerate() override {
        if (!Present) return {};
        THidDeviceInfo d{QStringLiteral("/dev/hidraw3"), 0x04D8, 0x003F,
                         QStringLiteral("Velquin Trainer"), true};
        d.NoPermission = Denied;
        return {d};
    }
    bool Open(const QString&) override {
        ++Opens;
        FOpen = !Denied;
        return FOpen;
    }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const QByteArray&) override { return FOpen; }
    QString LastErrorText() const override { return QStringLiteral("Permission denied"); }
    int LastErrorCode() const override { return Denied ? EACCES : 0; }

    void Change() { emit DevicesChanged(); }

private:
    bool FOpen = false;
};

TEST(DeviceAccessWindow, StatusBarNamesTheUdevRuleUntilTheUserIsGivenTheDevice) {
    EnsureApplication();
    test::TempDir dir;
    TScriptedMessageBoxes boxes;
    TAppContext ctx;
    ctx.Folders = TFolders{dir.Path(), dir.Path()};
    ctx.Boxes = &boxes;
    TDataDef dataDef;
    TUserSession user;
    TDBDataModule db(ctx.Folders, boxes, dataDef);
    ASSERT_TRUE(db.DataModuleCreate());
    ctx.DataDef = &dataDef;
    ctx.User = &user;
    ctx.Db = &db;
    TAccessFakeBackend* fake = nullptr;
    TMainFrmOptions options;
    options.CreateBackend = [&fake] {
        auto b = std::make_unique<TAccessFakeBackend>();
        fake = b.get();
        return b;
    };

    TMainFrm frm(ctx, options);
    frm.show();
    ASSERT_NE(fake, nullptr);
    TStatusPanels* panels = frm.MainStatusBar()->Panels();
    const TDevicePanelText denied = panels->DeviceText();
    EXPECT_EQ(denied.Text, Str(S::StatusDeviceNoPermission));
    EXPECT_TRUE(denied.Text.contains(QStringLiteral("60-velquin.rules")));
    // One line that the device panel shows whole.
    EXPECT_LE(QFontMetrics(panels->font()).horizontalAdvance(denied.Text) + denied.Indent + 4,
              TStatusPanels::kDevicePanelWidth);
    // The node is not tried, so no error box either.
    EXPECT_EQ(fake->Opens, 0);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();

    // The rule is put in force while the device stays plugged in.
    fake->Denied = false;
    fake->Change();
    ASSERT_EVENTUALLY(panels->DeviceText().Text.endsWith(Str(S::StatusIsConnected)));
    EXPECT_EQ(fake->Opens, 1);

    fake->Present = false;
    fake->Change();
    ASSERT_EVENTUALLY_EQ(panels->DeviceText().Text,
                 Str(S::StatusYourDevice) + Str(S::StatusIsNotConnected));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
}

}  // namespace
