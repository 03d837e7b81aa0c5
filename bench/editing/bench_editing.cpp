// The day grids: filling the full window's fourteen grids with a 20-day program, against
// fourteen bare QTableViews over QStandardItemModels filled with the same cells from the same
// query in the same run; and pasting a whole day of four sessions (the database writes and the
// grid read again), whose anchor, the sqlite3 shell running the same UPDATE statements in one
// transaction, is measured by compare.sh. Runs headless.
//
// Usage: bench_editing [--db-out FILE] [google benchmark flags]
//   --db-out FILE  copies the benchmark's database there (for the shell's anchor)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "BenchPractice.h"
#include "DayGridSet.h"
#include "GridData.h"
#include "SessionGridView.h"
#include "SessionInfoModel.h"

using namespace velquin;
using namespace velquin::bench;

namespace {

QString gDbOut;

/// The temporary folder the practice is made in, made before it.
struct TWorldFolder {
    QTemporaryDir Dir;
};

/// A new practice with one 20-day CUSTOM program, every session with a source.
struct TWorld : TWorldFolder, TBenchPractice<> {
    int Prog = -1;

    TWorld() : TBenchPractice(Dir.path()) {
        Prog = Db.CreateNewTherapy("Twenty days", 20, "", true, 0, "", -1, false, false,
                                   QDateTime::currentDateTime(), true, 0);
        Db.InsertTherapyDays(Prog, 0, 20, true);
        for (int d = 1; d <= 20; ++d)
            for (int s = 1; s <= 4; ++s)
                Db.SetSessionSource(Db.GetSessionID(Prog, d, s),
                                    QStringLiteral("GR_%1_%2~Mozart.WAV").arg(d).arg(s));
    }
};

TWorld& World() {
    static TWorld* world = new TWorld;
    return *world;
}

void BM_FillFullWindowGrids(benchmark::State& state) {
    TWorld& w = World();
    QWidget host;
    TDayGridShared shared;
    TDayGridSet grids(w.Ctx, 14, 1802, shared, &host);
    grids.SetProgram(w.Prog, 20);
    for (auto _ : state) {
        grids.SetProgram(w.Prog, 20);
        grids.ShowDays(1);
        benchmark::DoNotOptimize(grids.Model(13)->rowCount());
    }
}
BENCHMARK(BM_FillFullWindowGrids)->Unit(benchmark::kMillisecond);

void BM_FillBareTableViews(benchmark::State& state) {
    TWorld& w = World();
    QWidget host;
    std::vector<std::unique_ptr<QStandardItemModel>> models;
    std::vector<QTableView*> views;
    for (int k = 0; k < 14; ++k) {
        models.push_back(std::make_unique<QStandardItemModel>());
        auto* v = new QTableView(&host);
        v->setModel(models.back().get());
        views.push_back(v);
    }
    for (auto _ : state) {
        for (int k = 0; k < 14; ++k) {
            QStandardItemModel& m = *models[size_t(k)];
            m.clear();
            m.setColumnCount(GRID_COLUMN_COUNT);
            for (const TSessionRow& s : w.Db.Sessions4Prog(w.Prog, k + 1)) {
                const TGridData row = GridRowFromSession(s, w.DataDef);
                QList<QStandardItem*> cells;
                for (int c = 0; c < GRID_COLUMN_COUNT; ++c)
                    cells << new QStandardItem(GridCellText(row, c, w.DataDef));
                m.appendRow(cells);
            }
        }
        benchmark::DoNotOptimize(models[13]->rowCount());
    }
}
BENCHMARK(BM_FillBareTableViews)->Unit(benchmark::kMillisecond);

void BM_PasteDay(benchmark::State& state) {
    TWorld& w = World();
    QWidget host;
    TDayGridShared shared;
    TDayGridSet grids(w.Ctx, 4, 1803, shared, &host);
    grids.SetProgram(w.Prog, 20);
    grids.ShowDays(1);
    // Day 1 copied as a user does: all rows selected, Ctrl+C.
    grids.Grid(0)->selectAll();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::sendEvent(grids.Grid(0), &copy);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    for (auto _ : state) {
        QCoreApplication::sendEvent(grids.Grid(2), &paste);
        benchmark::DoNotOptimize(grids.Model(2)->rowCount());
    }
}
BENCHMARK(BM_PasteDay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--db-out") == 0 && i + 1 < argc) {
            gDbOut = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    QApplication app(n, args.data());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    if (!gDbOut.isEmpty()) {
        QFile::remove(gDbOut);
        QFile::copy(World().Dir.filePath(QStringLiteral("Data.db")), gDbOut);
    }
    benchmark::Shutdown();
    return 0;
}
