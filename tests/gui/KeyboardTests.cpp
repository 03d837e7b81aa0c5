// The program under a keyboard user's hands on a real X server: Alt and a letter reaches
// every page and every button of the page shown, never two controls at once; Ctrl+Q closes
// the program through the close rules; Escape closes a dialog as Cancel. And the pages'
// pictures: one family, drawn sharp at 200 %.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <memory>

#include "AppContext.h"
#include "ChangePwdFrm.h"
#include "ClientChoice.h"
#include "ClientFrm.h"
#include "ClientProgramsPage.h"
#include "CopyProgFrm.h"
#include "DBData.h"
#include "Data_def.h"
#include "MainFrm.h"
#include "MainStatusBar.h"
#include "MessageBox.h"
#include "NewProgFrm.h"
#include "Pictures.h"
#include "PracticeContext.h"
#include "PwdFrm.h"
#include "Strings.h"
#include "TempDir.h"
#include "User_u.h"
#include "WhenModal.h"

using namespace velquin;
using namespace velquin::test;

namespace {

QApplication& App() {
    static int argc = 1;
    static char arg0[] = "gui_keyboard_tests";
    static char* argv[] = {arg0, nullptr};
    // Kept until the process ends, as the other window tests keep theirs.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool Eventually(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 3000);
}

/// A main window on a fresh practice, shown and active.
class Keyboard : public ::testing::Test, protected TPracticeContext {
protected:
    Keyboard() { App(); }

    std::unique_ptr<TMainFrm> Frm;

    void SetUp() override {
        ASSERT_TRUE(Db.DataModuleCreate());
        Db.InsertClient("Doe", "Jane", "");
        Frm = std::make_unique<TMainFrm>(Ctx);
        Frm->show();
        Frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frm.get()));
    }

    /// A key press where a real one goes: the active popup or modal window, else the focus.
    static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = QApplication::activeModalWidget();
        if (target && target->focusWidget()) target = target->focusWidget();
        if (!target) target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
    }

    /// Every Alt key of the controls the window shows now, with the controls it reaches.
    QMap<QString, QStringList> VisibleKeys() const {
        QMap<QString, QStringList> keys;
        auto add = [&](const QKeySequence& k, const QString& who) {
            if (!k.isEmpty()) keys[k.toString()] << who;
        };
        for (QAbstractButton* b : Frm->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || b->window() != Frm.get()) continue;
            add(b->shortcut(), b->objectName() + QLatin1Char('/') + b->text());
        }
        for (QLabel* l : Frm->findChildren<QLabel*>())
            if (l->isVisible() && l->buddy()) add(QKeySequence::mnemonic(l->text()), l->text());
        auto* bar = Frm->findChild<QTabBar*>("PageTabBar");
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i)) add(QKeySequence::mnemonic(bar->tabText(i)), bar->tabText(i));
        return keys;
    }
};

TEST_F(Keyboard, AltKeysReachEveryPageAndNoKeyIsShared) {
    const struct {
        Qt::Key Key;
        int Page;
    } pages[] = {{Qt::Key_D, TMainFrm::PG_Devices},
                 {Qt::Key_G, TMainFrm::PG_ProgramConfiguration},
                 {Qt::Key_T, TMainFrm::PG_Tools},
                 {Qt::Key_B, TMainFrm::PG_About},
                 {Qt::Key_P, TMainFrm::PG_Programs}};
    for (const auto& p : pages) {
        Key(p.Key, Qt::AltModifier);
        ASSERT_TRUE(Eventually([&] { return Frm->ActivePage() == p.Page; })) << p.Page;
        // Every page button carries a key, and one key reaches one control only, also with
        // the cancel button a transfer shows when the device stops answering.
        for (QAbstractButton* b : Frm->PageSheet(p.Page)->findChildren<QAbstractButton*>()) {
            if (b->isVisible()) {
                EXPECT_FALSE(b->shortcut().isEmpty() &&
                             QKeySequence::mnemonic(b->text()).isEmpty() &&
                             !b->objectName().startsWith(QLatin1String("SessionTime")))
                    << "page " << p.Page << ": " << b->objectName().toStdString();
            }
        }
        QToolButton* cancel = Frm->ClientProgramsPage()->CancelTransferButton();
        if (p.Page == TMainFrm::PG_Programs) cancel->show();
        const auto keys = VisibleKeys();
        cancel->hide();
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            EXPECT_EQ(it.value().size(), 1) << "page " << p.Page << ": " << it.key().toStdString()
                                            << " reaches " << it.value().join(", ").toStdString();
    }
}

TEST_F(Keyboard, ProgramsPageButtonsAnswerTheirKeys) {
    TClientProgramsPage* page = Frm->ClientProgramsPage();
    ASSERT_NE(page, nullptr);
    // Alt+W / Alt+R switch the headset, Alt+Y and Alt+M the play mode, Alt+K the time count,
    // Alt+0 the session time.
    const struct {
        int Key;
        const char* Radio;
    } radios[] = {{Qt::Key_R, "WirelessRadio"},       {Qt::Key_W, "WiredRadio"},
                  {Qt::Key_Y, "PlayReplayRadio"},     {Qt::Key_M, "PlayRandomRadio"},
                  {Qt::Key_K, "TimeCountTrackRadio"}, {Qt::Key_0, "SessionTime10Radio"}};
    for (const auto& r : radios) {
        Key(r.Key, Qt::AltModifier);
        auto* radio = page->findChild<QAbstractButton*>(r.Radio);
        ASSERT_NE(radio, nullptr) << r.Radio;
        EXPECT_TRUE(Eventually([&] { return radio->isChecked(); })) << r.Radio;
    }
    // Alt+I goes to the client choice; Alt+U deletes the chosen client after the question.
    Key(Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(Eventually([&] { return page->ClientChoice()->hasFocus(); }));
    page->SelectClient(Db.PatientNames().front().ID);
    Boxes.Answers = {MB_Yes};
    Key(Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(Eventually([&] { return Db.PatientNames().empty(); }));
    // Alt+N opens the new-client dialog; Escape closes it as Cancel: no client is added.
    bool shown = false;
    QTimer::singleShot(300, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        shown = modal != nullptr;
        if (modal)
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
    });
    Key(Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(Eventually([&] { return shown && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(Db.PatientNames().empty());
}

// The titles take their keys to the control they name; the Tools page's buttons and Log On
// answer theirs.
TEST_F(Keyboard, TitlesAndButtonsWithoutAPictureAnswerTheirKeys) {
    const struct {
        int Page;
        Qt::Key Key;
        const char* Control;
    } titles[] = {{TMainFrm::PG_Programs, Qt::Key_I, "ClientComboBox"},
                  {TMainFrm::PG_Programs, Qt::Key_O, "ClientProgsTree"},
                  {TMainFrm::PG_Programs, Qt::Key_V, "DeviceComboBox"},
                  {TMainFrm::PG_Programs, Qt::Key_C, "DeviceContentVTree"},
                  {TMainFrm::PG_Tools, Qt::Key_E, "SelBackupComboBox"},
                  {TMainFrm::PG_Tools, Qt::Key_C, "ContentList"},
                  {TMainFrm::PG_Tools, Qt::Key_M, "StandardProgsList"}};
    for (const auto& t : titles) {
        Frm->SetActivePage(t.Page);
        ASSERT_TRUE(Eventually([&] { return Frm->ActivePage() == t.Page; }));
        Key(t.Key, Qt::AltModifier);
        auto* control = Frm->findChild<QWidget*>(QLatin1String(t.Control));
        ASSERT_NE(control, nullptr) << t.Control;
        EXPECT_TRUE(Eventually([&] {
            QWidget* focus = QApplication::focusWidget();
            return focus && (focus == control || control->isAncestorOf(focus));
        })) << t.Control
            << " has no focus; "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none")
                   .toStdString();
    }
    // Alt+S saves the database (the box says where); the backup chosen with Alt+E and Down,
    // Alt+R asks before restoring it.
    Frm->SetActivePage(TMainFrm::PG_Tools);
    Key(Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(Eventually([&] { return !Boxes.Shown.empty(); }));
    EXPECT_TRUE(Boxes.Texts().front().startsWith(Str(S::BackupSaved).section('%', 0, 0)))
        << Boxes.Texts().join('|').toStdString();
    EXPECT_FALSE(QDir(Dir.Path()).entryList({"*.bak"}, QDir::Files).isEmpty());
    Boxes.Clear();
    Boxes.Answers = {MB_No};
    Key(Qt::Key_E, Qt::AltModifier);
    Key(Qt::Key_Down);
    Key(Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(Eventually([&] { return !Boxes.Shown.empty(); }));
    EXPECT_EQ(Boxes.Texts().join('|').toStdString(), Str(S::RestoreConfirm).toStdString());
    // Alt+L opens the logon dialog on any page; the button shows its letter, also after its
    // action changed.
    auto* logonAction = Frm->findChild<QAction*>("LogonAction");
    ASSERT_NE(logonAction, nullptr);
    logonAction->setEnabled(false);
    logonAction->setEnabled(true);
    EXPECT_EQ(QKeySequence::mnemonic(Frm->MainStatusBar()->LogonButton()->text()),
              QKeySequence(Qt::ALT | Qt::Key_L));
    bool asked = false;
    WhenModal<TPwdForm>([&](TPwdForm* form) {
        asked = true;
        form->reject();
    });
    Key(Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(Eventually([&] { return asked; }));
}

// Tab goes from control to control around the whole window: every control of the Programs
// page is one stop, a group of radio buttons one stop at its checked button, and no
// picture (the session time's clocks repeat their radio buttons) is a stop.
TEST_F(Keyboard, TabStopsAtTheControlsOnlyAndAtEachOnce) {
    TClientProgramsPage* page = Frm->ClientProgramsPage();
    Key(Qt::Key_I, Qt::AltModifier);
    ASSERT_TRUE(Eventually([&] { return page->ClientChoice()->hasFocus(); }));
    QWidget* start = QApplication::focusWidget();
    QList<QWidget*> stops{start};
    for (int i = 0; i < 100; ++i) {
        Key(Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == start) break;
        ASSERT_FALSE(stops.contains(now))
            << "Tab came back to " << now->objectName().toStdString() << " before the round ended";
        stops << now;
    }
    ASSERT_EQ(QApplication::focusWidget(), start) << "Tab never came round";
    // The stops: radio buttons apart, one per group of them.
    QStringList names;
    QSet<QWidget*> radioGroups;
    for (QWidget* w : stops) {
        if (qobject_cast<QRadioButton*>(w)) {
            EXPECT_FALSE(radioGroups.contains(w->parentWidget())) << w->objectName().toStdString();
            radioGroups << w->parentWidget();
        } else {
            names << w->objectName();
        }
    }
    // What the window offers: every shown, enabled control that takes Tab.
    QStringList controls;
    QSet<QWidget*> offeredGroups;
    for (QWidget* w : Frm->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || w->window() != Frm.get()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        if (qobject_cast<QRadioButton*>(w))
            offeredGroups << w->parentWidget();
        else
            controls << w->objectName();
    }
    controls.sort();
    names.sort();
    EXPECT_EQ(names.join(' ').toStdString(), controls.join(' ').toStdString());
    EXPECT_EQ(radioGroups, offeredGroups);
    EXPECT_EQ(radioGroups.size(), 4);  // headset, session time, play mode, time count
    // Each stop takes input: no picture, no frame around others.
    for (QWidget* w : stops) {
        const QString name = w->objectName();
        EXPECT_FALSE(name.startsWith(QLatin1String("SessionTime")) && name.endsWith("Btn"))
            << name.toStdString();
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                    qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w))
            << name.toStdString() << " is no control";
    }
    EXPECT_TRUE(names.contains("ClientProgsTree") && names.contains("DeviceContentVTree"));
}

// A tree reached by its Alt key chooses the node it frames: what the transfer and delete
// buttons take is what the user sees, and the node's content is shown as after a click.
TEST_F(Keyboard, ATreeReachedByItsKeyChoosesTheNodeItFrames) {
    const int tmpl = Db.CreateNewTherapy("Alpha", 2, "", true, 0, "", -1, false, false,
                                         QDateTime::currentDateTime(), false, 0);
    Db.InsertTherapyDays(tmpl, 0, 2, true);
    const int client = Db.PatientNames().front().ID;
    const int prog =
        Db.InsertClientProgram(tmpl, client, "Alpha", "", QDateTime::currentDateTime());
    Db.CopyTherapyDaySessions(tmpl, 1, prog, 1, kAllSessions);
    TClientProgramsPage* page = Frm->ClientProgramsPage();
    page->SelectClient(client);
    auto* tree = page->findChild<QTreeView*>("ClientProgsTree");
    ASSERT_NE(tree, nullptr);
    ASSERT_FALSE(tree->selectionModel()->hasSelection());
    Key(Qt::Key_O, Qt::AltModifier);
    ASSERT_TRUE(Eventually([&] { return tree->selectionModel()->hasSelection(); }));
    EXPECT_EQ(tree->selectionModel()->selectedIndexes().value(0), tree->model()->index(0, 0));
    EXPECT_EQ(page->findChild<QLabel*>("ProgDayTitleLabel")->text(),
              StrF(S::CPDayTitleFmt, {"Alpha", 1LL}));
}

// The template lists' title panels work as tabs from the keyboard: Ctrl+PgDown and Ctrl+PgUp
// in a list show the next or the previous one, with the focus in it.
TEST_F(Keyboard, CtrlPageKeysGoFromTemplateListToTemplateList) {
    TClientProgramsPage* page = Frm->ClientProgramsPage();
    auto* sr = page->findChild<QTreeView*>("SRList");
    auto* custom = page->findChild<QTreeView*>("CustomList");
    auto* er = page->findChild<QTreeView*>("ERList");
    ASSERT_TRUE(sr && custom && er);
    sr->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Eventually([&] { return sr->hasFocus(); }));
    const struct {
        Qt::Key Key;
        QTreeView* Shown;
    } steps[] = {{Qt::Key_PageDown, custom},
                 {Qt::Key_PageDown, er},
                 {Qt::Key_PageDown, sr},
                 {Qt::Key_PageUp, er}};
    for (const auto& s : steps) {
        Key(s.Key, Qt::ControlModifier);
        EXPECT_TRUE(Eventually([&] { return s.Shown->isVisible() && s.Shown->hasFocus(); }))
            << s.Shown->objectName().toStdString();
        for (QTreeView* v : {sr, custom, er})
            if (v != s.Shown) {
                EXPECT_FALSE(v->isVisible()) << v->objectName().toStdString();
            }
    }
}

TEST_F(Keyboard, CtrlQClosesThroughTheCloseRules) {
    bool downloading = true;
    int cancelled = 0;
    Frm->SetUpdateDownload([&] { return downloading; }, [&] { ++cancelled; });
    // A download is under way: the question comes; No keeps the program open.
    Boxes.Answers = {MB_No};
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown.back().Text, Str(S::UpdateDownloadCancel));
    EXPECT_TRUE(Frm->isVisible());
    EXPECT_EQ(cancelled, 0);
    // Yes cancels the download and closes.
    Boxes.Answers = {MB_Yes};
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(Eventually([&] { return !Frm->isVisible(); }));
    EXPECT_EQ(cancelled, 1);
}

/// Escape closes each dialog as Cancel; its buttons carry their Alt keys.
TEST_F(Keyboard, EscapeClosesDialogsAsCancel) {
    TClientForm client(Ctx, Frm.get());
    TNewProgForm newProg(Ctx, Frm.get());
    TCopyProgForm copy(Frm.get());
    TPwdForm pwd(Frm.get());
    const struct {
        QDialog* Dialog;
        const char* Name;
    } dialogs[] = {
        {&client, "client"}, {&newProg, "new program"}, {&copy, "copy"}, {&pwd, "password"}};
    for (const auto& d : dialogs) {
        for (QPushButton* b : d.Dialog->findChildren<QPushButton*>())
            EXPECT_FALSE(QKeySequence::mnemonic(b->text()).isEmpty())
                << d.Name << ": " << b->text().toStdString();
        int result = -1;
        QTimer::singleShot(200, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal)
                QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal,
                                Qt::Key_Escape);
        });
        result = d.Dialog->exec();
        EXPECT_EQ(result, QDialog::Rejected) << d.Name;
    }
    // Alt+O answers OK in the rename dialog, once the dialog is the active window.
    QTimer::singleShot(200, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && QTest::qWaitForWindowActive(modal))
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_O,
                            Qt::AltModifier);
    });
    EXPECT_EQ(copy.exec(), QDialog::Accepted);
}

/// The administrator sets a practitioner level's password from the logon dialog: the new
/// password logs on at once, the built-in one of that level gives Level 1,
/// and only the administrator sees the button.
TEST_F(Keyboard, AdministratorChangesALevelsPasswordFromTheLogonDialog) {
    QToolButton* logOn = Frm->MainStatusBar()->LogonButton();
    auto typeAndEnter = [](const QString& password, bool expectChangeButton) {
        WhenModal<TPwdForm>([=](TPwdForm* form) {
            EXPECT_EQ(form->ChangePwdButton()->isVisible(), expectChangeButton);
            QTest::keyClicks(form->PasswordEdit(), password);
            QTest::keyClick(form->PasswordEdit(), Qt::Key_Return);
        });
    };
    typeAndEnter("Orchard-Admin-60", false);
    QTest::mouseClick(logOn, Qt::LeftButton);
    ASSERT_EQ(User.CurrentAccessLevel, LEVEL_ADMIN);

    bool changeAsked = false;
    WhenModal<TPwdForm>([&](TPwdForm* form) {
        ASSERT_TRUE(form->ChangePwdButton()->isVisible());
        WhenModal<TChangePwdForm>([&](TChangePwdForm* change) {
            changeAsked = true;
            ASSERT_TRUE(QTest::qWaitForWindowActive(change));
            // Level 3 is the second choice; the keyboard gets there from the first.
            QTest::keyClick(change->LevelChoice(), Qt::Key_Down);
            ASSERT_EQ(change->LevelChoice()->currentText(), "Level 3");
            QTest::keyClicks(change->NewEdit(), "Quiet-Room-33");
            QTest::keyClicks(change->RepeatEdit(), "Quiet-Room-3");  // a typing slip
            QTest::keyClick(change->RepeatEdit(), Qt::Key_Return);
            // Told, asked again; then typed right.
            ASSERT_TRUE(change->isVisible());
            EXPECT_TRUE(change->NewEdit()->text().isEmpty());
            QTest::keyClicks(change->NewEdit(), "Quiet-Room-33");
            QTest::keyClicks(change->RepeatEdit(), "Quiet-Room-33");
            QTest::keyClick(change->RepeatEdit(), Qt::Key_Return);
        });
        // Alt+P presses "Change password".
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        Key(Qt::Key_P, Qt::AltModifier);
        ASSERT_TRUE(Eventually([&] {
            return changeAsked &&
                   !QApplication::activeModalWidget()->inherits("velquin::TChangePwdForm");
        }));
        // Back in the logon dialog: the new password logs on at once.
        QTest::keyClicks(form->PasswordEdit(), "Quiet-Room-33");
        QTest::keyClick(form->PasswordEdit(), Qt::Key_Return);
    });
    QTest::mouseClick(logOn, Qt::LeftButton);
    EXPECT_EQ(User.CurrentAccessLevel, LEVEL_3);
    EXPECT_EQ(Boxes.Texts(),
              QStringList({Str(S::PwdChangeMismatch), StrF(S::PwdChangeDone, {"Level 3"})}));
    EXPECT_EQ(QFileInfo(Dir.File("udat.dat")).size(), 64);

    // The built-in Level 3 password is gone; Level 3 sees no change button.
    typeAndEnter("Lantern-3", false);
    QTest::mouseClick(logOn, Qt::LeftButton);
    EXPECT_EQ(User.CurrentAccessLevel, LEVEL_1);
}

TEST(Pictures, EveryPictureIsDrawnSharpAtTwiceTheSize) {
    App();
    for (int p = 0; p <= static_cast<int>(TPicture::SourceAndMic); ++p) {
        const QIcon icon = Picture(static_cast<TPicture>(p));
        ASSERT_FALSE(icon.isNull()) << p;
        const QPixmap at2 = icon.pixmap(QSize(24, 24), 2.0);
        // Drawn at 48 device pixels from the vector file, not a 24-pixel picture stretched.
        EXPECT_EQ(at2.size(), QSize(48, 48)) << p;
        const QImage big = at2.toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage small = icon.pixmap(QSize(24, 24), 1.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32)
                                 .scaled(48, 48, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        int painted = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) painted += qAlpha(big.pixel(x, y)) > 0;
        EXPECT_GT(painted, 48 * 48 / 20) << "picture " << p << " is (nearly) empty";
        EXPECT_NE(big, small) << "picture " << p << " is a stretched small one";
    }
    // The three session kinds are told apart.
    const auto bytes = [](TPicture p) { return Picture(p).pixmap(16, 16).toImage(); };
    EXPECT_NE(bytes(TPicture::MicOnly), bytes(TPicture::SourceOnly));
    EXPECT_NE(bytes(TPicture::SourceOnly), bytes(TPicture::SourceAndMic));
    EXPECT_NE(bytes(TPicture::MicOnly), bytes(TPicture::SourceAndMic));
}

}  // namespace
