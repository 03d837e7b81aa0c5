#pragma once
// What the benchmarks on a PostgreSQL server share: the benchmark program's own server (the
// one the tests start: initdb in a folder under /tmp, a Unix socket only, removed at the
// end), a practice database on it named in a folder's settings file as a workstation's is,
// statements run and rows read past the program's storage, psql fed a script file, and the
// median and range of several runs.

#include <QString>
#include <QStringList>
#include <vector>

namespace velquin::bench {

/// A new, empty practice database on the benchmark program's server, named in the settings
/// file of the folder `dir` (made when missing): the connection string, or empty after saying
/// on standard error why there is none.
QString NewServerPractice(const QString& dir);

/// Runs SQL (one or several statements) on the connection `conninfo`; false after saying on
/// standard error what failed.
bool ServerExec(const QString& conninfo, const QString& sql);

/// The rows of a query on `conninfo`, each row's columns joined by '|'; empty after saying on
/// standard error what failed (and for a query without rows).
QStringList ServerRows(const QString& conninfo, const QString& sql);

/// Milliseconds that the statements of `script` take in `psql -X -q -1 -f script` on
/// `conninfo`: psql's own timer (\timing), summed over the statements, so that neither the
/// process's start nor the connection counts; a negative number after saying on standard
/// error what went wrong. Every statement of the script stops the run when it fails.
double PsqlMs(const QString& conninfo, const QString& script);

/// Has the server write each statement slower than `ms` with its plan (auto_explain) to its
/// log, and the benchmark copy those lines to standard error at its end: where the time of
/// a slow figure goes. Nothing when `ms` is not positive.
void LogSlowStatements(int ms);

/// Median, least and greatest of the figures of several runs.
struct TFigures {
    double Median = 0, Min = 0, Max = 0;
};
TFigures FiguresOf(std::vector<double> values);

/// Milliseconds since an arbitrary start that every process of the machine shares.
double NowMs();

/// The whole number of the option `name` ("--runs 7"), `def` when it is not given.
int IntOption(int argc, char** argv, const char* name, int def);

/// "label: ours M ms (min-max)  psql M ms (min-max)  ratio R (min-max)  target <= 1.5  ok"
/// over the runs' figures of both; the ratio's range is that of the runs' own ratios.
void PrintAgainstPsql(const char* label, const std::vector<double>& ours,
                      const std::vector<double>& psql, double target);

}  // namespace velquin::bench
