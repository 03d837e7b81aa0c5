// Storage timings on a file database: copying a 20-day, 4-session program, and deleting a
// client with ten such programs. compare.sh runs the same statements through the sqlite3
// shell on a copy of the same file and prints the ratio.
//
// Usage: bench_db --db FILE [google benchmark flags]
// FILE must hold the template program with ID 1 (compare.sh prepares it).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "BenchPractice.h"

using namespace velquin;
using namespace velquin::bench;

namespace {
QString gDbFile;

/// The database of the file's folder; message boxes answered as scripted.
struct Opened : TBenchPractice<TScriptedMessageBoxes> {
    Opened() : TBenchPractice(QFileInfo(gDbFile).absolutePath()) {}
};

constexpr int kTemplateID = 1;
constexpr int kDays = 20;

int CopyProgram(TDBDataModule& db, int clientID) {
    // One transaction around the whole copy, as the pages run it.
    TTransaction tx(db.Db());
    const int id = clientID < 0
                       ? db.CreateNewTherapy("Copy", kDays, "", true, 0, "", kTemplateID, false,
                                             false, QDateTime::currentDateTime(), true, 0)
                       : db.InsertClientProgram(kTemplateID, clientID, "Copy", "",
                                                QDateTime::currentDateTime());
    for (int d = 1; d <= kDays; ++d) db.CopyTherapyDaySessions(kTemplateID, d, id, d, kAllSessions);
    tx.Commit();
    return id;
}

void BM_CopyProgram(benchmark::State& state) {
    Opened o;
    if (!o.DbOpen) {
        state.SkipWithError("cannot open database");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(CopyProgram(o.Db, -1));
}

void BM_DeleteClient(benchmark::State& state) {
    Opened o;
    if (!o.DbOpen) {
        state.SkipWithError("cannot open database");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const int client = o.Db.InsertClient("Bench", "Client", "");
        for (int i = 0; i < 10; ++i) CopyProgram(o.Db, client);
        state.ResumeTiming();
        o.Db.DeleteClient(client);
    }
}

BENCHMARK(BM_CopyProgram)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_DeleteClient)->Unit(benchmark::kMillisecond)->Iterations(15);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gDbFile = OptionValue(argc, argv, "--db");
    if (gDbFile.isEmpty()) {
        std::fprintf(stderr, "usage: bench_db --db FILE [benchmark flags]\n");
        return 1;
    }
    return RunBenchmarks(argc, argv);
}
