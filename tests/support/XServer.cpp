/*
 * Starts a private Xvfb and an openbox on it as child processes, and stops them again. Start
 * checks that both programs are installed, then reads the display number that Xvfb writes to a
 * pipe. It then launches openbox and waits for a marker file that openbox's start-up command
 * creates. The destructor stops the window manager before the server it runs on. A failed Start
 * leaves any process already spawned for the destructor to stop.
 */
#include "XServer.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velquin::test {

namespace {

/// fork + exec of `argv` with `keepFd` left open; the child ends with its parent.
pid_t Spawn(const std::vector<QByteArray>& args, const QByteArray& display, int keepFd) {
    std::vector<char*> argv;
    for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // The parent returns the child's pid (-1 when fork fails); everything below runs only in the
    // child.
    if (pid != 0) return pid;
    // The child is sent SIGTERM when its parent dies, so a test process that crashes takes its
    // servers with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!display.isEmpty()) setenv("DISPLAY", display.constData(), 1);
    const int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
    }
    // Apart from the standard streams, only keepFd stays open; Xvfb needs the pipe's write end to
    // report its display. openbox passes -1 and keeps none.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    execvp(argv[0], argv.data());
    // Reached only when exec fails; _exit skips the atexit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Up to 100 checks 20 ms apart (about 2 s) before SIGKILL. Setting pid to -1 makes a second
    // Stop do nothing.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        QThread::msleep(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

TXServer::~TXServer() {
    Stop(FWm);
    Stop(FXvfb);
}

bool TXServer::Start(QString* error) {
    for (const char* tool : {"Xvfb", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            *error = QStringLiteral("%1 is not installed (scripts/install-deps.sh --tests installs it)")
                         .arg(QString::fromLatin1(tool));
            return false;
        }
    int fds[2];
    if (pipe(fds) != 0) {
        *error = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    // Xvfb picks a free display itself and writes its number to the pipe when it is ready.
    // A test program that needs another screen names it in VELQUIN_XTEST_SCREEN.
    QByteArray screen = qgetenv("VELQUIN_XTEST_SCREEN");
    if (screen.isEmpty()) screen = "1600x1000x24";
    FXvfb = Spawn({"Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0", screen,
                   "-nolisten", "tcp", "-noreset"},
                  {}, fds[1]);
    // The parent closes its copy of the write end so that read returns 0 if Xvfb exits without
    // writing.
    close(fds[1]);
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    // The number ends with a newline, so reads are gathered until one arrives or 15 s pass. End of
    // file or a read error stops waiting early.
    while (clock.elapsed() < 15000 && !number.contains('\n')) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, n);
        }
    }
    close(fds[0]);
    if (!number.contains('\n')) {
        *error = QStringLiteral("Xvfb did not start");
        return false;
    }
    // For example, "1\n" read from the pipe becomes ":1".
    FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    // openbox runs its start-up command once it manages the screen.
    QTemporaryDir marker;
    const QString ready = marker.filePath(QStringLiteral("wm-ready"));
    FWm = Spawn({"openbox", "--sm-disable", "--startup",
                 QByteArray("touch ") + QFile::encodeName(ready)},
                FDisplay.toLatin1(), -1);
    clock.restart();
    while (clock.elapsed() < 15000 && !QFile::exists(ready)) QThread::msleep(20);
    if (!QFile::exists(ready)) {
        *error = QStringLiteral("openbox did not start on %1").arg(FDisplay);
        return false;
    }
    return true;
}

}  // namespace velquin::test
