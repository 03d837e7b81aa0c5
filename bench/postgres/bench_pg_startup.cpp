// Start-up of the desktop program on a PostgreSQL server, up to the main window shown and
// its first page filled (without the splash wait), as bench_startup measures it on a file:
// on a practice ten times the large one (20,000 clients, 100,000 client programs, 200
// templates, as make_bench_db.sh makes it with SCALE 10) against an empty practice on the
// same server. The first start of each is not counted (the empty one gets its schema then).
// Also timed on their own: opening the database with its schema check (what start-up does
// before any window exists). Prints the median and range over the runs and the ratio.
//
// Usage: bench_pg_startup [--runs N] [--scale N] [--slow-ms MS]
// (--slow-ms: the server's slow statements with their plans on standard error at the end)

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "BenchPractice.h"
#include "BenchServer.h"
#include "MessageBox.h"
#include "ProgramManager.h"

using namespace velquin;
using namespace velquin::bench;

namespace {

/// The large practice of make_bench_db.sh, `clients` clients, in the practice's tables:
/// templates 1..200, client programs from 1001 on (five per client, 20 days for the first
/// of each client, 3 for the others), every program its days of 4 sessions. The IDs are
/// given, so the identity sequences are set past them afterwards.
QString LargePracticeSql(int clients) {
    return QStringLiteral(R"(
BEGIN;
INSERT INTO Therapy (ID,Name,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay,Customized,CustomType)
SELECT i, 'Template ' || i, 20, '2026-01-01 10:00:00', '', true, 0, '', -1, false, false, (i % 3) <> 0, CASE WHEN i % 3 = 2 THEN 1 ELSE 0 END
FROM generate_series(1, 200) i;
INSERT INTO Patient (ID,Name,FirstName,ShortName)
SELECT i, 'Client' || lpad(i::text, 5, '0'), 'First' || i, 'C' || i FROM generate_series(1, %1) i;
INSERT INTO Therapy (ID,Name,Client_ID,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,AutoPlay,AllowReplay)
SELECT 1001 + i, 'Program ' || i, 1 + i / 5, CASE WHEN i % 5 = 0 THEN 20 ELSE 3 END, '2026-06-01 10:00:00', '', false, 0, 'Alias ' || i, 1 + i % 200, false, false
FROM generate_series(0, 5 * %1 - 1) i;
CREATE TEMP TABLE slots AS
SELECT row_number() OVER (ORDER BY t.ID, d, s) AS rid, t.ID AS tid, d AS day, s AS nr
FROM Therapy t, generate_series(1, 20) d, generate_series(1, 4) s WHERE d <= t.DayCount;
INSERT INTO Session (ID,Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,Gating,TrackDur,BoneAir)
SELECT rid, 30, 'GR_' || (rid % 50) || '.WAV', 'Pedagogic', 5, -5, -5, 5, 10, 100, false, 24, 500, 500, null, false, 1, 6, 10, 3, -36, 0, 2, 0, false, 0, false, false, 0, '', 0, 20, 0 FROM slots;
INSERT INTO TherapyDays (ID,Therapy_ID,Session_ID,Day_Nr,Session_Nr) SELECT rid, tid, rid, day, nr FROM slots;
DROP TABLE slots;
SELECT setval(pg_get_serial_sequence('patient', 'id'), (SELECT max(ID) FROM Patient));
SELECT setval(pg_get_serial_sequence('therapy', 'id'), (SELECT max(ID) FROM Therapy));
SELECT setval(pg_get_serial_sequence('session', 'id'), (SELECT max(ID) FROM Session));
SELECT setval(pg_get_serial_sequence('therapydays', 'id'), (SELECT max(ID) FROM TherapyDays));
COMMIT;
)")
        .arg(clients);
}

/// One start-up to the main window shown and laid out, in milliseconds; negative when the
/// start was refused or a message box came up.
double StartOnce(const QString& dir, const QString& lockDir) {
    TScriptedMessageBoxes boxes;
    TStartupOptions options;
    options.ProgramDir = dir;
    options.WorkingDir = dir;
    options.LockDir = lockDir;
    options.SplashMinimumMs = 0;
    options.Boxes = &boxes;
    const double start = NowMs();
    auto manager = std::make_unique<TProgramManager>(options);
    if (manager->Start() != TProgramManager::TStartResult::Running) return -1;
    // Shown and laid out: the first pass of the event loop after start-up.
    QCoreApplication::processEvents();
    const double ms = NowMs() - start;
    const bool shown = manager->MainFrm()->isVisible();
    manager.reset();
    QCoreApplication::processEvents();
    for (const auto& box : boxes.Shown) std::fprintf(stderr, "box: %s\n", qPrintable(box.Text));
    return shown && boxes.Shown.empty() ? ms : -1;
}

/// Opening the practice's database with its schema check, alone, in milliseconds.
double OpenOnce(const QString& dir) {
    const double start = NowMs();
    TBenchPractice<TScriptedMessageBoxes> o(dir);
    const double ms = NowMs() - start;
    return o.DbOpen ? ms : -1;
}

void Print(const char* label, const std::vector<double>& large, const std::vector<double>& empty,
           double target) {
    const TFigures l = FiguresOf(large), e = FiguresOf(empty);
    std::printf("%-30s large %8.1f ms (%.1f-%.1f)  empty %7.1f ms (%.1f-%.1f)  ratio %.2f", label,
                l.Median, l.Min, l.Max, e.Median, e.Min, e.Max, l.Median / e.Median);
    if (target > 0)
        std::printf("  target <= %.0f  %s", target,
                    l.Median <= target * e.Median ? "ok" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int runs = IntOption(argc, argv, "--runs", 7);
    const int scale = IntOption(argc, argv, "--scale", 10);
    LogSlowStatements(IntOption(argc, argv, "--slow-ms", 0));

    QTemporaryDir work;
    const QString emptyDir = QDir(work.path()).filePath(QStringLiteral("empty"));
    const QString largeDir = QDir(work.path()).filePath(QStringLiteral("large"));
    const QString lockDir = QDir(work.path()).filePath(QStringLiteral("lock"));
    QDir().mkpath(lockDir);
    if (NewServerPractice(emptyDir).isEmpty()) return 1;
    const QString large = NewServerPractice(largeDir);
    if (large.isEmpty()) return 1;
    // The schema as the program makes it, then the rows.
    if (OpenOnce(largeDir) < 0) return 1;
    const double seedStart = NowMs();
    if (!ServerExec(large, LargePracticeSql(2000 * scale)) ||
        !ServerExec(large, QStringLiteral("VACUUM ANALYZE")))
        return 1;
    const QStringList counts = ServerRows(
        large, QStringLiteral("SELECT (SELECT count(*) FROM Patient), (SELECT count(*) FROM "
                              "Therapy), (SELECT count(*) FROM Session)"));
    std::printf("large practice on PostgreSQL: clients|programs|sessions %s, made in %.0f s\n",
                qPrintable(counts.value(0)), (NowMs() - seedStart) / 1000);

    // Not counted: the empty practice gets its schema, both warm up.
    if (StartOnce(emptyDir, lockDir) < 0 || StartOnce(largeDir, lockDir) < 0) {
        std::fprintf(stderr, "start-up refused\n");
        return 1;
    }
    std::vector<double> startLarge, startEmpty, openLarge, openEmpty;
    for (int run = 0; run < runs; ++run) {
        const double sl = StartOnce(largeDir, lockDir), se = StartOnce(emptyDir, lockDir);
        const double ol = OpenOnce(largeDir), oe = OpenOnce(emptyDir);
        if (sl < 0 || se < 0 || ol < 0 || oe < 0) {
            std::fprintf(stderr, "start-up refused\n");
            return 1;
        }
        startLarge.push_back(sl);
        startEmpty.push_back(se);
        openLarge.push_back(ol);
        openEmpty.push_back(oe);
    }
    std::printf("%d runs:\n", runs);
    Print("start-up to main window", startLarge, startEmpty, 3);
    Print("  of it: open and schema check", openLarge, openEmpty, 0);
    return 0;
}
