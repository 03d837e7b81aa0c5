#pragma once
// Running a download queue from a test: the events recorded, the worker's reports handed to
// this thread while the test waits.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <vector>

#include "DownLTd.h"
#include "TempDir.h"

namespace velquin::test {

struct TQueueEvents {
    int Ends = 0;
    std::vector<std::pair<int, TDLStatus>> Statuses;
    std::vector<std::tuple<int, int32_t, int32_t>> Progress;

    void Record(TDLThread& t) {
        t.OnDownloadEnd = [this] { ++Ends; };
        t.OnStatusChange = [this, &t](int i) { Statuses.emplace_back(i, t.GetDLInfoRec(i).Status); };
        t.OnProgress = [this](int i, int32_t p, int32_t s) { Progress.emplace_back(i, p, s); };
    }
};

/// Lets the worker's reports run until `done` holds; false after `ms`.
inline bool RunUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    return true;
}

/// Files of a folder other than `except` (temporary files left behind show here).
inline QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

/// Writes a file below `dir`, making its folders.
inline QString Put(const TempDir& dir, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(dir.File(name)).absolutePath());
    return dir.Write(name, bytes);
}

}  // namespace velquin::test
