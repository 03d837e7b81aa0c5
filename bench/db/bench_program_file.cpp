// Program data file timings on a file database: exporting and importing a 20-day, 4-session
// program. compare_program_file.sh runs the same reads (export) and the same inserts in one
// transaction (import) through the sqlite3 shell on a copy of the same file and prints the
// ratios.
//
// Usage: bench_program_file --db FILE [google benchmark flags]
// FILE must hold the CUSTOM program with ID 1 (compare_program_file.sh prepares it); the
// program file is written beside it.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "BenchPractice.h"
#include "ProgramFile.h"

using namespace velquin;
using namespace velquin::bench;

namespace {
QString gDbFile;

/// The database of the file's folder, message boxes answered as scripted, and the program
/// file beside it.
struct Opened : TBenchPractice<TScriptedMessageBoxes> {
    QString DatFile;
    Opened()
        : TBenchPractice(QFileInfo(gDbFile).absolutePath()),
          DatFile(Folders.InProgramDir("bench.dat")) {}
};

constexpr int kProgramID = 1;

void BM_ExportProgram(benchmark::State& state) {
    Opened o;
    if (!o.DbOpen) {
        state.SkipWithError("cannot open database");
        return;
    }
    for (auto _ : state) {
        // The file is there from the last round: the overwrite question is part of the work.
        if (!o.Db.WriteProgramFile(o.DatFile, kProgramID, 6, 0, LEVEL_4)) {
            state.SkipWithError("export failed");
            return;
        }
        state.PauseTiming();
        o.Boxes.Clear();
        state.ResumeTiming();
    }
}

void BM_ImportProgram(benchmark::State& state) {
    Opened o;
    if (!o.DbOpen || !o.Db.WriteProgramFile(o.DatFile, kProgramID, 6, 0, LEVEL_4)) {
        state.SkipWithError("cannot open database or write the program file");
        return;
    }
    for (auto _ : state) {
        const TProgramImportResult r = o.Db.ReadProgramFile(o.DatFile, LEVEL_4);
        if (r.Outcome != TProgramImport::Imported) {
            state.SkipWithError("import refused");
            return;
        }
        benchmark::DoNotOptimize(r.ProgramID);
    }
}

BENCHMARK(BM_ExportProgram)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ImportProgram)->Unit(benchmark::kMillisecond)->Iterations(30);
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    gDbFile = OptionValue(argc, argv, "--db");
    if (gDbFile.isEmpty()) {
        std::fprintf(stderr, "usage: bench_program_file --db FILE [benchmark flags]\n");
        return 1;
    }
    return RunBenchmarks(argc, argv);
}
