// No value chosen, no write: a seeded stream of a user's presses, releases, right clicks,
// wheel turns, Escape, Tab and Shift+Tab over the day grids of the "Days" tab, the full
// configuration window and the session grid of the Programs page, with inner-tab and page
// switches and the full window opened and closed, at Level 4 and then at Level 3. The stream
// never picks an entry of an open list or menu, never types a character and never drags, so
// the database file must be the same, byte for byte, when it ends.
//
// A failing run prints its seed and every event; VELQUIN_RANDOM_SEED=N (and optionally
// VELQUIN_RANDOM_EVENTS=N) replays one seed in the test RandomInput.SeedFromEnvironment.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <QWindow>
#include <memory>
#include <random>

#include "AppContext.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "Data_def.h"
#include "DayGridSet.h"
#include "DeviceSimulator.h"
#include "FullCfgFrm.h"
#include "GridData.h"
#include "GridInput.h"
#include "InProcessSimBackend.h"
#include "MainFrm.h"
#include "MessageBox.h"
#include "PracticeContext.h"
#include "ProgramConfigPage.h"
#include "ProgramListModel.h"
#include "SessionGridView.h"
#include "SourceLists.h"
#include "Sqlite.h"
#include "TempDir.h"
#include "User_u.h"

using namespace velquin;
using namespace velquin::test;

namespace {

QApplication& App() {
    static int argc = 1;
    static char arg0[] = "gui_random_input_x_tests";
    static char* argv[] = {arg0, nullptr};
    // Kept until the process ends, as the other window tests keep theirs.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int kDefaultEvents = 1000;

/// Every table of the database, each as a picture of its rows (see DumpTable).
QMap<QString, QMap<qint64, QMap<QString, QString>>> DumpAll(TDbConnection& db) {
    QStringList tables;
    {
        auto q = db.Prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%';"));
        while (q.Step()) tables << q.Value(0).toString();
    }
    QMap<QString, QMap<qint64, QMap<QString, QString>>> all;
    for (const QString& t : tables) {
        QMap<qint64, QMap<QString, QString>> rows;
        auto q = db.Prepare(QStringLiteral("SELECT rowid, * FROM \"%1\";").arg(t));
        while (q.Step()) {
            QMap<QString, QString> row;
            for (int c = 1; c < q.ColumnCount(); ++c) {
                const QVariant v = q.Value(c);
                row.insert(q.ColumnName(c), v.isNull() ? QStringLiteral("NULL")
                                                       : QString::fromLatin1(v.typeName()) +
                                                             QLatin1Char(':') + v.toString());
            }
            rows.insert(q.Value(0).toLongLong(), row);
        }
        all.insert(t, rows);
    }
    return all;
}

/// A practice with a CUSTOM program of 5 days (session 2 of day 1 with the microphone on),
/// a client with a program of 3 days, sources in every list; the main window on it, active.
class RandomInput : public ::testing::Test, protected TPracticeContext {
protected:
    RandomInput() { App(); }

    // A device is plugged in: the Programs page registers it on every visit.
    devsim::TDeviceSimulator Sim{devsim::NewSimState(4, true)};
    std::unique_ptr<TMainFrm> Frm;

    std::mt19937 Rng;
    QStringList Log;
    int Done = 0, Total = 0;
    bool Finished = false;
    bool Level3 = false;
    int ClientID = -1;
    // A press waiting for its release, at this global point.
    std::optional<QPoint> Held;
    Qt::MouseButton HeldButton = Qt::LeftButton;

    void SetUp() override {
        ASSERT_TRUE(Db.DataModuleCreate());
        DataDef.StandardSortPath = Dir.File("StandardSort.txt");
        Dir.Write(QStringLiteral("Content.txt"),
                  "MU1~A.WAV\r\nMU2.WAV\r\nGR3.WAV\r\nGFM7.WAV\r\nX1.WAV\r\nABC.WAV\r\n");
        const int custom = Template(QStringLiteral("Focus"), 5, true);
        const TMicValueInfo& mic = MicValueTable[1];
        Db.SetMicParamsForSession(custom, 1, 2, mic.MicTime_ID, mic.MicFlag, mic.RepeatFlag);
        const int client = ClientID = Db.InsertClient("Doe", "Jane", "");
        const int t = Template(QStringLiteral("Base"), 3, false);
        const int prog =
            Db.InsertClientProgram(t, client, "Jane's week", "", QDateTime::currentDateTime());
        for (int d = 1; d <= 3; ++d) Db.CopyTherapyDaySessions(t, d, prog, d, kAllSessions);
        Db.SetMicParamsForSession(prog, 2, 3, mic.MicTime_ID, mic.MicFlag, mic.RepeatFlag);

        User.CurrentAccessLevel = LEVEL_4;
        TMainFrmOptions options;
        options.CreateBackend = [this] {
            return std::unique_ptr<HidBackend>(std::make_unique<devsim::TInProcessSimBackend>(Sim));
        };
        Frm = std::make_unique<TMainFrm>(Ctx, std::move(options));
        Frm->resize(1300, 860);
        ShowActive(Frm.get());
        Frm->ApplyAccessLevel();
        PrepareWindow(client, prog);
    }
    void TearDown() override { Frm.reset(); }

    int Template(const QString& name, int days, bool customized) {
        const int id = Db.CreateNewTherapy(name, days, "", true, 0, "", -1, false, false,
                                           QDateTime::currentDateTime(), customized, 0);
        Db.InsertTherapyDays(id, 0, days, true);
        for (int d = 1; d <= days; ++d)
            Db.SetSessionSource(Db.GetSessionID(id, d, 1),
                                QStringLiteral("MU%1~%2.WAV").arg(d).arg(name));
        return id;
    }

    TProgramConfigPage* Config() const { return Frm->ProgramConfigPage(); }
    TClientProgramsPage* Programs() const { return Frm->ClientProgramsPage(); }
    QTabBar* PageBar() const { return Frm->findChild<QTabBar*>(QStringLiteral("PageTabBar")); }
    TFullConfigForm* FullWindow() const {
        auto* w = Frm->findChild<TFullConfigForm*>();
        return w && w->isVisible() ? w : nullptr;
    }

    static void ClickWidget(QWidget* w, QPoint at) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::qWait(50);
    }

    /// The CUSTOM program chosen for configuration, the client's program shown on the
    /// Programs page; the window then rests on the "Days" tab.
    void PrepareWindow(int client, int prog) {
        QTabBar* bar = PageBar();
        ASSERT_NE(bar, nullptr);
        ClickWidget(bar, bar->tabRect(TMainFrm::PG_Programs).center());
        ASSERT_EQ(Frm->ActivePage(), TMainFrm::PG_Programs);
        // The device is known to the database before the stream begins.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Db.Devices().size() == 1; }, 10000))
            << Boxes.Texts().join('|').toStdString();
        auto* combo = Programs()->findChild<QComboBox*>(QStringLiteral("ClientComboBox"));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(combo->findData(client));
        auto* tree = Programs()->findChild<QTreeView*>(QStringLiteral("ClientProgsTree"));
        ASSERT_NE(tree, nullptr);
        const QModelIndex node = Programs()->ClientProgramsModel()->FindProgram(prog);
        ASSERT_TRUE(node.isValid());
        ClickWidget(tree->viewport(), tree->visualRect(node).center());

        ClickWidget(bar, bar->tabRect(TMainFrm::PG_ProgramConfiguration).center());
        ASSERT_EQ(Frm->ActivePage(), TMainFrm::PG_ProgramConfiguration);
        QTreeView* custom = Config()->ListView(TProgramConfigPage::LIST_CUSTOM);
        ClickWidget(custom->viewport(), custom->visualRect(custom->model()->index(0, 0)).center());
        QTabBar* inner = Config()->Tabs()->tabBar();
        ClickWidget(inner, inner->tabRect(TProgramConfigPage::TAB_DAYS).center());
        ASSERT_EQ(Config()->Tabs()->currentIndex(), TProgramConfigPage::TAB_DAYS);
        QTest::qWait(100);
    }

    // ---------------------------------------------------------------- the user's hands

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Rng); }

    /// The session grids the user sees now.
    QList<TSessionGridView*> Grids() const {
        QList<TSessionGridView*> grids;
        if (TFullConfigForm* full = FullWindow()) {
            for (int k = 0; k < full->DayGrids()->GridCount(); ++k)
                if (full->DayGrids()->Grid(k)->isVisible()) grids << full->DayGrids()->Grid(k);
            return grids;
        }
        const QWidget* window = Frm.get();
        for (TSessionGridView* g : Frm->findChildren<TSessionGridView*>())
            if (g->isVisible() && g->window() == window) grids << g;
        return grids;
    }
    QList<TSourceListBox*> SourceLists() const {
        QList<TSourceListBox*> lists;
        QWidget* window = FullWindow() ? static_cast<QWidget*>(FullWindow()) : Frm.get();
        for (TSourceListBox* l : window->findChildren<TSourceListBox*>())
            if (l->isVisible() && l->window() == window) lists << l;
        return lists;
    }

    /// Whether a press at `global` lands where this stream may press: never inside an open
    /// list or menu, only on a widget of `allowed`.
    static bool MayPressAt(QPoint global, QWidget* allowed) {
        if (QWidget* popup = QApplication::activePopupWidget();
            popup && popup->geometry().contains(global))
            return false;
        QWidget* at = QApplication::widgetAt(global);
        return at && (at == allowed || allowed->isAncestorOf(at));
    }

    static QString Name(QWidget* w) {
        if (!w) return QStringLiteral("nothing");
        QString name = w->objectName();
        for (QWidget* p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
            name = p->objectName();
        return name;
    }

    /// Where the system sends a press at `global`: an open list or menu holds the pointer
    /// and takes every press (one outside closes it, and the press is then replayed).
    static QWidget* PressTarget(QPoint global) {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        return QApplication::widgetAt(global);
    }

    void Press(QPoint global, Qt::MouseButton button, const QString& what) {
        QWidget* at = PressTarget(global);
        Log << QStringLiteral("%1 %2 press %3 at %4,%5")
                   .arg(Done)
                   .arg(button == Qt::LeftButton ? "left" : "right", what)
                   .arg(global.x())
                   .arg(global.y());
        QTest::mouseMove(at, at->mapFromGlobal(global));
        QTest::mousePress(at, button, Qt::NoModifier, at->mapFromGlobal(global));
        Held = global;
        HeldButton = button;
    }

    void Release() {
        const QPoint global = *Held;
        Held.reset();
        QWidget* target = QWidget::mouseGrabber();
        if (!target) target = PressTarget(global);
        if (!target) target = QApplication::activeWindow();
        if (!target) return;
        Log << QStringLiteral("%1 release").arg(Done);
        QTest::mouseRelease(target, HeldButton, Qt::NoModifier, target->mapFromGlobal(global));
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers mods, const char* name) {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = QApplication::activeModalWidget();
        if (target && target->focusWidget() && !QApplication::activePopupWidget())
            target = target->focusWidget();
        if (!target) target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        if (!target) return;
        Log << QStringLiteral("%1 key %2 on %3").arg(Done).arg(name, Name(target));
        QTest::keyClick(target, key, mods);
    }

    void Wheel(QPoint global, int steps, const QString& what) {
        QWidget* at = QApplication::widgetAt(global);
        if (!at || !at->window()->windowHandle()) return;
        if (QWidget* popup = QApplication::activePopupWidget();
            popup && !popup->geometry().contains(global))
            return;
        Log << QStringLiteral("%1 wheel %2 over %3").arg(Done).arg(steps).arg(what);
        QWindow* window = at->window()->windowHandle();
        // Through the window, as the system delivers it: the window finds the widget under
        // the pointer and passes an ignored turn on to its parents.
        QWheelEvent turn(window->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(),
                         QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        QCoreApplication::sendEvent(window, &turn);
        QCoreApplication::processEvents();
    }

    /// A point in a random cell of a random grid, with the grid; nothing when none is shown.
    std::optional<std::pair<QPoint, TSessionGridView*>> RandomCell() {
        const auto grids = Grids();
        if (grids.isEmpty()) return std::nullopt;
        TSessionGridView* g = grids[Pick(int(grids.size()))];
        const int rows = g->model()->rowCount(), cols = g->model()->columnCount();
        if (rows == 0) return std::nullopt;
        const QModelIndex cell = g->model()->index(Pick(rows), Pick(cols));
        const QRect r = g->visualRect(cell);
        if (r.isEmpty()) return std::nullopt;
        return std::make_pair(g->viewport()->mapToGlobal(r.center()), g);
    }

    /// One event of the stream; false when the drawn event cannot happen now (drawn again).
    bool OneEvent() {
        if (Held) {
            Release();
            return true;
        }
        if (!Level3 && Done >= Total / 2) {
            if (FullWindow()) return CloseFullWindow();
            Level3 = true;
            Log << QStringLiteral("%1 level 3").arg(Done);
            User.CurrentAccessLevel = LEVEL_3;
            Frm->ApplyAccessLevel();
            return true;
        }
        const int roll = Pick(100);
        if (Frm->ActivePage() == TMainFrm::PG_Programs && !FullWindow() && roll < 50 &&
            (Pick(5) == 0 || Programs()->findChild<TSessionGridView*>()->model()->rowCount() == 0))
            return ClientProgramNode();
        if (!FullWindow() && Frm->ActivePage() == TMainFrm::PG_ProgramConfiguration &&
            Config()->Tabs()->currentIndex() == TProgramConfigPage::TAB_EDIT && roll < 40) {
            // No grid on this tab: on to the "Days" tab or into the full window, once the
            // program is selected again (showing the page fills its lists afresh).
            QTreeView* custom = Config()->ListView(TProgramConfigPage::LIST_CUSTOM);
            if (!custom->selectionModel()->hasSelection()) {
                const QRect r = custom->visualRect(custom->model()->index(0, 0));
                const QPoint global = custom->viewport()->mapToGlobal(r.center());
                if (r.isEmpty() || !MayPressAt(global, custom)) return false;
                Press(global, Qt::LeftButton, QStringLiteral("the CUSTOM program"));
                return true;
            }
            if (Pick(3) == 0) return OpenFullWindow();
            QTabBar* inner = Config()->Tabs()->tabBar();
            const QPoint global = inner->mapToGlobal(inner->tabRect(1).center());
            if (!MayPressAt(global, inner)) return false;
            Press(global, Qt::LeftButton, QStringLiteral("inner tab 1"));
            return true;
        }
        if (roll < 40) {  // press on a cell (the release is the next event)
            const auto cell = RandomCell();
            if (!cell || !MayPressAt(cell->first, cell->second)) return false;
            Press(cell->first, Qt::LeftButton, cell->second->objectName());
        } else if (roll < 47) {  // right button on a cell
            const auto cell = RandomCell();
            if (!cell || !MayPressAt(cell->first, cell->second)) return false;
            Press(cell->first, Qt::RightButton, cell->second->objectName());
        } else if (roll < 52) {  // a header
            const auto grids = Grids();
            if (grids.isEmpty()) return false;
            TSessionGridView* g = grids[Pick(int(grids.size()))];
            QHeaderView* h = g->header();
            const int section = Pick(h->count());
            const QPoint local(h->sectionViewportPosition(section) + h->sectionSize(section) / 2,
                               h->height() / 2);
            const QPoint global = h->viewport()->mapToGlobal(local);
            if (!MayPressAt(global, h)) return false;
            Press(global, Qt::LeftButton, g->objectName() + QStringLiteral(" header"));
        } else if (roll < 60) {  // a source list, either button
            const auto lists = SourceLists();
            if (lists.isEmpty()) return false;
            TSourceListBox* l = lists[Pick(int(lists.size()))];
            const QRect r = l->viewport()->rect();
            const QPoint global = l->viewport()->mapToGlobal(
                QPoint(Pick(std::max(1, r.width())), Pick(std::max(1, r.height()))));
            if (!MayPressAt(global, l)) return false;
            Press(global, Pick(4) == 0 ? Qt::RightButton : Qt::LeftButton,
                  QStringLiteral("source list"));
        } else if (roll < 69) {  // the wheel over a cell or over the open editor
            const auto cell = RandomCell();
            if (!cell) return false;
            QPoint at = cell->first;
            for (TSessionGridView* g : Grids())
                if (QWidget* editor = OpenCellEditor(g); editor && Pick(2) == 0)
                    at = editor->mapToGlobal(editor->rect().center());
            Wheel(at, Pick(2) == 0 ? 1 : -1, Name(QApplication::widgetAt(at)));
        } else if (roll < 77) {
            Key(Qt::Key_Escape, Qt::NoModifier, "Escape");
        } else if (roll < 84) {
            Key(Qt::Key_Tab, Qt::NoModifier, "Tab");
        } else if (roll < 88) {
            Key(Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab");
        } else if (roll < 91) {  // inner tab
            if (FullWindow() || Frm->ActivePage() != TMainFrm::PG_ProgramConfiguration)
                return false;
            QTabBar* inner = Config()->Tabs()->tabBar();
            const int tab = Pick(2);
            const QPoint global = inner->mapToGlobal(inner->tabRect(tab).center());
            if (!MayPressAt(global, inner)) return false;
            Press(global, Qt::LeftButton, QStringLiteral("inner tab %1").arg(tab));
        } else if (roll < 94) {  // page
            if (FullWindow()) return false;
            const int page =
                Pick(2) == 0 ? TMainFrm::PG_Programs : TMainFrm::PG_ProgramConfiguration;
            const QPoint global = PageBar()->mapToGlobal(PageBar()->tabRect(page).center());
            if (!MayPressAt(global, PageBar())) return false;
            Press(global, Qt::LeftButton, QStringLiteral("page %1").arg(page));
        } else if (roll < 99) {  // the full window opens (from the "Edit Programs" tab)
            return OpenFullWindow();
        } else {
            return CloseFullWindow();
        }
        return true;
    }

    /// On the Programs page: a press on a node of the client's programs (which shows a
    /// day in the session grid); the client is chosen again first when the page forgot it.
    bool ClientProgramNode() {
        auto* combo = Programs()->findChild<QComboBox*>(QStringLiteral("ClientComboBox"));
        TProgramListModel* model = Programs()->ClientProgramsModel();
        if (model->rowCount() == 0) {
            Log << QStringLiteral("%1 the client chosen").arg(Done);
            combo->setCurrentIndex(combo->findData(ClientID));
            return true;
        }
        auto* tree = Programs()->findChild<QTreeView*>(QStringLiteral("ClientProgsTree"));
        QList<QModelIndex> nodes;
        for (QModelIndex i = model->index(0, 0); i.isValid(); i = tree->indexBelow(i)) nodes << i;
        const QModelIndex node = nodes[Pick(int(nodes.size()))];
        const QRect r = tree->visualRect(node);
        if (r.isEmpty()) return false;
        const QPoint global = tree->viewport()->mapToGlobal(r.center());
        if (!MayPressAt(global, tree)) return false;
        Press(global, Qt::LeftButton, QStringLiteral("client program node"));
        return true;
    }

    /// Towards the full window: to its page, to the "Edit Programs" tab, then its button.
    bool OpenFullWindow() {
        if (FullWindow()) return false;
        if (Frm->ActivePage() != TMainFrm::PG_ProgramConfiguration) {
            const QPoint global = PageBar()->mapToGlobal(
                PageBar()->tabRect(TMainFrm::PG_ProgramConfiguration).center());
            if (!MayPressAt(global, PageBar())) return false;
            Press(global, Qt::LeftButton, QStringLiteral("page 2"));
            return true;
        }
        if (Config()->Tabs()->currentIndex() != TProgramConfigPage::TAB_EDIT) {
            QTabBar* inner = Config()->Tabs()->tabBar();
            const QPoint global = inner->mapToGlobal(inner->tabRect(0).center());
            if (!MayPressAt(global, inner)) return false;
            Press(global, Qt::LeftButton, QStringLiteral("inner tab 0"));
            return true;
        }
        auto* button = Config()->findChild<QAbstractButton*>(QStringLiteral("ConfigureFullBtn"));
        const QPoint global = button->mapToGlobal(button->rect().center());
        if (!button->isVisible() || !MayPressAt(global, button)) return false;
        Press(global, Qt::LeftButton, QStringLiteral("open the full window"));
        return true;
    }

    bool CloseFullWindow() {
        TFullConfigForm* full = FullWindow();
        if (!full) return false;
        auto* button = full->findChild<QAbstractButton*>(QStringLiteral("CloseBtn"));
        const QPoint global = button->mapToGlobal(button->rect().center());
        if (!MayPressAt(global, button)) {
            // An open list or menu covers the button: Escape closes it first.
            Key(Qt::Key_Escape, Qt::NoModifier, "Escape");
            return true;
        }
        Press(global, Qt::LeftButton, QStringLiteral("close the full window"));
        return true;
    }

    /// The next event after a short pause; the chain goes on inside the full window's own
    /// event loop while it is open.
    void Next() {
        if (Done >= Total && !Held) {
            Finish();
            return;
        }
        QTimer::singleShot(Pick(3) == 0 ? 25 : 3, [this] { Next(); });
        for (int tries = 0; tries < 20; ++tries)
            if (OneEvent()) break;
        ++Done;
    }

    /// Lets go of everything as a user leaving would: the full window closed, the
    /// "Edit Programs" tab and the pages visited.
    void Finish() {
        if (FullWindow()) {
            CloseFullWindow();
            QTimer::singleShot(150, [this] {
                if (Held) Release();
                Finish();
            });
            return;
        }
        Finished = true;
    }

    void Run(unsigned seed, int events) {
        Rng.seed(seed);
        Total = events;
        const QString file = Dir.File("Data.db");
        const QByteArray before = FileBytes(file);
        const auto tablesBefore = DumpAll(Db.Db());
        QTimer::singleShot(0, [this] { Next(); });
        const bool finished = QTest::qWaitFor([this] { return Finished; }, 10 * 60 * 1000);
        // A user's last steps: away from the grids, which ends any edit still open.
        for (int i = 0; i < 3; ++i) {
            if (QApplication::activePopupWidget()) Key(Qt::Key_Escape, Qt::NoModifier, "Escape");
            QTest::qWait(120);
        }
        QTabBar* bar = PageBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->tabRect(TMainFrm::PG_ProgramConfiguration).center());
        QTabBar* inner = Config()->Tabs()->tabBar();
        QTest::mouseClick(inner, Qt::LeftButton, {},
                          inner->tabRect(TProgramConfigPage::TAB_EDIT).center());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(TMainFrm::PG_Programs).center());
        QTest::qWait(300);
        const auto tablesAfter = DumpAll(Db.Db());
        Frm.reset();
        const bool same = FileBytes(file) == before;
        if (qEnvironmentVariableIsSet("VELQUIN_RANDOM_LOG"))
            fprintf(stderr, "%s\n", qPrintable(Log.join('\n')));
        if (finished && same) return;
        QStringList changes;
        for (auto it = tablesAfter.cbegin(); it != tablesAfter.cend(); ++it)
            for (const QString& c : TableChanges(
                     tablesBefore.value(it.key()), it.value(),
                     [&](qint64 id) { return it.key() + QLatin1Char('#') + QString::number(id); }))
                changes << c;
        ADD_FAILURE() << (finished ? "the database file changed" : "the run did not finish")
                      << "; seed " << seed << ", " << events << " events\n"
                      << "changed: " << changes.join(", ").toStdString() << "\n"
                      << "replay: VELQUIN_RANDOM_SEED=" << seed << "\n"
                      << Log.join('\n').toStdString();
    }
};

TEST_F(RandomInput, Seed1) {
    Run(1, kDefaultEvents);
}

TEST_F(RandomInput, Seed20261213) {
    Run(20261213, kDefaultEvents);
}

TEST_F(RandomInput, Seed777) {
    Run(777, kDefaultEvents);
}

TEST_F(RandomInput, SeedFromEnvironment) {
    bool ok = false;
    const unsigned seed = qEnvironmentVariable("VELQUIN_RANDOM_SEED").toUInt(&ok);
    if (!ok) GTEST_SKIP() << "VELQUIN_RANDOM_SEED is not set";
    const int events = qEnvironmentVariableIntValue("VELQUIN_RANDOM_EVENTS");
    Run(seed, events > 0 ? events : kDefaultEvents);
}

}  // namespace
