// The Programs page on a large practice database (made by bench/gui/make_bench_db.sh: 2,000
// clients, 10,000 client programs, 200 templates of 20 days) and on a new database in a
// temporary folder holding only what the operations need (two clients, the first with one
// 20-day program): choosing a client until its programs are listed, and expanding a 20-day
// program with all its days. Targets: at most 100 ms each on the large database.
//
// Usage: bench_clients --large-dir DIR [google benchmark flags]   (runs headless)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <memory>

#include "BenchPractice.h"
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
    int Clients = 0;
    int Program20Days = 1001;  // the large database's first program of client 1

    TPageWorld(const QString& dir, bool large) : TBenchPractice(dir) {
        if (!large) Program20Days = FillTwoClients(Db, 4, 20);
        Clients = static_cast<int>(Db.PatientNames().size());
        Page = ShownPage<TClientProgramsPage>(Ctx);
        QCoreApplication::processEvents();
    }
};

// Both go before the application object does.
std::unique_ptr<TPageWorld> Worlds[2];

std::unique_ptr<TPageWorld>& World(bool large) {
    auto& w = Worlds[large ? 1 : 0];
    if (!w) w = std::make_unique<TPageWorld>(large ? gLargeDir : gSmallDir, large);
    return w;
}

QTreeView* ClientTree(TPageWorld& w) {
    return w.Page->findChild<QTreeView*>(QStringLiteral("ClientProgsTree"));
}

// Choosing a client until its programs are listed and laid out.
void BM_ChooseClient(benchmark::State& state) {
    TPageWorld& w = *World(state.range(0) != 0);
    int next = 0;
    for (auto _ : state) {
        // Another client every pass, so the tree is filled anew each time.
        const bool large = state.range(0) != 0;
        const int client = large ? 1 + (next * 37) % w.Clients : 1 + next % 2;
        ++next;
        w.Page->SelectClient(client);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.Page->ClientProgramsModel()->rowCount());
    }
    state.counters["programs"] = w.Page->ClientProgramsModel()->rowCount();
}

// Expanding a client's 20-day program with all its days (each day reads its sessions).
void BM_Expand20DayProgram(benchmark::State& state) {
    TPageWorld& w = *World(state.range(0) != 0);
    QTreeView* tree = ClientTree(w);
    for (auto _ : state) {
        state.PauseTiming();
        w.Page->SelectClient(1);  // fresh nodes: the days are read for the first time
        QCoreApplication::processEvents();
        const QModelIndex program = w.Page->ClientProgramsModel()->FindProgram(w.Program20Days);
        state.ResumeTiming();
        tree->expand(program);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.Page->ClientProgramsModel()->rowCount(program));
    }
    const QModelIndex program = w.Page->ClientProgramsModel()->FindProgram(w.Program20Days);
    const QModelIndex lastDay = w.Page->ClientProgramsModel()->index(19, 0, program);
    state.counters["slots_of_day_20"] = w.Page->ClientProgramsModel()->rowCount(lastDay);
}

}  // namespace

BENCHMARK(BM_ChooseClient)->Arg(0)->Arg(1)->ArgNames({"large"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand20DayProgram)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"large"})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gLargeDir = LargeDir(argc, argv, "bench_clients");
    if (gLargeDir.isEmpty()) return 1;
    QTemporaryDir small;
    gSmallDir = small.path();
    const int status = RunBenchmarks(argc, argv);
    for (auto& w : Worlds) w.reset();
    return status;
}
