/*
 * Runs companion tools to their end with an extended environment and optional standard input, and
 * keeps velquin-devsim running for as long as a test needs it. RunTool starts, feeds and waits on
 * one process, and returns the default TToolRun (exit code -1, empty output) when it does not
 * finish in time. TDevsimProcess starts the simulator in its constructor and collects its standard
 * output until the text contains "serving". Stop, Kill or the destructor then ends it.
 */
#include "ProcessSupport.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

namespace velquin::test {

TToolRun RunTool(const QString& exe, const QStringList& args, const QMap<QString, QString>& env,
                 int timeoutMs, const QByteArray& input, const QString& workingDir) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Entries of env replace system variables of the same name; all other variables are inherited
    // unchanged.
    for (auto it = env.begin(); it != env.end(); ++it) environment.insert(it.key(), it.value());
    p.setProcessEnvironment(environment);
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(exe, args);
    // Standard input ends after `input`: a tool that reads it never waits for more.
    if (p.waitForStarted(timeoutMs)) {
        if (!input.isEmpty()) p.write(input);
        p.closeWriteChannel();
    }
    TToolRun r;
    // A process that never started also lands here. A late one is killed and reaped, its output is
    // dropped, and ExitCode stays -1.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash gives -1 even though exitCode() would still return a number.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

TDevsimProcess::TDevsimProcess(const QString& exe, const QString& socket, const QString& state,
                               const QStringList& extraArgs)
    : Socket(socket) {
    FProcess.start(exe, QStringList{"--socket", socket, "--state", state} + extraArgs);
    // It says so once it listens.
    QElapsedTimer clock;
    clock.start();
    // Stops at whichever comes first: "serving" seen, 10 s passed, or the process ended. A
    // simulator that never serves leaves Serving() false here instead of failing.
    while (!Serving() && clock.elapsed() < 10000 && FProcess.state() != QProcess::NotRunning) {
        FProcess.waitForReadyRead(100);
        FOut += FProcess.readAllStandardOutput();
    }
}

TDevsimProcess::~TDevsimProcess() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    // Terminate first, then kill after 5 s, so that leaving the scope cannot hang.
    if (!FProcess.waitForFinished(5000)) Kill();
}

int TDevsimProcess::Stop() {
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) return -1;
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
}

void TDevsimProcess::Kill() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished();
}

}  // namespace velquin::test
