// One program record pair (extension record, then program record) written to the simulated
// device in the same process, with the link's real timer. The protocol allows one step per
// acknowledgement and waits 10 ms before each: the pacing floor is steps x 10 ms, and the
// engine should add next to nothing of its own (target: at most 1.05 x the floor).
//
//   bench_device [benchmark flags]
//
// After the benchmark it prints the steps, the floor, the mean measured time and the ratio.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "DeviceSimulator.h"
#include "HID_USBVelquin.h"
#include "InProcessSimBackend.h"
#include "MessageBox.h"
#include "SimState.h"

using namespace velquin;
using namespace velquin::devsim;

namespace {

constexpr double kTargetRatio = 1.05;

struct TResult {
    long long Steps = 0;
    double TotalMs = 0;
    long long Runs = 0;
    QString Error;
};
TResult gResult;

/// A simulated device with two slots, bound and identified, its program table read.
class TBench {
public:
    TBench() : FSim(NewSimState(2, true)) {
        auto backend = std::make_unique<TInProcessSimBackend>(FSim);
        Backend = backend.get();
        Link = std::make_unique<THID_VelquinController>(std::move(backend));
        Link->SetContentFiles(FDir.path(), false, nullptr);
        QObject::connect(Link.get(), &THID_VelquinController::OnError,
                         [this](const QString& e) { Error = e; });
        QEventLoop loop;
        QObject::connect(Link.get(), &THID_VelquinController::OnStatusChanged,
                         [&](TVelquinStatus s) {
                             if (s == TS_InitDone) Link->GetProgramTable();
                         });
        QObject::connect(Link.get(), &THID_VelquinController::OnProgramsReceived, &loop,
                         &QEventLoop::quit);
        QObject::connect(Link.get(), &THID_VelquinController::OnError, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        Link->Start();
        loop.exec();
        Ready = Error.isEmpty() && Link->Table_Progs.size() == 2 && Link->HasExtensionTable();
        if (!Ready && Error.isEmpty()) Error = QStringLiteral("the simulated device was not read");
    }

    /// Writes the pair to slot 1; milliseconds taken, or a negative value on failure.
    double WritePair(long long& steps) {
        TAPP_Program_Control& p = Link->Table_Progs[1];
        TAPP_ExtProgram_Control& x = Link->Table_ProgsExt[1];
        for (size_t i = 48; i < p.size(); ++i) p.Bytes[i] = uint8_t(i + FRound);
        for (size_t i = 48; i < x.size(); ++i) x.Bytes[i] = uint8_t(i * 3 + FRound);
        ++FRound;
        QEventLoop loop;
        const auto sent = QObject::connect(Link.get(), &THID_VelquinController::OnProgramSent,
                                           &loop, &QEventLoop::quit);
        const auto failed = QObject::connect(Link.get(), &THID_VelquinController::OnError, &loop,
                                             &QEventLoop::quit);
        const size_t writesBefore = Backend->Written().size();
        const auto t0 = std::chrono::steady_clock::now();
        if (!Link->SetTable_ProgInfoExt(1)) return -1;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const auto t1 = std::chrono::steady_clock::now();
        QObject::disconnect(sent);
        QObject::disconnect(failed);
        if (!Error.isEmpty() || Link->RequestPending()) return -1;
        // The first frame leaves at once; every further one is a paced step.
        steps = (long long)(Backend->Written().size() - writesBefore) - 1;
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    }

    QTemporaryDir FDir;  // the device content file goes here
    TDeviceSimulator FSim;
    TInProcessSimBackend* Backend = nullptr;
    std::unique_ptr<THID_VelquinController> Link;
    bool Ready = false;
    QString Error;
    int FRound = 0;
};

void BM_WriteRecordPair(benchmark::State& state) {
    static TBench bench;
    if (!bench.Ready) {
        gResult.Error = bench.Error;
        state.SkipWithError(bench.Error.toLocal8Bit().constData());
        return;
    }
    for (auto _ : state) {
        long long steps = 0;
        const double ms = bench.WritePair(steps);
        if (ms < 0) {
            gResult.Error =
                bench.Error.isEmpty() ? QStringLiteral("the write did not finish") : bench.Error;
            state.SkipWithError(gResult.Error.toLocal8Bit().constData());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        gResult.Steps = steps;
        gResult.TotalMs += ms;
        ++gResult.Runs;
    }
    const double floorMs = double(gResult.Steps) * THID_VelquinController::kStepIntervalMs;
    state.counters["steps"] = double(gResult.Steps);
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = gResult.Runs ? gResult.TotalMs / gResult.Runs / floorMs : 0;
}
BENCHMARK(BM_WriteRecordPair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!gResult.Error.isEmpty()) {
        std::fprintf(stderr, "bench_device: %s\n", gResult.Error.toLocal8Bit().constData());
        return 1;
    }
    if (gResult.Runs == 0) return 0;
    const double floorMs = double(gResult.Steps) * THID_VelquinController::kStepIntervalMs;
    const double meanMs = gResult.TotalMs / double(gResult.Runs);
    const double ratio = meanMs / floorMs;
    std::printf(
        "record pair: steps=%lld floor=%.1f ms measured=%.1f ms (mean of %lld) ratio=%.3f "
        "(target <= %.2f: %s)\n",
        gResult.Steps, floorMs, meanMs, gResult.Runs, ratio, kTargetRatio,
        ratio <= kTargetRatio ? "met" : "NOT met");
    return 0;
}
