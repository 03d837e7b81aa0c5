// The windows on a real 1920 x 1080 X screen, at 100 % and (second run) at 200 %: the main
// window lies wholly inside the screen's available area, title bar included, and keeps its
// design size where that fits; the full configuration window at its design size shows its
// fourteen day grids at once; every control that takes the focus, on every page and in every
// dialog, has an accessible name.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <memory>

#include "AboutFrm.h"
#include "AppContext.h"
#include "BootLoadFrm.h"
#include "ChangePwdFrm.h"
#include "ClientFrm.h"
#include "CopyProgFrm.h"
#include "DBData.h"
#include "Data_def.h"
#include "DayGridSet.h"
#include "ExportLevelFrm.h"
#include "FullCfgFrm.h"
#include "MainFrm.h"
#include "MessageBox.h"
#include "NewProgFrm.h"
#include "PracticeContext.h"
#include "PwdFrm.h"
#include "SWDownloadFrm.h"
#include "SessionGridView.h"
#include "TempDir.h"
#include "User_u.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// The screen these tests are about; the X server of the test program is started with it.
const bool kScreenChosen = [] {
    if (qEnvironmentVariableIsEmpty("VELQUIN_XTEST_SCREEN"))
        qputenv("VELQUIN_XTEST_SCREEN", "1920x1080x24");
    return true;
}();

QApplication& App() {
    static int argc = 1;
    static char arg0[] = "gui_window_fit_x_tests";
    static char* argv[] = {arg0, nullptr};
    // Kept until the process ends, as the other window tests keep theirs.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool Eventually(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 5000);
}

qreal Scale() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

std::string Rect(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

/// The controls under `root` that take the focus and have no accessible name; a control's
/// own visible text (a button's, a labelled field's buddy label) is its name.
QStringList Nameless(QWidget* root) {
    QStringList out;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w->focusPolicy() == Qt::NoFocus || w->focusProxy()) continue;
        // The line edit and the list inside a spin field or drop-down are parts of it.
        bool part = false;
        for (QWidget* up = w->parentWidget(); up && up != root && !part; up = up->parentWidget())
            part = qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up);
        if (part) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
        if (name.isEmpty())
            out << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                 QLatin1String(w->metaObject()->className()));
    }
    return out;
}

/// A fresh practice with a 20-day CUSTOM template, and the main window on it.
class WindowFit : public ::testing::Test, protected TPracticeContext {
protected:
    WindowFit() { App(); }

    int Prog = -1;

    void SetUp() override {
        ASSERT_TRUE(Db.DataModuleCreate());
        User.CurrentAccessLevel = LEVEL_4;
        Prog = Db.CreateNewTherapy("Long", 20, "", true, 0, "", -1, false, false,
                                   QDateTime::currentDateTime(), true, 0);
        Db.InsertTherapyDays(Prog, 0, 20, true);
    }
};

}  // namespace

TEST_F(WindowFit, MainWindowLiesInsideTheAvailableScreen) {
    TMainFrm frm(Ctx);
    frm.show();
    frm.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    const QRect avail = frm.screen()->availableGeometry();
    EXPECT_TRUE(Eventually([&] { return avail.contains(frm.frameGeometry()); }))
        << "scale " << Scale() << ": frame " << Rect(frm.frameGeometry()) << ", available "
        << Rect(avail);
    // Where the design size fits, it is kept as it is.
    if (avail.height() >= 800) {
        EXPECT_EQ(frm.size(), QSize(TMainFrm::kClientWidth, TMainFrm::kClientHeight));
    }
    // The page tabs are on the screen and every page can still be seen whole by scrolling.
    auto* tabs = frm.findChild<QWidget*>(QStringLiteral("PageTabBar"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(avail.contains(QRect(tabs->mapToGlobal(QPoint(0, 0)), tabs->size())));
}

TEST_F(WindowFit, SplashLiesInsideTheAvailableScreen) {
    TAboutForm splash(QStringLiteral("Version 6.0.2"), false);
    splash.show();
    // Active, not only exposed: then the window manager has taken the window and its frame
    // is known (an exposed window may still be waiting for it).
    splash.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&splash));
    const QRect avail = splash.screen()->availableGeometry();
    // The splash has no frame: its window is all there is of it. (The frame Qt reports for it
    // is read from the window manager's parent window, which openbox sometimes leaves at
    // 0 x 0 for an undecorated window the size of the screen.)
    ASSERT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(Eventually([&] { return avail.contains(splash.geometry()); }))
        << Rect(splash.geometry()) << " on " << Rect(avail);
    if (avail.height() >= 800) {
        EXPECT_EQ(splash.size(), QSize(TAboutForm::kWidth, TAboutForm::kHeight));
    }
}

TEST_F(WindowFit, FullWindowShowsFourteenDaysAtOnce) {
    TDayGridShared shared;
    TFullConfigForm form(Ctx, shared);
    form.SetProgram(Prog, QStringLiteral("Long"), 20);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect avail = form.screen()->availableGeometry();
    if (Scale() != 1) {
        // The design size is larger than this screen: the window takes the screen (nothing
        // it holds needs more room than the screen has), and its days scroll.
        EXPECT_TRUE(Eventually([&] { return form.isMaximized(); }));
        const QSize least = form.minimumSizeHint();
        EXPECT_TRUE(least.width() <= avail.width() && least.height() <= avail.height())
            << least.width() << "x" << least.height() << " on " << Rect(avail);
        return;
    }
    ASSERT_EQ(form.size(), TFullConfigForm::kDesignSize);
    auto* scroller = form.findChild<QScrollArea*>(QStringLiteral("GridScroller"));
    ASSERT_NE(scroller, nullptr);
    QTest::qWait(100);  // the rows divide the grids' heights once laid out
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
    const QRect viewport = scroller->viewport()->rect();
    for (int k = 0; k < TFullConfigForm::kGrids; ++k) {
        TSessionGridView* grid = form.DayGrids()->Grid(k);
        ASSERT_TRUE(grid->isVisible()) << "day " << k + 1;
        const QRect r(grid->mapTo(scroller->viewport(), QPoint(0, 0)), grid->size());
        EXPECT_TRUE(viewport.contains(r))
            << "day " << k + 1 << " at " << Rect(r) << " in " << Rect(viewport);
        // All four sessions of the day are in the grid.
        const QModelIndex last = grid->model()->index(grid->model()->rowCount() - 1, 1);
        ASSERT_TRUE(last.isValid());
        EXPECT_LE(grid->visualRect(last).bottom(), grid->viewport()->height()) << "day " << k + 1;
    }
}

TEST_F(WindowFit, EveryControlThatTakesTheFocusHasAnAccessibleName) {
    TMainFrm frm(Ctx);
    EXPECT_EQ(Nameless(&frm).join(QStringLiteral(", ")).toStdString(), "");

    TPasswordTable passwords;
    TDayGridShared shared;
    TClientForm client(Ctx);
    TNewProgForm newProg(Ctx);
    TCopyProgForm copy;
    TPwdForm pwd;
    TChangePwdForm change(passwords, Dir.File("udat.dat"), Boxes);
    TFullConfigForm full(Ctx, shared);
    TLevel4ExportFrm exportLevel(LEVEL_4);
    TAboutForm about(QStringLiteral("Version 6.0.2"), true);
    TSWDownloadForm download;
    TBootloadForm bootload(nullptr);
    const std::pair<QWidget*, const char*> dialogs[] = {{&client, "client"},
                                                        {&newProg, "new program"},
                                                        {&copy, "copy"},
                                                        {&pwd, "password"},
                                                        {&change, "change password"},
                                                        {&full, "full configuration"},
                                                        {&exportLevel, "export level"},
                                                        {&about, "about"},
                                                        {&download, "software download"},
                                                        {&bootload, "firmware download"}};
    for (const auto& [dialog, name] : dialogs)
        EXPECT_EQ(Nameless(dialog).join(QStringLiteral(", ")).toStdString(), "") << name;
}
