// One file fetched through the download thread, whole or in ranges of 64 KB, from a server
// on this machine.
//
//   bench_download --fetch URL DEST [--ranged] [--runs N]
//       prints the time in milliseconds of each of N fetches on one line (from the start of
//       the queue to the report of its end, the file complete under DEST), for
//       bench/update/compare.sh
//   bench_download [benchmark flags]
//       runs the benchmark against $VELQUIN_BENCH_URL (skipped when it is not set)

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "DownLTd.h"

using namespace velquin;

namespace {

/// Milliseconds of one fetch; negative when it failed.
double FetchOnce(const QString& url, const QString& dest, bool ranged) {
    TDLThread thread;
    thread.AllAtOnce = !ranged;
    QEventLoop loop;
    thread.OnDownloadEnd = [&] { loop.quit(); };
    thread.AddDownload(QStringLiteral("File"), dest, DLC_HTTP, -1, url);
    QElapsedTimer clock;
    clock.start();
    thread.StartDownload();
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return thread.DLStatus() == DLT_OK ? ms : -1.0;
}

void BM_Fetch(benchmark::State& state) {
    const QString url = qEnvironmentVariable("VELQUIN_BENCH_URL");
    if (url.isEmpty()) {
        state.SkipWithError("VELQUIN_BENCH_URL names no file to fetch");
        return;
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        if (FetchOnce(url, dir.filePath(QStringLiteral("file")), state.range(0) != 0) < 0)
            state.SkipWithError("the fetch failed");
    }
}
BENCHMARK(BM_Fetch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--fetch") == 0) {
        bool ranged = false;
        int runs = 5;
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], "--ranged") == 0) ranged = true;
            if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        }
        for (int r = 0; r < std::max(1, runs); ++r) {
            const double ms = FetchOnce(QString::fromLocal8Bit(argv[2]),
                                        QString::fromLocal8Bit(argv[3]), ranged);
            if (ms < 0) {
                std::fprintf(stderr, "bench_download: the fetch failed\n");
                return 1;
            }
            std::printf(r == 0 ? "%.3f" : " %.3f", ms);
        }
        std::printf("\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
