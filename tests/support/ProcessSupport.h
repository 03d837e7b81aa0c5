#pragma once
// The companion tools as processes: running one to its end with its exit code and output,
// and velquin-devsim serving on a socket for as long as a test needs it.

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "TempDir.h"

namespace velquin::test {

struct TToolRun {
    int ExitCode = -1;  ///< -1 when the tool crashed or did not end in time
    QString Out, Err;
};

/// The tools keep files in their working folder (the device content and incomplete-slot
/// files, named after the device ID): a test that runs them gets a working folder of its own
/// for as long as this lives, so that no test sees another's.
class TScopedWorkingDir {
public:
    TScopedWorkingDir() : FOld(QDir::currentPath()) { QDir::setCurrent(FDir.Path()); }
    ~TScopedWorkingDir() { QDir::setCurrent(FOld); }
    TScopedWorkingDir(const TScopedWorkingDir&) = delete;
    TScopedWorkingDir& operator=(const TScopedWorkingDir&) = delete;
    const TempDir& Dir() const { return FDir; }

private:
    TempDir FDir;
    QString FOld;
};

/// Runs `exe` with `args` to its end, with `env` added to this process's environment (for
/// instance VELQUIN_DEVICE_SIM), `input` on its standard input, in `workingDir` (this
/// process's own when empty); a tool still running after `timeoutMs` is killed.
TToolRun RunTool(const QString& exe, const QStringList& args,
                 const QMap<QString, QString>& env = {}, int timeoutMs = 60000,
                 const QByteArray& input = {}, const QString& workingDir = {});

/// velquin-devsim (`exe`) serving `state` on `socket`; started at once, stopped at the end
/// of its scope.
class TDevsimProcess {
public:
    /// Waits up to 10 s for the simulator to say that it is serving.
    TDevsimProcess(const QString& exe, const QString& socket, const QString& state,
                   const QStringList& extraArgs = {});
    ~TDevsimProcess();
    TDevsimProcess(const TDevsimProcess&) = delete;
    TDevsimProcess& operator=(const TDevsimProcess&) = delete;

    bool Serving() const { return FOut.contains("serving"); }
    /// What it printed while starting.
    const QByteArray& StartOutput() const { return FOut; }
    /// SIGTERM: the exit code of a normal exit, -1 otherwise (also when it has not ended
    /// after 10 s).
    int Stop();
    /// SIGKILL: the simulator goes away at once, as when it crashes.
    void Kill();

    const QString Socket;

private:
    QProcess FProcess;
    QByteArray FOut;
};

}  // namespace velquin::test
