/*
 * Works with the shared PostgreSQL test server and reports each failure on standard error. Connect
 * and Run wrap libpq. ServerExec and ServerRows each open a fresh connection and close it before
 * returning. PsqlMs runs psql as a child process and sums its timing lines. FiguresOf reduces
 * repeated runs to a median and range, and PrintAgainstPsql prints those figures side by side.
 */
#include "BenchServer.h"

#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Folders.h"
#include "PgServer.h"

namespace velquin::bench {

namespace {

/// A connection to `conninfo`, or null after saying why on standard error.
PGconn* Connect(const QString& conninfo) {
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot connect: %s\n", PQerrorMessage(conn));
        // PQconnectdb returns a connection object even when it fails, so the object must still be
        // finished here.
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

/// The result of `sql`, or null after saying on standard error what failed.
PGresult* Run(PGconn* conn, const QString& sql) {
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "statement failed: %s\n%s\n", PQresultErrorMessage(r),
                     qPrintable(sql.left(300)));
        // The failed result is freed here, so callers only ever free results that succeeded.
        PQclear(r);
        return nullptr;
    }
    return r;
}

}  // namespace

QString NewServerPractice(const QString& dir) {
    test::TPgServer* server = test::TPgServer::Shared();
    if (!server) {
        std::fprintf(stderr, "no PostgreSQL server: %s\n",
                     qPrintable(test::TPgServer::StartError()));
        return {};
    }
    const QString practice = server->NewEmptyPractice();
    if (practice.isEmpty()) {
        std::fprintf(stderr, "no practice database on the server\n");
        return {};
    }
    // The folder must exist before the settings file can be opened for writing in it.
    QDir().mkpath(dir);
    QFile ini(TFolders{dir, dir}.SettingsFile());
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write("[Database]\nPath=" + practice.toUtf8() + "\n") < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ini.fileName()));
        return {};
    }
    return practice;
}

bool ServerExec(const QString& conninfo, const QString& sql) {
    PGconn* conn = Connect(conninfo);
    if (!conn) return false;
    PGresult* r = Run(conn, sql);
    // libpq's PQclear does nothing on a null result, so a failed statement needs no separate
    // branch.
    PQclear(r);
    PQfinish(conn);
    return r != nullptr;
}

QStringList ServerRows(const QString& conninfo, const QString& sql) {
    QStringList rows;
    PGconn* conn = Connect(conninfo);
    if (!conn) return rows;
    if (PGresult* r = Run(conn, sql)) {
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList columns;
            for (int c = 0; c < PQnfields(r); ++c)
                columns << QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c));
            // A row with the columns "1" and "Ann" becomes "1|Ann".
            rows << columns.join(u'|');
        }
        PQclear(r);
    }
    PQfinish(conn);
    return rows;
}

double PsqlMs(const QString& conninfo, const QString& script) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The timer's lines go to standard output with the rows the script reads.
    const QStringList args{QStringLiteral("-X"),
                           QStringLiteral("-q"),
                           QStringLiteral("-1"),
                           QStringLiteral("-v"),
                           QStringLiteral("ON_ERROR_STOP=1"),
                           QStringLiteral("-c"),
                           QStringLiteral("\\timing on"),
                           QStringLiteral("-f"),
                           script,
                           QStringLiteral("-d"),
                           conninfo};
    p.start(QStringLiteral("psql"), args);
    QByteArray out;
    if (!p.waitForStarted(10000)) {
        std::fprintf(stderr, "psql: %s\n", qPrintable(p.errorString()));
        return -1;
    }
    while (p.state() != QProcess::NotRunning) {
        // Standard output is drained while psql runs, which keeps a full pipe from stalling it
        // before it exits.
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    // This picks up whatever psql wrote between the last read and its exit.
    out += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "psql failed on %s: %s\n", qPrintable(script),
                     p.readAllStandardError().constData());
        return -1;
    }
    double ms = 0;
    for (const QByteArray& line : out.split('\n'))
        if (line.startsWith("Time: ")) ms += line.mid(6).split(' ').front().toDouble();
    return ms;
}

void LogSlowStatements(int ms) {
    test::TPgServer* server = test::TPgServer::Shared();
    // A limit of zero or below, or no server, leaves the server's settings untouched.
    if (ms <= 0 || !server) return;
    QString error;
    if (!server->Exec(QStringLiteral("ALTER SYSTEM SET session_preload_libraries = "
                                     "'auto_explain'"),
                      &error) ||
        !server->Exec(QStringLiteral("ALTER DATABASE velquin SET auto_explain.log_min_duration "
                                     "= %1")
                          .arg(ms),
                      &error) ||
        !server->Exec(QStringLiteral("ALTER DATABASE velquin SET "
                                     "auto_explain.log_nested_statements = on"),
                      &error) ||
        !server->Exec(QStringLiteral("SELECT pg_reload_conf()"), &error)) {
        std::fprintf(stderr, "no log of slow statements: %s\n", qPrintable(error));
        return;
    }
    // Registered after the server's own end: runs before the server and its log go.
    std::atexit([] {
        // The whole log file is printed. If it cannot be opened, nothing is printed.
        QFile log(QDir(test::TPgServer::Shared()->Folder()).filePath(QStringLiteral("log")));
        if (!log.open(QIODevice::ReadOnly)) return;
        std::fprintf(stderr, "statements slower than the limit, with their plans:\n%s\n",
                     log.readAll().constData());
    });
}

TFigures FiguresOf(std::vector<double> values) {
    TFigures f;
    // An empty list gives all three figures as 0.
    if (values.empty()) return f;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // With an even count the two middle values are averaged: {1,2,3,9} gives 2.5. With an odd
    // count the middle value is taken: {1,5,9} gives 5.
    f.Median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    f.Min = values.front();
    f.Max = values.back();
    return f;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int IntOption(int argc, char** argv, const char* name, int def) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) {
            const int v = std::atoi(argv[i + 1]);
            // A value of zero, a negative value or text that is not a number (atoi gives 0) falls
            // back to `def`.
            return v > 0 ? v : def;
        }
    return def;
}

void PrintAgainstPsql(const char* label, const std::vector<double>& ours,
                      const std::vector<double>& psql, double target) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < psql.size(); ++i)
        ratios.push_back(psql[i] > 0 ? ours[i] / psql[i] : 0);
    const TFigures o = FiguresOf(ours), p = FiguresOf(psql), r = FiguresOf(ratios);
    std::printf(
        "%-34s ours %8.1f ms (%.1f-%.1f)  psql %8.1f ms (%.1f-%.1f)  ratio %.2f (%.2f-%.2f)  "
        "target <= %.1f  %s\n",
        label, o.Median, o.Min, o.Max, p.Median, p.Min, p.Max, r.Median, r.Min, r.Max, target,
        r.Median <= target ? "ok" : "MISSED");
    // Flushing makes each line appear as soon as it is written, even when standard output is a
    // pipe.
    std::fflush(stdout);
}

}  // namespace velquin::bench
