// The main window: status bar texts and colours, logon and what the level changes, the
// page-change question of the Devices page, the transfer progress, posted messages, the
// work-area fit, the close request and the About window.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QTreeView>

#include "AboutFrm.h"
#include "DevicesPage.h"
#include "Eventually.h"
#include "GuiTestSupport.h"
#include "HID_USBVelquin.h"
#include "MainStatusBar.h"
#include "ProgramConfigPage.h"
#include "PwdFrm.h"
#include "QtMessageBoxes.h"

using namespace velquin;
using namespace velquin::test;

namespace {

/// True when some pixel of `rect` in `image` is within a small distance of `color`
/// (text edges are smoothed; the strokes' cores keep the colour).
bool HasPixelNear(const QImage& image, const QRect& rect, const QColor& color) {
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <
                40)
                return true;
        }
    return false;
}

}  // namespace

TEST_F(ShellTest, StatusBarShowsTheDeviceStateInItsColour) {
    struct Case {
        bool Present;
        QByteArray Ini;
        QString Expected;
        QColor Color;
    };
    const QColor green(0, 128, 0), red(255, 0, 0);
    for (const Case& c :
         {Case{true, "", "Your device Velquin Trainer Device-ID not found! is connected!", green},
          Case{false, "", "Your device is not connected!", red},
          Case{false, "[VelquinDev]\nIgnoreVelquinDevice=1\n", "Velquin Devices disabled", red},
          // Ignored devices are never bound, so a present one still reads "disabled".
          Case{true, "[VelquinDev]\nIgnoreVelquinDevice=1\n", "Velquin Devices disabled", red}}) {
        TempDir dir;
        dir.Write("velquin-program-manager.ini", c.Ini);
        DevicePresent = c.Present;
        TStartupOptions o = Options();
        o.ProgramDir = o.WorkingDir = o.LockDir = dir.Path();
        TMainFrm* frm = Start(std::move(o));
        TStatusPanels* panels = frm->MainStatusBar()->Panels();
        const TDevicePanelText text = panels->DeviceText();
        EXPECT_EQ(text.Text, c.Expected);
        EXPECT_EQ(text.Color, c.Color) << c.Expected.toStdString();
        EXPECT_EQ(text.Indent, c.Color == green ? 5 : 0);
        const QImage image = panels->grab().toImage();
        EXPECT_TRUE(HasPixelNear(image, panels->DevicePanelRect(), c.Color))
            << c.Expected.toStdString();
        const QColor other = c.Color == green ? red : green;
        EXPECT_FALSE(HasPixelNear(image, panels->DevicePanelRect(), other));
        Manager.reset();  // before its folder goes
    }
}

TEST_F(ShellTest, StatusBarFollowsTheDeviceArrivingAndLeaving) {
    TMainFrm* frm = Start();
    TStatusPanels* panels = frm->MainStatusBar()->Panels();
    EXPECT_EQ(panels->DeviceText().Text, "Your device is not connected!");
    Backend->Present = true;
    emit Backend->DevicesChanged();
    ASSERT_EVENTUALLY_EQ(panels->DeviceText().Text,
                         QString("Your device Velquin Trainer Device-ID not found! is connected!"));
    Backend->Present = false;
    emit Backend->DevicesChanged();
    ASSERT_EVENTUALLY_EQ(panels->DeviceText().Text, QString("Your device is not connected!"));
}

// A device waiting in its bootloader never answers the identification: the status bar says
// where it is and what finishes it, instead of calling it connected.
TEST_F(ShellTest, StatusBarNamesADeviceWaitingInItsBootloader) {
    TManualTimerSource* timer = nullptr;
    TStartupOptions options = Options();
    options.MainFrm.CreateLinkTiming = [&] {
        auto t = std::make_unique<TManualTimerSource>();
        timer = t.get();
        return TLinkTiming{std::move(t), {}};
    };
    DevicePresent = true;
    TMainFrm* frm = Start(std::move(options));
    ASSERT_NE(timer, nullptr);
    Backend->InBootloader = true;
    TStatusPanels* panels = frm->MainStatusBar()->Panels();
    // The identification's request, then the check after its wait.
    timer->Advance(THID_VelquinController::kInitDelayMs);
    timer->Advance(THID_VelquinController::kBootloaderCheckDelayMs);
    ASSERT_EVENTUALLY_EQ(panels->DeviceText().Text,
                         QString("Your device is in its bootloader: a firmware update finishes "
                                 "it."));
    EXPECT_EQ(panels->DeviceText().Color, QColor(255, 0, 0));
    Backend->Present = false;
    emit Backend->DevicesChanged();
    ASSERT_EVENTUALLY_EQ(panels->DeviceText().Text, QString("Your device is not connected!"));
}

TEST(MessageBoxes, NamesInATextAreNeverReadAsMarkup) {
    EnsureApplication();
    TQtMessageBoxes boxes;
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        format = box->textFormat();
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    const QString text = QStringLiteral("Delete program \"<b>Calm</b><img src=x>\"?");
    EXPECT_EQ(boxes.Show(MsgKind::Information, text, MB_Ok), MB_Ok);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

TEST_F(ShellTest, HoveringLogOnKeepsTheStatusPanels) {
    TMainFrm* frm = Start();
    TMainStatusBar* bar = frm->MainStatusBar();
    // What a pointer resting on the button sends.
    QStatusTipEvent tip(bar->LogonButton()->statusTip());
    ASSERT_FALSE(tip.tip().isEmpty());
    QCoreApplication::sendEvent(bar->LogonButton(), &tip);
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    EXPECT_TRUE(bar->Panels()->isVisible());
    EXPECT_EQ(bar->LogonButton()->toolTip(), tip.tip());
}

TEST_F(ShellTest, LogonChangesLevelStatusBarAndProgramConfiguration) {
    TMainFrm* frm = Start();
    TAppContext& ctx = Manager->Context();
    TStatusPanels* panels = frm->MainStatusBar()->Panels();
    const TLevelPanelText start = panels->LevelText();
    EXPECT_EQ(start.Before, "You have ");
    EXPECT_EQ(start.Level, "Level 4");
    EXPECT_EQ(start.After, " access");
    EXPECT_TRUE(frm->TherapyEditAction()->isEnabled());
    EXPECT_TRUE(HasPixelNear(panels->grab().toImage(), panels->LevelPanelRect(),
                             panels->palette().color(QPalette::Link)));

    // The configuration page is left when the level drops below Level 3.
    frm->TherapyEditAction()->trigger();
    ASSERT_EQ(frm->ActivePage(), TMainFrm::PG_ProgramConfiguration);
    Logon(frm, "Harbor-2");
    EXPECT_EQ(ctx.User->CurrentAccessLevel, LEVEL_2);
    EXPECT_EQ(panels->LevelText().Joined(), "You have Level 2 access");
    EXPECT_FALSE(frm->TherapyEditAction()->isEnabled());
    EXPECT_EQ(frm->ActivePage(), TMainFrm::PG_Programs);
    // Its page button stays; only the command follows the level.
    auto* bar = frm->findChild<QTabBar*>("PageTabBar");
    EXPECT_TRUE(bar->isTabVisible(TMainFrm::PG_ProgramConfiguration));

    Logon(frm, "Lantern-3");
    EXPECT_EQ(ctx.User->CurrentAccessLevel, LEVEL_3);
    EXPECT_TRUE(frm->TherapyEditAction()->isEnabled());
    frm->TherapyEditAction()->trigger();
    EXPECT_EQ(frm->ActivePage(), TMainFrm::PG_ProgramConfiguration);

    // A wrong password logs on at Level 1, again leaving the configuration page.
    Logon(frm, "not a password");
    EXPECT_EQ(ctx.User->CurrentAccessLevel, LEVEL_1);
    EXPECT_EQ(panels->LevelText().Level, "Level 1");
    EXPECT_EQ(frm->ActivePage(), TMainFrm::PG_Programs);
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(ShellTest, ProgramConfigurationIsLeftByItsExitButton) {
    TMainFrm* frm = Start();
    TAppContext& ctx = Manager->Context();
    const int id = ctx.Db->CreateNewTherapy("Calm", 2, "", true, 0, "", -1, false, false,
                                            QDateTime::currentDateTime(), true, 0);
    ctx.Db->InsertTherapyDays(id, 0, 2, true);
    frm->TherapyEditAction()->trigger();
    ASSERT_EQ(frm->ActivePage(), TMainFrm::PG_ProgramConfiguration);
    TProgramConfigPage* page = frm->ProgramConfigPage();
    ASSERT_NE(page, nullptr);
    QTreeView* custom = page->ListView(TProgramConfigPage::LIST_CUSTOM);
    ASSERT_EQ(custom->model()->rowCount(), 1);
    QTest::mouseClick(custom->viewport(), Qt::LeftButton, Qt::NoModifier,
                      custom->visualRect(custom->model()->index(0, 0)).center());
    QTest::mouseClick(page->findChild<QToolButton*>("ConfigureBtn"), Qt::LeftButton);
    ASSERT_EQ(page->Tabs()->currentIndex(), TProgramConfigPage::TAB_DAYS);
    QTest::mouseClick(page->findChild<QPushButton*>("ExitConfigBtn"), Qt::LeftButton);
    EXPECT_EQ(frm->ActivePage(), TMainFrm::PG_Programs);
}

TEST_F(ShellTest, SessionTimeThirtyMinutesFollowsTheLevel) {
    TMainFrm* frm = Start();
    auto* thirty = frm->findChild<QRadioButton*>("SessionTime30Radio");
    auto* twenty = frm->findChild<QRadioButton*>("SessionTime20Radio");
    auto* thirtyBtn = frm->findChild<QToolButton*>("SessionTime30Btn");
    ASSERT_TRUE(thirty && twenty && thirtyBtn);
    EXPECT_TRUE(thirty->isChecked());
    EXPECT_TRUE(thirty->isEnabled());

    // Level 1: 30 minutes is gone and 20 takes its place.
    Logon(frm, "Meadow-1");
    ASSERT_EQ(Manager->Context().User->CurrentAccessLevel, LEVEL_1);
    EXPECT_FALSE(thirty->isEnabled());
    EXPECT_FALSE(thirtyBtn->isEnabled());
    EXPECT_TRUE(twenty->isChecked());
    // Level 2 without the list-names library: still not offered.
    Logon(frm, "Harbor-2");
    EXPECT_FALSE(thirty->isEnabled());
    // Level 3: offered again, the choice made meanwhile stays.
    Logon(frm, "Lantern-3");
    EXPECT_TRUE(thirty->isEnabled());
    EXPECT_TRUE(thirtyBtn->isEnabled());
    EXPECT_TRUE(twenty->isChecked());
}

TEST_F(ShellTest, PasswordDialogStartsEmptyAndCancelChangesNothing) {
    TMainFrm* frm = Start();
    QString seenText;
    bool changeVisible = true;
    WhenModal<TPwdForm>([&](TPwdForm* form) {
        seenText = form->PasswordEdit()->text();
        changeVisible = form->ChangePwdButton()->isVisible();
        EXPECT_EQ(form->windowTitle(), "Enter password");
        EXPECT_EQ(form->PasswordEdit()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(form->PasswordEdit(), "Harbor-2");
        QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
    frm->LogonAction()->trigger();
    EXPECT_EQ(Manager->Context().User->CurrentAccessLevel, LEVEL_4);
    EXPECT_FALSE(changeVisible);

    Logon(frm, "Harbor-2");
    ASSERT_EQ(Manager->Context().User->CurrentAccessLevel, LEVEL_2);
    // The next showing starts empty again.
    WhenModal<TPwdForm>([&](TPwdForm* form) {
        seenText = form->PasswordEdit()->text();
        form->reject();
    });
    frm->LogonAction()->trigger();
    EXPECT_TRUE(seenText.isEmpty());
}

// Devices are not typed in: the owner text, which decides what may be deleted, takes no key,
// no paste and no Apply, and leaving the page asks nothing and writes nothing.
TEST_F(ShellTest, DeviceOwnerIsReadOnly) {
    TMainFrm* frm = Start();
    const int id = Db().InsertDevice("SN-1", "1.0", "ORVANNE", "");
    ClickPage(frm, TMainFrm::PG_Devices);
    ASSERT_EQ(frm->ActivePage(), TMainFrm::PG_Devices);
    TDevicesPage* page = frm->DevicesPage();
    ASSERT_NE(page, nullptr);
    auto* grid = page->DeviceGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(page->DeviceModel()->index(0, 0)).center());
    auto* owner = page->findChild<QLineEdit*>("OwnerEdit");
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->text(), "ORVANNE");
    QApplication::clipboard()->setText("Clinic");
    QTest::mouseClick(owner, Qt::LeftButton);
    owner->selectAll();
    QTest::keyClicks(owner, "Clinic");
    QTest::keyClick(owner, Qt::Key_Backspace);
    QTest::keyClick(owner, Qt::Key_Delete);
    QTest::keyClick(owner, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(owner, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(owner->text(), "ORVANNE");
    EXPECT_FALSE(page->HasUnpostedEdits());
    auto* apply = page->findChild<QPushButton*>("ApplyBtn");
    ASSERT_NE(apply, nullptr);
    QTest::mouseClick(apply, Qt::LeftButton);
    ClickPage(frm, TMainFrm::PG_Tools);
    EXPECT_EQ(frm->ActivePage(), TMainFrm::PG_Tools);
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Db().GetDevice(id)->OwnerInfo1, "ORVANNE");
}

TEST_F(ShellTest, ProgressBarIsClearedOneSecondAfterTheProgramWasSent) {
    TMainFrm* frm = Start();
    QProgressBar* bar = frm->ProgressBar();
    ASSERT_NE(bar, nullptr);
    QTimer* timer = frm->ClearProgressTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(bar->isVisibleTo(frm));
    EXPECT_FALSE(timer->isActive());

    bar->show();  // as a transfer's first frame does
    THID_VelquinController* link = frm->VelquinController();
    ASSERT_NE(link, nullptr);
    emit link->OnProgress(40);
    EXPECT_EQ(bar->value(), 40);

    QElapsedTimer clock;
    clock.start();
    emit link->OnProgramSent();
    EXPECT_TRUE(bar->isVisibleTo(frm));  // not at once
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 1000);
    ASSERT_EVENTUALLY_WITHIN(!bar->isVisibleTo(frm), 3000);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(ShellTest, PostedMessagesRunAfterTheCurrentHandler) {
    TMainFrm* frm = Start();
    std::vector<std::pair<int, void*>> handled;
    int node = 0;
    for (int code : {MSG_DEVICE_STATUS, MSG_SESSIONINFO_EDIT_CELL, MSG_UPDATE_INFO_READY})
        frm->SetMessageHandler(code, [&handled](const TPostedMessage& m) {
            handled.emplace_back(static_cast<int>(m.type()), m.Node);
        });
    frm->PostMessage(MSG_SESSIONINFO_EDIT_CELL, &node, nullptr);
    frm->PostMessage(MSG_DEVICE_STATUS);
    frm->PostMessage(MSG_UPDATE_DOWNLOADED);  // nobody handles it: dropped
    EXPECT_TRUE(handled.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].first, 1804);
    EXPECT_EQ(handled[0].second, &node);
    EXPECT_EQ(handled[1].first, 1805);
}

TEST(ShellWindow, FitsToTheWorkAreaOnlyOnSmallScreens) {
    struct Case {
        QRect Screen, Available;
        std::optional<QRect> Expected;
    };
    const QRect frame(100, 50, 1016, 720);
    for (const Case& c : {
             // 800 pixels high with a 40-pixel task bar: 760 high, at the top.
             Case{{0, 0, 1280, 800}, {0, 0, 1280, 760}, QRect(100, 0, 1016, 760)},
             // Task bar at the top: the work area starts below it.
             Case{{0, 0, 1280, 800}, {0, 40, 1280, 760}, QRect(100, 40, 1016, 760)},
             Case{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, std::nullopt},
             // No task bar, or one at the side: nothing to fit.
             Case{{0, 0, 1024, 700}, {0, 0, 1024, 700}, std::nullopt},
             Case{{0, 0, 1280, 720}, {60, 0, 1220, 720}, std::nullopt},
         }) {
        EXPECT_EQ(TMainFrm::FitToWorkAreaRect(c.Screen, c.Available, frame), c.Expected);
    }
}

TEST(MainFrmKeptOnScreen, TheFrameIsShrunkAndMovedIntoTheAvailableArea) {
    // Frames of a 1008 x 689 client with a 1-pixel border and a 20-pixel title bar.
    const QSize client(1008, 689);
    struct Case {
        QRect Available, Frame, Expected;
    };
    for (const Case& c : {
             // Fits: stays.
             Case{{0, 0, 1920, 1080}, {455, 195, 1010, 710}, {455, 195, 1010, 710}},
             // 200 % on 1920 x 1080: the title bar was above the screen; smaller and on it.
             Case{{0, 0, 960, 540}, {-26, -75, 1010, 710}, {0, 0, 960, 540}},
             // Partly off to the right and below: moved in, size kept.
             Case{{0, 0, 1920, 1040}, {1500, 600, 1010, 710}, {910, 330, 1010, 710}},
             // An area beside a side panel.
             Case{{100, 0, 1820, 1080}, {0, 10, 1010, 710}, {100, 10, 1010, 710}},
             // Not even the decoration fits: the top-left corner stays reachable.
             Case{{0, 0, 0, 0}, {50, 50, 1010, 710}, {0, 0, 2, 21}},
         }) {
        EXPECT_EQ(TMainFrm::KeptOnScreenRect(c.Available, c.Frame, client), c.Expected)
            << c.Frame.x() << "," << c.Frame.y() << " in " << c.Available.width() << "x"
            << c.Available.height();
    }
}

TEST_F(ShellTest, CloseAsksOnlyWhileAnUpdateDownloadRuns) {
    TMainFrm* frm = Start();
    bool downloading = true;
    int cancelled = 0;
    frm->SetUpdateDownload([&] { return downloading; }, [&] { ++cancelled; });

    Boxes.Answers = {MB_No};
    EXPECT_FALSE(frm->close());
    EXPECT_TRUE(frm->isVisible());
    ASSERT_EQ(Boxes.Texts(), QStringList({"Update-Download in progress! Cancel?"}));
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Confirmation);
    EXPECT_EQ(cancelled, 0);

    Boxes.Answers = {MB_Yes};
    EXPECT_TRUE(frm->close());
    EXPECT_EQ(cancelled, 1);

    frm->show();
    downloading = false;
    Boxes.Clear();
    EXPECT_TRUE(frm->close());
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(ShellTest, AboutWindowAndAboutPage) {
    TMainFrm* frm = Start();
    EXPECT_TRUE(frm->VersionString().startsWith("Version ")) << frm->VersionString().toStdString();
    bool closeVisible = false;
    QString version;
    QSize size;
    WhenModal<TAboutForm>([&](TAboutForm* about) {
        closeVisible = about->CloseButton()->isVisible();
        version = about->VersionLabel()->text();
        size = about->size();
        EXPECT_FALSE(about->TitleLabel()->isVisible());
        QTest::mouseClick(about->CloseButton(), Qt::LeftButton);
    });
    frm->AboutAction()->trigger();
    EXPECT_TRUE(closeVisible);
    EXPECT_EQ(version, frm->VersionString());
    // The design size, as far as the screen holds it (the offscreen screen is 800 wide).
    EXPECT_EQ(size, QSize(990, 590).boundedTo(frm->screen()->availableGeometry().size()));
    EXPECT_EQ(frm->findChildren<TAboutForm*>().size(), 0);  // freed afterwards

    ClickPage(frm, TMainFrm::PG_About);
    EXPECT_EQ(frm->PageSheet(TMainFrm::PG_About)->findChild<QLabel*>("AboutVersionLabel")->text(),
              frm->VersionString());
    // The page names the parts the program ships or links, with their licences.
    auto* licences = frm->PageSheet(TMainFrm::PG_About)->findChild<QLabel*>("AboutLicencesLabel");
    ASSERT_NE(licences, nullptr);
    EXPECT_TRUE(licences->isVisible());
    for (const char* part : {"Qt", "SQLite", "hidapi", "libcurl", "libpq", "zlib", "Breeze", "LGPL-3.0"})
        EXPECT_TRUE(licences->text().contains(QLatin1String(part))) << part;
}
