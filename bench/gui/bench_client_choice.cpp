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
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "BenchPractice.h"
#include "ClientChoice.h"
#include "ClientProgramsPage.h"
#include "ProgramListModel.h"

using namespace velquin;
using namespace velquin::bench;

namespace {

QString gLargeDir;
QString gSmallDir;

/// A database and a shown Programs page on it.
struct TPageWorld : TBenchPractice<> {
    std::unique_ptr<TClientProgramsPage> Page;
    TClientChoice* Choice = nullptr;

    TPageWorld(const QString& dir, bool large) : TBenchPractice(dir) {
        if (!large) FillTwoClients(Db, 5, 3);
        Page = ShownPage<TClientProgramsPage>(Ctx);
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
    gLargeDir = LargeDir(argc, argv, "bench_client_choice");
    if (gLargeDir.isEmpty()) return 1;
    QTemporaryDir small;
    gSmallDir = small.path();
    const int status = RunBenchmarks(argc, argv);
    for (auto& w : Worlds) w.reset();
    return status;
}
