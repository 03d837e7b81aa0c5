// Several workstations of one practice on one database server, on a real X server: two
// command lines and the open window writing at once leave every program whole and fail no
// operation, and of two edits of one session the later one stands; two windows in two
// processes show what the other commits, the user's selection kept.
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <atomic>
#include <memory>
#include <thread>

#include "ClientChoice.h"
#include "ClientProgramsPage.h"
#include "Data_def.h"
#include "DayGridSet.h"
#include "EngineParam.h"
#include "Eventually.h"
#include "GridData.h"
#include "GridInput.h"
#include "GuiTestSupport.h"
#include "NewProgFrm.h"
#include "PgServer.h"
#include "Postgres.h"
#include "ProcessSupport.h"
#include "ProgramConfigPage.h"
#include "ProgramListModel.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"
#include "WholePrograms.h"

namespace velquin::test {
namespace {

/// One practice on the tests' server, its program folder naming it, and the window of one
/// workstation on it; the rows every writer works on are made before the window starts.
class Workstation : public ShellTest, public ::testing::WithParamInterface<TDbEngine> {
protected:
    QString Practice;
    TempDir Work;
    int Source = -1;     ///< SR template, 3 days: what everyone copies
    int Shared = -1;     ///< CUSTOM template, 4 days: days pasted and cells edited by all
    int Client = -1;     ///< the window's client
    int AnnaWeek = -1;   ///< the client's program, its day 1 shown in the window
    QString DataFile;    ///< a program data file everyone imports
    QString ImportFrom;  ///< another practice's database everyone imports from

    void SetUp() override {
        Practice = ServerPracticeIn(Dir.Path());
        ASSERT_FALSE(Practice.isEmpty());
        {
            TFolders folders{Dir.Path(), Dir.Path()};
            TScriptedMessageBoxes boxes;
            TDataDef dataDef;
            TDBDataModule db(folders, boxes, dataDef);
            ASSERT_TRUE(db.DataModuleCreate());
            const QDateTime now = QDateTime::currentDateTime();
            Source =
                db.CreateNewTherapy("Source", 3, "", true, 0, "", -1, false, false, now, false, 0);
            db.InsertTherapyDays(Source, 0, 3, true);
            Shared =
                db.CreateNewTherapy("Shared", 4, "", true, 0, "", -1, false, false, now, true, 0);
            db.InsertTherapyDays(Shared, 0, 4, true);
            Client = db.InsertClient("Rossi", "Anna", "AR");
            AnnaWeek = db.InsertClientProgram(Source, Client, "Anna week", "Rossi Anna", now);
            db.CopyTherapyDays(Source, AnnaWeek, 3);
        }
        {
            // Another practice's file: a customized template and a client with a program.
            TFolders folders{Work.Path(), Work.Path()};
            TScriptedMessageBoxes boxes;
            TDataDef dataDef;
            TDBDataModule other(folders, boxes, dataDef);
            ASSERT_TRUE(other.DataModuleCreate());
            const QDateTime now = QDateTime::currentDateTime();
            const int t = other.CreateNewTherapy("Imported", 2, "", true, 0, "", -1, false, false,
                                                 now, true, 0);
            other.InsertTherapyDays(t, 0, 2, true);
            const int c = other.InsertClient("Bianchi", "Luca", "");
            const int p = other.InsertClientProgram(t, c, "Luca days", "Bianchi Luca", now);
            other.CopyTherapyDays(t, p, 2);
            ImportFrom = Work.File("Data.db");
        }
        DataFile = Work.File("p.dat");
        const TToolRun out =
            Cli({"export-program", QString::number(Shared), DataFile, "--level", "Level 1"});
        ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    }

    void TearDown() override { Manager.reset(); }

    TToolRun Cli(QStringList args) const {
        args.insert(1, Dir.Path());
        args.insert(1, QStringLiteral("--program-dir"));
        return RunTool(QStringLiteral(CLI_EXE), args);
    }

    /// A connection of the test's own to the practice.
    std::unique_ptr<TPgDb> Look() const {
        auto db = std::make_unique<TPgDb>();
        EXPECT_TRUE(db->Open(Practice)) << db->LastError().toStdString();
        return db;
    }

    static long long Count(TDbConnection& db, const QString& sql, int id) {
        auto q = db.Prepare(sql);
        q.Bind(1, id);
        return q.Step() ? q.Int(0) : -1;
    }

    // ------------------------------------------------------------ the window, by hand

    TMainFrm* Frm = nullptr;
    TClientProgramsPage* Page = nullptr;

    void StartWindow() {
        Frm = Start();
        ASSERT_NE(Frm, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowActive(Frm));
        Page = Frm->ClientProgramsPage();
        ASSERT_NE(Page, nullptr);
        ASSERT_NO_FATAL_FAILURE(ChooseClient());
    }

    /// The client chosen with the keys, as a user picks one: part of the name typed into the
    /// client choice, the first match taken with Down and Return.
    void ChooseClient() {
        TClientChoice* choice = Page->ClientChoice();
        QTest::mouseClick(choice->lineEdit(), Qt::LeftButton);
        QTest::keyClick(choice->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(choice->lineEdit(), QStringLiteral("rossi"));
        ASSERT_EVENTUALLY(choice->MatchCompleter()->popup()->isVisible());
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Return);
        ASSERT_EVENTUALLY(Page->CurrentClientID() == Client);
        ASSERT_EVENTUALLY(!choice->MatchCompleter()->popup()->isVisible());
    }

    template <typename T>
    T* Find(QObject* in, const char* name) {
        T* w = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static void Click(QAbstractItemView* view, const QModelIndex& index) {
        ASSERT_TRUE(index.isValid());
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(index).center());
    }

    /// Day `day` of the client program `prog` shown with a click on its node.
    void ShowDay(int prog, int day) {
        auto* tree = Find<QTreeView>(Page, "ClientProgsTree");
        TProgramListModel* m = Page->ClientProgramsModel();
        ASSERT_EVENTUALLY(m->FindProgram(prog).isValid());
        if (!tree->isExpanded(m->FindProgram(prog))) {
            // The program's node clicked, then opened with the right arrow key.
            ASSERT_NO_FATAL_FAILURE(Click(tree, m->FindProgram(prog)));
            QTest::keyClick(tree, Qt::Key_Right);
        }
        ASSERT_EVENTUALLY(m->rowCount(m->FindProgram(prog)) > 0);
        ASSERT_NO_FATAL_FAILURE(Click(tree, m->index(day - 1, 0, m->FindProgram(prog))));
        ASSERT_EVENTUALLY(Page->ShownProgramID() == prog && Page->ShownDay() == day);
    }

    /// A cell of the shown day edited: a click opens its editor, the value is picked from
    /// the open list (or typed), Enter writes it.
    void EditShownCell(int row, int column, const QString& value) {
        auto* view = Find<TSessionGridView>(Page, "SessionInfoVTree");
        const QModelIndex cell = Page->SessionInfoModel()->index(row, column);
        ASSERT_TRUE(cell.isValid());
        view->scrollTo(cell);
        PressCell(view, cell);
        ReleaseCell(view, cell);
        QWidget* editor = nullptr;
        ASSERT_EVENTUALLY((editor = OpenCellEditor(view)) != nullptr);
        if (QAbstractItemView* list = OpenList(editor)) {
            PickInOpenList(list, value);
            ASSERT_EVENTUALLY(!OpenList(editor));
        } else {
            // Typed, the list completes "1" to "12": Delete takes the completion away.
            TypeIntoEditor(editor, value);
            PressKey(Qt::Key_Delete);
        }
        PressKey(Qt::Key_Return);
        ASSERT_EVENTUALLY(OpenCellEditor(view) == nullptr);
    }

    /// The SR template `templ` given to the client with the copy button, its dialog
    /// answered with the keys and its OK button.
    void CopyToClient(int templ, const QString& name) {
        auto* sr = Find<QTreeView>(Page, "SRList");
        ASSERT_NO_FATAL_FAILURE(Click(sr, Page->TemplateListModel(0)->FindProgram(templ)));
        auto* copy = Find<QToolButton>(Page, "CopyBtn");
        ASSERT_TRUE(copy->isEnabled());
        // The answer outlives this call should the dialog never come.
        auto answered = std::make_shared<bool>(false);
        WhenModal<TNewProgForm>([answered, name](TNewProgForm* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("ProgNameEdit"));
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, name);
            QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("OKButton")),
                              Qt::LeftButton);
            *answered = true;
        });
        QTest::mouseClick(copy, Qt::LeftButton);
        ASSERT_TRUE(*answered);
    }

    /// A client program deleted with a click on its node and the delete button.
    void DeleteClientProgram(int prog) {
        auto* tree = Find<QTreeView>(Page, "ClientProgsTree");
        ASSERT_EVENTUALLY(Page->ClientProgramsModel()->FindProgram(prog).isValid());
        ASSERT_NO_FATAL_FAILURE(Click(tree, Page->ClientProgramsModel()->FindProgram(prog)));
        QTest::mouseClick(Find<QToolButton>(Page, "DelClientProgBtn"), Qt::LeftButton);
    }

    /// On the Program Configuration page: day 1 of the CUSTOM template `name` copied with
    /// "#" and Ctrl+C, pasted with Ctrl+V onto day `toGrid` + 1; back to the Programs page.
    void PasteDayOnConfigPage(const QString& name, int toGrid) {
        ClickPage(Frm, TMainFrm::PG_ProgramConfiguration);
        TProgramConfigPage* config = Frm->ProgramConfigPage();
        ASSERT_NE(config, nullptr);
        QTreeView* custom = config->ListView(TProgramConfigPage::LIST_CUSTOM);
        QModelIndex node;
        ASSERT_EVENTUALLY((node = NodeNamed(custom, name)).isValid());
        ASSERT_NO_FATAL_FAILURE(Click(custom, node));
        QTabBar* tabs = config->Tabs()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                          tabs->tabRect(TProgramConfigPage::TAB_DAYS).center());
        TDayGridSet* grids = config->DayGrids();
        ASSERT_EVENTUALLY(grids->DayOf(0) == 1 && grids->Model(0)->rowCount() == 4);
        TSessionGridView* from = grids->Grid(0);
        QHeaderView* header = from->header();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(COL_NR) + 5, header->height() / 2));
        ASSERT_EQ(from->selectionModel()->selectedRows().size(), 4);
        QTest::keyClick(from, Qt::Key_C, Qt::ControlModifier);
        TSessionGridView* to = grids->Grid(toGrid);
        const QModelIndex target = grids->Model(toGrid)->index(0, COL_SOURCE);
        QTest::mouseClick(to->viewport(), Qt::LeftButton, Qt::NoModifier,
                          to->visualRect(target).center());
        for (int tries = 0; tries < 5 && OpenCellEditor(to); ++tries) {
            PressKey(Qt::Key_Escape);
            QTest::qWait(50);
        }
        QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier);
        // The Programs page shown again starts without a client: the user chooses one.
        ClickPage(Frm, TMainFrm::PG_Programs);
        ASSERT_NO_FATAL_FAILURE(ChooseClient());
    }

    static QModelIndex NodeNamed(QAbstractItemView* view, const QString& name) {
        const QAbstractItemModel* m = view->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString().endsWith(name)) return m->index(r, 0);
        return {};
    }
};

VELQUIN_ON_THE_SERVER(Workstation);

/// What one command line did: the programs it made and has not deleted, the ones it deleted,
/// and every operation that failed.
struct TWriterLog {
    QList<int> Live, Deleted;
    QStringList Failures;
    int Done = 0;
};

TEST_P(Workstation, TwoCommandLinesAndTheWindowWritingAtOnceLeaveEveryProgramWhole) {
    // VELQUIN_CONCURRENCY_OPS asks each writer for a longer run (1000 for the full test).
    const int ops = qEnvironmentVariableIntValue("VELQUIN_CONCURRENCY_OPS") > 0
                        ? qEnvironmentVariableIntValue("VELQUIN_CONCURRENCY_OPS")
                        : 16;
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    ASSERT_NO_FATAL_FAILURE(ShowDay(AnnaWeek, 1));
    const int annaSession = Db().GetSessionID(AnnaWeek, 1, 1);

    // Each command line runs the mixed writing operations in turn, each a process of its own.
    TWriterLog logs[2];
    std::atomic<int> running{2};
    auto writer = [&](int w) {
        TWriterLog& log = logs[w];
        const QRegularExpression made(QStringLiteral("(copied|created)=(\\d+)"));
        for (int i = 0; i < ops; ++i) {
            const QString name = QStringLiteral("W%1 op %2").arg(w).arg(i);
            QStringList args;
            switch (i % 8) {
                case 0:
                    args = {"copy-program", QString::number(Source), name, "--days",
                            QString::number(1 + i % 5)};
                    break;
                case 1:
                    args = {"new-program", name, "--days", QString::number(1 + i % 3)};
                    break;
                case 2:
                    // The oldest program this command line made goes again.
                    if (log.Live.isEmpty()) continue;
                    args = {"delete-program", QString::number(log.Live.front())};
                    break;
                case 3:
                    args = {"paste-day", QString::number(Source), QString::number(1 + w),
                            QString::number(Shared), QString::number(2 + (i / 8) % 3)};
                    break;
                case 4:
                    args = {"import-db", ImportFrom, "--custom-and-clients"};
                    break;
                case 5:
                    args = {"import-program", DataFile, "--as-level", "Level 4"};
                    break;
                case 6:
                    args = {"new-client", name, "Client", "--program", QString::number(Source)};
                    break;
                case 7:
                    // The session the window edits too, and one of the shared template's.
                    args = {"set-session", QString::number(i % 16 == 7 ? AnnaWeek : Shared),
                            "1",           "1",
                            "delay",       QString::number(i % 13)};
                    break;
            }
            const TToolRun run = Cli(args);
            ++log.Done;
            if (run.ExitCode != 0) {
                log.Failures << args.join(' ') + QStringLiteral(": ") + run.Err;
                continue;
            }
            const QRegularExpressionMatch match = made.match(run.Out);
            if (match.hasMatch()) log.Live << match.captured(2).toInt();
            if (args.front() == "delete-program") log.Deleted << log.Live.takeFirst();
        }
        --running;
    };
    std::thread first(writer, 0), second(writer, 1);

    // The window's hand meanwhile: cell edits of the shown day, copies to the client, the
    // copies deleted again, a day pasted; as long as the command lines write, at least `ops`.
    QList<int> windowMade;
    int windowOps = 0;
    for (; (running > 0 || windowOps < ops) && !HasFatalFailure() && windowOps < 4 * ops;
         ++windowOps) {
        const auto before = Db().ClientPrograms(Client);
        switch (windowOps % 4) {
            case 0: {
                // Session 1 is the command lines' too; the others are the window's alone.
                const int row = (windowOps / 4) % 4;
                ShowDay(AnnaWeek, 1);
                EditShownCell(row, COL_D, QString::number(windowOps % 13));
                if (row > 0) {
                    EXPECT_EQ(Db().Sessions4Prog(AnnaWeek, 1)[row].Delay, windowOps % 13);
                }
                break;
            }
            case 1: {
                CopyToClient(Source, QStringLiteral("Window %1").arg(windowOps));
                for (const auto& p : Db().ClientPrograms(Client))
                    if (p.Name == QStringLiteral("Window %1").arg(windowOps)) windowMade << p.ID;
                EXPECT_EQ(Db().ClientPrograms(Client).size(), before.size() + 1);
                break;
            }
            case 2:
                if (!windowMade.isEmpty()) {
                    DeleteClientProgram(windowMade.front());
                    EXPECT_FALSE(Db().GetTherapy(windowMade.takeFirst()));
                }
                break;
            case 3:
                PasteDayOnConfigPage(QStringLiteral("Shared"), 1 + (windowOps / 4) % 3);
                break;
        }
        QTest::qWait(20);
    }
    first.join();
    second.join();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('\n').toStdString();
    for (const TWriterLog& log : logs) {
        EXPECT_TRUE(log.Failures.isEmpty()) << log.Failures.join('\n').toStdString();
        EXPECT_GE(log.Done, ops - ops / 8 - 1);
    }
    EXPECT_GE(windowOps, ops);
    RecordProperty("window_operations", windowOps);
    RecordProperty("writer_operations", logs[0].Done + logs[1].Done);

    std::unique_ptr<TPgDb> db = Look();
    EXPECT_EQ(BrokenPracticeRules(*db), QStringList());
    // What each writer made is there, whole; what it deleted is gone; no ID came twice.
    QSet<int> ids;
    for (const TWriterLog& log : logs) {
        for (int id : log.Live) {
            EXPECT_EQ(Count(*db, "SELECT count(*) FROM Therapy WHERE ID = ?1", id), 1) << id;
            EXPECT_FALSE(ids.contains(id)) << id;
            ids << id;
        }
        for (int id : log.Deleted) {
            EXPECT_EQ(Count(*db, "SELECT count(*) FROM Therapy WHERE ID = ?1", id), 0) << id;
            EXPECT_EQ(Count(*db, "SELECT count(*) FROM TherapyDays WHERE Therapy_ID = ?1", id), 0);
            EXPECT_FALSE(ids.contains(id)) << id;
            ids << id;
        }
    }
    for (int id : windowMade) {
        EXPECT_EQ(Count(*db, "SELECT count(*) FROM TherapyDays WHERE Therapy_ID = ?1", id), 12);
        EXPECT_FALSE(ids.contains(id)) << id;
    }
    // The window's shown day and lists still stand on what is stored.
    ASSERT_NO_FATAL_FAILURE(ShowDay(AnnaWeek, 1));
    EXPECT_EQ(Page->ClientProgramsModel()->ProgramIDs().size(),
              qsizetype(Db().ClientPrograms(Client).size()));

    // Of two edits of one session from two workstations the later one stands, each
    // without an error: the window's, then a command line's, then the window's again.
    ASSERT_NO_FATAL_FAILURE(EditShownCell(0, COL_D, QStringLiteral("8")));
    EXPECT_EQ(Count(*db, "SELECT Delay FROM Session WHERE ID = ?1", annaSession), 8);
    const TToolRun later = Cli({"set-session", QString::number(AnnaWeek), "1", "1", "delay", "3"});
    ASSERT_EQ(later.ExitCode, 0) << later.Err.toStdString();
    EXPECT_EQ(Count(*db, "SELECT Delay FROM Session WHERE ID = ?1", annaSession), 3);
    ASSERT_EVENTUALLY(Page->SessionInfoModel()->index(0, COL_D).data().toString() == "3");
    ASSERT_NO_FATAL_FAILURE(EditShownCell(0, COL_D, QStringLiteral("11")));
    EXPECT_EQ(Count(*db, "SELECT Delay FROM Session WHERE ID = ?1", annaSession), 11);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('\n').toStdString();
}

// ------------------------------------------------------------------ two windows

/// The other workstation's window, in a process of its own (this test program started again
/// by TwoWindowsInTwoProcessesSeeWhatTheOtherCommits) with a program folder of its own on the
/// same practice. The two take turns through files in a folder they share.
class PeerWindow : public Workstation {
protected:
    QString Sync;

    void SetUp() override {
        Sync = qEnvironmentVariable("VELQUIN_PEER_SYNC");
        Practice = qEnvironmentVariable("VELQUIN_PEER_PRACTICE");
        const QStringList ids = qEnvironmentVariable("VELQUIN_PEER_IDS").split(u',');
        ASSERT_EQ(ids.size(), 3) << "started only by the two-window test";
        Source = ids[0].toInt();
        Client = ids[1].toInt();
        AnnaWeek = ids[2].toInt();
        WriteSettings("[Database]\nPath=" + Practice.toUtf8() + "\n");
    }
};

/// Waits, with the window's events running, for the other process's file `name` in `sync`;
/// false when `other` (if given) ended first or the file never came.
bool AwaitTurn(const QString& sync, const char* name, const QProcess* other = nullptr) {
    const QString path = sync + u'/' + QLatin1String(name);
    return QTest::qWaitFor(
               [&] {
                   return QFile::exists(path) || (other && other->state() == QProcess::NotRunning);
               },
               60000) &&
           QFile::exists(path);
}

void GiveTurn(const QString& sync, const char* name) {
    QFile f(sync + u'/' + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

/// Every session row in ID order, each value with its type (the server's names are not
/// quoted: it keeps them in small letters).
QMap<qint64, QMap<QString, QString>> Sessions(TDbConnection& db) {
    QMap<qint64, QMap<QString, QString>> rows;
    auto q = db.Prepare(QStringLiteral("SELECT * FROM Session ORDER BY ID"));
    while (q.Step()) {
        QMap<QString, QString> row;
        for (int c = 0; c < q.ColumnCount(); ++c) {
            const QVariant v = q.Value(c);
            row.insert(q.ColumnName(c),
                       v.isNull() ? QStringLiteral("NULL")
                                  : QString::fromLatin1(v.typeName()) + u':' + v.toString());
        }
        rows.insert(q.Int(0), row);
    }
    return rows;
}

QStringList ProgramNames(const TProgramListModel* model) {
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->Info(model->index(r, 0))->ProgInfo.ProgName;
    return names;
}

TEST_P(PeerWindow, DISABLED_Window) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    ASSERT_NO_FATAL_FAILURE(ShowDay(AnnaWeek, 1));
    GiveTurn(Sync, "peer-ready");
    // The first window's cell edit shows in this one's shown day, which stays shown.
    ASSERT_TRUE(AwaitTurn(Sync, "first-edited"));
    EXPECT_EVENTUALLY(Page->SessionInfoModel()->index(1, COL_D).data().toString() == "7");
    EXPECT_EQ(Page->ShownProgramID(), AnnaWeek);
    EXPECT_EQ(Page->ShownDay(), 1);
    EXPECT_EQ(Page->CurrentClientID(), Client);
    // Now this one commits: a program for the client and a cell of the shown day.
    ASSERT_NO_FATAL_FAILURE(CopyToClient(Source, QStringLiteral("Peer copy")));
    ASSERT_NO_FATAL_FAILURE(ShowDay(AnnaWeek, 1));
    ASSERT_NO_FATAL_FAILURE(EditShownCell(2, COL_D, QStringLiteral("5")));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('\n').toStdString();
    GiveTurn(Sync, "peer-committed");
    ASSERT_TRUE(AwaitTurn(Sync, "first-done"));
}

VELQUIN_ON_THE_SERVER(PeerWindow);

TEST_P(Workstation, TwoWindowsInTwoProcessesSeeWhatTheOtherCommits) {
    TempDir sync;
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELQUIN_PEER_SYNC", sync.Path());
    env.insert("VELQUIN_PEER_PRACTICE", Practice);
    env.insert("VELQUIN_PEER_IDS",
               QStringLiteral("%1,%2,%3").arg(Source).arg(Client).arg(AnnaWeek));
    env.remove("DISPLAY");
    peer.setProcessEnvironment(env);
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=Engines/PeerWindow.DISABLED_Window/PostgreSQL",
                "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(peer.waitForStarted(10000));
    auto peerOutput = [&] { return QString::fromLocal8Bit(peer.readAll()).toStdString(); };

    ASSERT_NO_FATAL_FAILURE(StartWindow());
    ASSERT_NO_FATAL_FAILURE(ShowDay(AnnaWeek, 1));
    auto* srView = Find<QTreeView>(Page, "SRList");
    auto* clientTree = Find<QTreeView>(Page, "ClientProgsTree");
    TProgramListModel* sr = Page->TemplateListModel(0);
    TProgramListModel* clientProgs = Page->ClientProgramsModel();
    ASSERT_NO_FATAL_FAILURE(Click(srView, sr->FindProgram(Source)));
    ASSERT_NO_FATAL_FAILURE(ShowDay(AnnaWeek, 1));
    ASSERT_TRUE(AwaitTurn(sync.Path(), "peer-ready", &peer)) << peerOutput();

    // This window edits a cell: the other shows it.
    ASSERT_NO_FATAL_FAILURE(EditShownCell(1, COL_D, QStringLiteral("7")));
    // The user's selection in the lists, as it stands before the other's commit.
    auto selection = [&] {
        QStringList out;
        for (const auto& [view, model] :
             {std::pair{srView, sr}, std::pair{clientTree, clientProgs}}) {
            auto node = [&](const QModelIndex& i) {
                return QStringLiteral("%1/%2")
                    .arg(model->Info(i)->ProgInfo.ProgID)
                    .arg(i.parent().isValid() ? i.row() + 1 : 0);
            };
            for (const QModelIndex& i : view->selectionModel()->selectedRows())
                out << view->objectName() + QStringLiteral(" selected ") + node(i);
            if (view->currentIndex().isValid())
                out << view->objectName() + QStringLiteral(" current ") +
                           node(view->currentIndex());
        }
        return out;
    };
    const QStringList selected = selection();
    ASSERT_TRUE(selected.contains(QStringLiteral("ClientProgsTree current %1/1").arg(AnnaWeek)))
        << selected.join(", ").toStdString();
    std::unique_ptr<TPgDb> db = Look();
    const auto before = Sessions(*db);
    GiveTurn(sync.Path(), "first-edited");

    // The other commits a new program of the client and an edit of the shown day: this one
    // shows both without a restart, the user's selection kept.
    ASSERT_TRUE(AwaitTurn(sync.Path(), "peer-committed", &peer)) << peerOutput();
    ASSERT_EVENTUALLY(ProgramNames(clientProgs).contains("Peer copy"));
    ASSERT_EVENTUALLY(Page->SessionInfoModel()->index(2, COL_D).data().toString() == "5");
    EXPECT_EQ(Page->ShownProgramID(), AnnaWeek);
    EXPECT_EQ(Page->ShownDay(), 1);
    EXPECT_EQ(Page->CurrentClientID(), Client);
    EXPECT_EQ(selection(), selected);

    // In the database the other's commit is exactly that: one session's delay and the new
    // program's twelve sessions; nothing else changed.
    const int edited = Db().GetSessionID(AnnaWeek, 1, 3);
    const QStringList changes = TableChanges(before, Sessions(*db), [&](qint64 id) {
        return id == edited ? QStringLiteral("D1S3") : QStringLiteral("other");
    });
    QStringList expected{"D1S3.delay=5"};
    for (int i = 0; i < 12; ++i) expected << "other added";
    EXPECT_EQ(changes, expected);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join('\n').toStdString();

    GiveTurn(sync.Path(), "first-done");
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), 0) << peerOutput();
}

}  // namespace
}  // namespace velquin::test
