/*
 * Gives the benchmark programs their shared setup: a small two-client practice built through the
 * database module's own inserts, command-line option lookup, and google benchmark's run. LargeDir
 * uses OptionValue to find the large practice's folder and checks it before any benchmark opens
 * it.
 */
#include "BenchPractice.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

namespace velquin::bench {

int FillTwoClients(TDBDataModule& db, int digits, int days) {
    auto name = [digits](int n) {
        // The number is zero-padded to `digits` places, so n 7 with digits 4 gives "Client0007".
        return QStringLiteral("Client%1").arg(n, digits, 10, QLatin1Char('0'));
    };
    const int client = db.InsertClient(name(1), "First1", "C1");
    db.InsertClient(name(2), "First2", "C2");
    const int program = db.CreateNewTherapy("Program 0", days, "", false, 0, "Alias 0", -1, false,
                                            false, QDateTime::currentDateTime(), false, 0);
    db.UpdateTherapyClientID(program, client);
    db.InsertTherapyDays(program, 0, days, true);
    return program;
}

QString OptionValue(int argc, char** argv, const char* name) {
    // The loop stops one short of the end, so a name given last with no value after it is not
    // found. The first match wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

QString LargeDir(int argc, char** argv, const char* program, bool needDatabase) {
    const QString dir = OptionValue(argc, argv, "--large-dir");
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: %s --large-dir DIR [benchmark flags]\n", program);
        return {};
    }
    // The check runs only when the caller will open the database.
    if (needDatabase && !QFileInfo::exists(QDir(dir).filePath(QStringLiteral("Data.db")))) {
        std::fprintf(stderr, "%s: no Data.db in %s (make it with make_bench_db.sh)\n", program,
                     qPrintable(dir));
        return {};
    }
    return dir;
}

int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The status is 0 whatever the benchmarks measured.
    return 0;
}

}  // namespace velquin::bench
