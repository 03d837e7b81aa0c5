#pragma once
// Names that stand for something other than a regular file: a FIFO nobody writes to (opening
// it for reading waits for a writer) and a link to /dev/zero (reading it never ends). A read
// of either must end at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace velquin::test {

inline bool MakeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline bool MakeEndlessDevice(const QString& path) {
    return QFile::link(QStringLiteral("/dev/zero"), path);
}

/// Runs `fn` on a thread of its own; false when it has not returned within `ms`. A reader
/// still waiting on one of `fifos` is then given its end of file, so the test fails instead
/// of hanging; one that reads without end ends the test program with a failure.
inline bool EndsWithin(const std::function<void()>& fn, int ms, const QStringList& fifos = {}) {
    std::packaged_task<void()> task(fn);
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready) {
        runner.join();
        return true;
    }
    for (const QString& fifo : fifos) {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        runner.join();
        return false;
    }
    ADD_FAILURE() << "a read that never ends";
    std::_Exit(1);
}

}  // namespace velquin::test
