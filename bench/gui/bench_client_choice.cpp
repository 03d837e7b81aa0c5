// Finding a client on the Programs page of a large practice (make_bench_db.sh, any scale)
// and of a small one (two clients): one key typed into the client choice until its matches
// are listed, and a match picked with Down and Return until the client's programs are listed.
// Each is one user action that should take at most one frame (16 ms).
//
// Usage: bench_client_choice --large-dir DIR [google benchmark flags]   (runs headless)

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <memory>

#include "AppContext.h"
#include "ClientChoice.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "ProgramListModel.h"
#include "User_u.h"

using namespace velquin;

namespace {

QString gLargeDir;
QString gSmallDir;

/// A database and a shown Programs page on it.
struct TPageWorld {
    TFolders Folders;
    TStderrMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
    TUserSession User;
    TAppContext Ctx;
    std::unique_ptr<TClientProgramsPage> Page;
    TClientChoice* Choice = nullptr;

    TPageWorld(const QString& dir, bool large) : Folders{dir, dir} {
        Db.DataModuleCreate();
        if (!large) {
            // The names the large practice's clients carry.
            const int client = Db.InsertClient("Client00001", "First1", "C1");
            Db.InsertClient("Client00002", "First2", "C2");
            const int program =
                Db.CreateNewTherapy("Program 0", 3, "", false, 0, "Alias 0", -1, false, false,
                                    QDateTime::currentDateTime(), false, 0);
            Db.UpdateTherapyClientID(program, client);
            Db.InsertTherapyDays(program, 0, 3, true);
        }
        Ctx.Folders = Folders;
        Ctx.Boxes = &Boxes;
        Ctx.DataDef = &DataDef;
        Ctx.Db = &Db;
        Ctx.User = &User;
        Page = std::make_unique<TClientProgramsPage>(Ctx);
        Page->resize(1300, 850);
        Page->show();
        Page->PageShown();
        Choice = Page->ClientChoice();
        Choice->setFocus();
        QCoreApplication::processEvents();
    }

    /// A key pressed where a real one goes: the match popup while it is shown, else the
    /// choice (which has the focus).
    void Key(Qt::Key key) {
        QWidget* target = QApplication::activePopupWidget();
        QTest::keyClick(target ? target : static_cast<QWidget*>(Choice), key);
    }

    /// Starts a search anew: the field emptied, no popup.
    void ClearField() {
        Choice->MatchCompleter()->popup()->hide();
        Choice->lineEdit()->clear();
        Choice->Matches()->SetSearchText(QString());
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<TPageWorld> Worlds[2];

TPageWorld& World(bool large) {
    auto& w = Worlds[large ? 1 : 0];
    if (!w) w = std::make_unique<TPageWorld>(large ? gLargeDir : gSmallDir, large);
    return *w;
}

// One key typed: the first one into the empty field (narrow:0; every client matches "c"), or
// the one that narrows "lient0001" (Client00010 to Client00019) to Client00012 (narrow:1).
void BM_TypeOneKey(benchmark::State& state) {
    TPageWorld& w = World(state.range(0) != 0);
    const bool narrow = state.range(1) != 0;
    int matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.ClearField();
        if (narrow) QTest::keyClicks(w.Choice, QStringLiteral("lient0001"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.Key(narrow ? Qt::Key_2 : Qt::Key_C);
        QCoreApplication::processEvents();
        matches = w.Choice->Matches()->rowCount();
    }
    state.counters["matches"] = matches;
}

// The first match picked with the keyboard until the client's programs are listed.
void BM_PickMatch(benchmark::State& state) {
    TPageWorld& w = World(state.range(0) != 0);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.Page->SelectClient(-1);
        w.ClearField();
        // Another client every pass, so its programs are read anew.
        const QString typed =
            state.range(0) != 0
                ? QStringLiteral("client%1").arg(1 + (next * 37) % 19999, 5, 10, QLatin1Char('0'))
                : QStringLiteral("client0000%1").arg(1 + next % 2);
        ++next;
        QTest::keyClicks(w.Choice, typed);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        w.Key(Qt::Key_Down);
        w.Key(Qt::Key_Return);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.Page->ClientProgramsModel()->rowCount());
    }
    if (w.Page->CurrentClientID() < 0) state.SkipWithError("no client was picked");
    state.counters["programs"] = w.Page->ClientProgramsModel()->rowCount();
}

}  // namespace

BENCHMARK(BM_TypeOneKey)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"large", "narrow"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickMatch)->Arg(0)->Arg(1)->ArgNames({"large"})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--large-dir") == 0)
            gLargeDir = QString::fromLocal8Bit(argv[i + 1]);
    if (gLargeDir.isEmpty()) {
        std::fprintf(stderr, "usage: bench_client_choice --large-dir DIR [benchmark flags]\n");
        return 1;
    }
    if (!QFileInfo::exists(QDir(gLargeDir).filePath(QStringLiteral("Data.db")))) {
        std::fprintf(stderr, "bench_client_choice: no Data.db in %s (make_bench_db.sh)\n",
                     qPrintable(gLargeDir));
        return 1;
    }
    QTemporaryDir small;
    gSmallDir = small.path();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& w : Worlds) w.reset();
    return 0;
}
