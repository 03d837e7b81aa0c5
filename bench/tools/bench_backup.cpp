// Backup of a database file as the Tools page runs it, inside the running program, against
// `cp` of the same file as a whole process. Each run makes both copies anew from the warm
// page cache and removes them untimed; the figures are the medians.
//
// Usage: bench_backup DB_FILE [RUNS]
// Prints "backup_ms=X cp_ms=Y" and leaves no copy behind.

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "Backup.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool RunCp(const QByteArray& from, const QByteArray& to) {
    const char* argv[] = {"cp", from.constData(), to.constData(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_backup DB_FILE [RUNS]\n");
        return 2;
    }
    const QString db = QFileInfo(args.at(1)).absoluteFilePath();
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 7;
    const QString folder = QFileInfo(db).absolutePath();
    const QString cpTarget = folder + QStringLiteral("/bench_cp_copy.db");
    const QDate today = QDate::currentDate();
    std::vector<double> ours, anchor;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        if (!RunCp(QFile::encodeName(db), QFile::encodeName(cpTarget))) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }
        anchor.push_back(Ms(t0, Clock::now()));
        QFile::remove(cpTarget);

        QString backup;
        t0 = Clock::now();
        try {
            if (velquin::BackupDatabase(folder, db, backup, today) != 1) {
                std::fprintf(stderr, "no backup name left for today in %s\n", qPrintable(folder));
                return 1;
            }
        } catch (const velquin::TFileCopyError& e) {
            std::fprintf(stderr, "backup failed: %s\n", e.what());
            return 1;
        }
        ours.push_back(Ms(t0, Clock::now()));
        if (QFileInfo(backup).size() != QFileInfo(db).size()) {
            std::fprintf(stderr, "backup %s is not the whole file\n", qPrintable(backup));
            return 1;
        }
        QFile::remove(backup);
    }
    std::printf("backup_ms=%.2f cp_ms=%.2f\n", Median(ours), Median(anchor));
    return 0;
}
