// Start-up of the desktop program up to the main window shown, without the splash wait,
// on an empty database and on a large practice database (make_bench_db.sh).
//
// Usage: bench_startup --large-dir DIR [google benchmark flags]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "BenchPractice.h"
#include "MessageBox.h"
#include "ProgramManager.h"

using namespace velquin;
using namespace velquin::bench;

namespace {

QString gLargeDir;
QString gEmptyDir;

void BM_StartupToMainWindow(benchmark::State& state) {
    const QString dir = state.range(0) != 0 ? gLargeDir : gEmptyDir;
    QTemporaryDir lockDir;
    TScriptedMessageBoxes boxes;
    for (auto _ : state) {
        TStartupOptions options;
        options.ProgramDir = dir;
        options.WorkingDir = dir;
        options.LockDir = lockDir.path();
        options.SplashMinimumMs = 0;
        options.Boxes = &boxes;
        auto manager = std::make_unique<TProgramManager>(options);
        if (manager->Start() != TProgramManager::TStartResult::Running) {
            state.SkipWithError("start-up refused");
            return;
        }
        // Shown and laid out: the first pass of the event loop after start-up.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(manager->MainFrm()->isVisible());
        state.PauseTiming();
        manager.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!boxes.Shown.empty()) state.SkipWithError(boxes.Shown.front().Text.toStdString().c_str());
}

BENCHMARK(BM_StartupToMainWindow)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"large"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    gLargeDir = LargeDir(argc, argv, "bench_startup", false);
    if (gLargeDir.isEmpty()) return 1;
    QTemporaryDir empty;
    gEmptyDir = empty.path();
    return RunBenchmarks(argc, argv);
}
