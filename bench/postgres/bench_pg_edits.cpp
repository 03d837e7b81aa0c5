// Two workstations editing session cells of the same programs at once on a PostgreSQL
// server: two processes, each with its own settings folder and the program's storage module,
// each making 1,000 cell edits (in turn C1_1, delay, track duration and the start volume by
// day and slot, as the grid's cells write them) on the sessions of four 20-day programs;
// every third edit of both goes to the same session. Prints per run the edits per second of
// each workstation and of both together and the count of failed edits (an error or a message
// box; must be 0), then the median and range over the runs. Afterwards it checks that the
// rows are whole: every program has its days x 4 slots, every slot its session, nothing
// refers to a missing row, and every edited cell holds the last value one of the two wrote.
//
// Usage: bench_pg_edits [--runs N] [--edits N] [--slow-ms MS]
// (--slow-ms: the server's slow statements with their plans on standard error at the end)
// (The workstations are the same program, started as bench_pg_edits --workstation DIR ...)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "BenchPractice.h"
#include "BenchServer.h"

using namespace velquin;
using namespace velquin::bench;

namespace {

constexpr int kPrograms = 4;
constexpr int kDays = 20;
const char* const kColumns[] = {"C1_1", "Delay", "TrackDur", "StartVol"};

struct TSlot {
    int Program, Day, Nr, Session;
};

/// The slots of the edited programs, one "program day nr session" a line.
std::vector<TSlot> ReadSlots(const QString& file) {
    std::vector<TSlot> slotList;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return slotList;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList v = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (v.size() == 4)
            slotList.push_back({v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt()});
    }
    return slotList;
}

/// One workstation: opens the practice of its folder, says "ready", waits for "go T" on
/// standard input, makes its edits and prints "edits N failures F start MS end MS"; the last
/// value it wrote to each cell goes to `DIR/last.txt` ("session column value" a line).
int Workstation(const QString& dir, const QString& slotFile, int seed, int edits) {
    const std::vector<TSlot> slotList = ReadSlots(slotFile);
    TBenchPractice<TScriptedMessageBoxes> o(dir);
    if (!o.DbOpen || slotList.empty()) {
        std::printf("failed to open\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // "go T": both begin at the same moment T of the clock all processes share.
    char line[64] = {};
    if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "go ", 3) != 0) return 1;
    const double at = std::atof(line + 3);
    while (NowMs() < at) QThread::usleep(200);

    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_int_distribution<size_t> anySlot(0, slotList.size() - 1);
    QMap<QPair<int, int>, int> last;  // (session, column) -> value
    int failures = 0;
    const double start = NowMs();
    for (int k = 0; k < edits; ++k) {
        const TSlot& s = k % 3 == 0 ? slotList.front() : slotList[anySlot(rng)];
        const int column = k % 4;
        int value = 0;
        try {
            int result = 0;
            switch (column) {
                case 0:
                    value = static_cast<int>(rng() % 21) - 10;
                    result = o.Db.SetSessionC11(s.Session, value);
                    break;
                case 1:
                    value = static_cast<int>(rng() % 30);
                    result = o.Db.SetSessionDelay(s.Session, value);
                    break;
                case 2:
                    value = 1 + static_cast<int>(rng() % 30);
                    result = o.Db.SetSessionTrackDur(s.Session, value);
                    break;
                default:
                    value = -static_cast<int>(rng() % 60);
                    result = o.Db.SetVolumeForSession(s.Program, s.Day, s.Nr, value);
                    break;
            }
            if (result < 0) ++failures;
            last[{s.Session, column}] = value;
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "edit %d failed: %s\n", k, e.what());
        }
    }
    const double end = NowMs();
    failures += static_cast<int>(o.Boxes.Shown.size());
    QFile out(QDir(dir).filePath(QStringLiteral("last.txt")));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    QTextStream text(&out);
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        text << it.key().first << ' ' << it.key().second << ' ' << it.value() << '\n';
    std::printf("edits %d failures %d start %.3f end %.3f\n", edits, failures, start, end);
    return 0;
}

/// What one workstation reported.
struct TReport {
    int Edits = 0, Failures = 0;
    double Start = 0, End = 0;
    bool Ok = false;
};

TReport ReadReport(QProcess& p) {
    TReport r;
    const QStringList words =
        QString::fromLocal8Bit(p.readAllStandardOutput()).simplified().split(u' ');
    const qsizetype i = words.indexOf(QStringLiteral("edits"));
    if (i < 0 || i + 7 >= words.size()) return r;
    r.Edits = words[i + 1].toInt();
    r.Failures = words[i + 3].toInt();
    r.Start = words[i + 5].toDouble();
    r.End = words[i + 7].toDouble();
    r.Ok = true;
    return r;
}

QMap<QPair<int, int>, int> ReadLast(const QString& dir) {
    QMap<QPair<int, int>, int> last;
    QFile f(QDir(dir).filePath(QStringLiteral("last.txt")));
    if (!f.open(QIODevice::ReadOnly)) return last;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList v = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (v.size() == 3) last[{v[0].toInt(), v[1].toInt()}] = v[2].toInt();
    }
    return last;
}

/// The checks of the rows afterwards; prints each problem and returns their count.
int CheckRows(const QString& conninfo, const QString& dirA, const QString& dirB) {
    int problems = 0;
    auto expectNone = [&](const char* what, const QString& sql) {
        const QStringList rows = ServerRows(conninfo, sql);
        for (const QString& r : rows) std::printf("  %s: %s\n", what, qPrintable(r));
        problems += static_cast<int>(rows.size());
    };
    expectNone("program without days x 4 slotList",
               QStringLiteral("SELECT t.ID, t.DayCount, count(td.ID) FROM Therapy t LEFT JOIN "
                              "TherapyDays td ON td.Therapy_ID = t.ID GROUP BY t.ID, t.DayCount "
                              "HAVING count(td.ID) <> t.DayCount * 4"));
    expectNone("slot without its session",
               QStringLiteral("SELECT td.ID FROM TherapyDays td LEFT JOIN Session s ON s.ID = "
                              "td.Session_ID WHERE s.ID IS NULL"));
    expectNone("slot of a missing program",
               QStringLiteral("SELECT td.ID FROM TherapyDays td LEFT JOIN Therapy t ON t.ID = "
                              "td.Therapy_ID WHERE t.ID IS NULL"));
    expectNone("session without a slot",
               QStringLiteral("SELECT s.ID FROM Session s LEFT JOIN TherapyDays td ON "
                              "td.Session_ID = s.ID WHERE td.ID IS NULL"));
    expectNone("slot twice", QStringLiteral("SELECT Therapy_ID, Day_Nr, Session_Nr FROM "
                                            "TherapyDays GROUP BY 1, 2, 3 HAVING count(*) > 1"));
    const QMap<QPair<int, int>, int> a = ReadLast(dirA), b = ReadLast(dirB);
    if (a.isEmpty() || b.isEmpty()) {
        std::printf("  no record of the edits\n");
        return problems + 1;
    }
    QMap<QPair<int, int>, int> stored;
    for (const QString& row :
         ServerRows(conninfo, QStringLiteral("SELECT ID, C1_1, Delay, TrackDur, StartVol FROM "
                                             "Session"))) {
        const QStringList v = row.split(u'|');
        for (int c = 0; c < 4; ++c) stored[{v[0].toInt(), c}] = v[c + 1].toInt();
    }
    QList<QPair<int, int>> cells = a.keys();
    cells += b.keys();
    for (const auto& cell : cells) {
        const int value = stored.value(cell, 1000);
        if ((a.contains(cell) && a[cell] == value) || (b.contains(cell) && b[cell] == value))
            continue;
        std::printf("  session %d %s holds %d, written last: %s / %s\n", cell.first,
                    kColumns[cell.second], value,
                    a.contains(cell) ? qPrintable(QString::number(a[cell])) : "-",
                    b.contains(cell) ? qPrintable(QString::number(b[cell])) : "-");
        ++problems;
    }
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int edits = IntOption(argc, argv, "--edits", 1000);
    const QString workstation = OptionValue(argc, argv, "--workstation");
    if (!workstation.isEmpty())
        return Workstation(workstation, OptionValue(argc, argv, "--slotList"),
                           IntOption(argc, argv, "--seed", 1), edits);
    const int runs = IntOption(argc, argv, "--runs", 5);
    LogSlowStatements(IntOption(argc, argv, "--slow-ms", 0));

    QTemporaryDir work;
    const QString dirA = QDir(work.path()).filePath(QStringLiteral("a"));
    const QString dirB = QDir(work.path()).filePath(QStringLiteral("b"));
    const QString conninfo = NewServerPractice(dirA);
    if (conninfo.isEmpty()) return 1;
    // The second workstation's settings name the same practice.
    QDir().mkpath(dirB);
    if (!QFile::copy(TFolders{dirA, dirA}.SettingsFile(), TFolders{dirB, dirB}.SettingsFile()))
        return 1;

    // Four programs of 20 days of 4 sessions, made through the storage module.
    const QString slotFile = QDir(work.path()).filePath(QStringLiteral("slotList.txt"));
    {
        TBenchPractice<TScriptedMessageBoxes> o(dirA);
        if (!o.DbOpen) return 1;
        QFile f(slotFile);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QTextStream out(&f);
        for (int p = 0; p < kPrograms; ++p) {
            const int id =
                o.Db.CreateNewTherapy(QStringLiteral("Edited %1").arg(p), kDays, "", true, 0, "",
                                      -1, false, false, QDateTime::currentDateTime(), true, 0);
            o.Db.InsertTherapyDays(id, 0, kDays, true);
            for (const TSessionRow& r : o.Db.ProgramSessions(id))
                out << id << ' ' << r.DayNr << ' ' << r.SessionNr << ' ' << r.SessionID << '\n';
        }
    }

    std::vector<double> rateA, rateB, rateBoth;
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        QProcess a, b;
        int seed = 1 + 2 * run;
        for (auto [p, dir] : {std::pair{&a, dirA}, std::pair{&b, dirB}}) {
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--workstation"), dir, QStringLiteral("--slotList"), slotFile,
                      QStringLiteral("--seed"), QString::number(seed++), QStringLiteral("--edits"),
                      QString::number(edits)});
        }
        for (QProcess* p : {&a, &b})
            while (!p->canReadLine())
                if (!p->waitForReadyRead(30000)) {
                    std::fprintf(stderr, "a workstation did not start\n");
                    return 1;
                }
        for (QProcess* p : {&a, &b})
            if (!p->readLine().startsWith("ready")) {
                std::fprintf(stderr, "a workstation could not open the practice\n");
                return 1;
            }
        const QByteArray go = "go " + QByteArray::number(NowMs() + 100, 'f', 3) + "\n";
        a.write(go);
        b.write(go);
        // Sent now: the pipes are written only while their own process is waited for.
        for (QProcess* p : {&a, &b}) p->waitForBytesWritten(10000);
        for (QProcess* p : {&a, &b}) p->closeWriteChannel();
        for (QProcess* p : {&a, &b}) p->waitForFinished(300000);
        const TReport ra = ReadReport(a), rb = ReadReport(b);
        if (!ra.Ok || !rb.Ok || a.exitCode() != 0 || b.exitCode() != 0) {
            std::fprintf(stderr, "a workstation failed\n");
            return 1;
        }
        const double both = (ra.Edits + rb.Edits) * 1000.0 /
                            (std::max(ra.End, rb.End) - std::min(ra.Start, rb.Start));
        rateA.push_back(ra.Edits * 1000.0 / (ra.End - ra.Start));
        rateB.push_back(rb.Edits * 1000.0 / (rb.End - rb.Start));
        rateBoth.push_back(both);
        failures += ra.Failures + rb.Failures;
        std::printf(
            "run %d: workstation 1 %.0f edits/s, workstation 2 %.0f edits/s, overlap "
            "%.0f%%, both %.0f edits/s, failures %d\n",
            run + 1, rateA.back(), rateB.back(),
            100.0 * std::max(0.0, std::min(ra.End, rb.End) - std::max(ra.Start, rb.Start)) /
                (std::max(ra.End, rb.End) - std::min(ra.Start, rb.Start)),
            both, ra.Failures + rb.Failures);
        std::fflush(stdout);
        const int problems = CheckRows(conninfo, dirA, dirB);
        if (problems != 0) {
            std::printf("run %d: %d problems in the rows\n", run + 1, problems);
            return 1;
        }
    }
    const TFigures fa = FiguresOf(rateA), fb = FiguresOf(rateB), both = FiguresOf(rateBoth);
    std::printf("%d runs of %d cell edits on each of two workstations (PostgreSQL):\n", runs,
                edits);
    std::printf("  workstation 1 %.0f edits/s (%.0f-%.0f)\n", fa.Median, fa.Min, fa.Max);
    std::printf("  workstation 2 %.0f edits/s (%.0f-%.0f)\n", fb.Median, fb.Min, fb.Max);
    std::printf("  both together %.0f edits/s (%.0f-%.0f)\n", both.Median, both.Min, both.Max);
    std::printf("  failures %d (target 0)  %s; rows whole after every run\n", failures,
                failures == 0 ? "ok" : "MISSED");
    return failures == 0 ? 0 : 1;
}
