/*
 * Runs an external program to completion for the packaging tests and gathers its output and exit
 * code. The program gets this process's environment with changes applied, an optional working
 * folder, an optional user and group, and a time limit. RunningAsRoot compares the effective user
 * id with root's.
 */
#include "PackagingSupport.h"

#include <grp.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace velquin::test {

TRun Exec(const QString& program, const QStringList& args, const TRunOptions& options) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = options.Env.begin(); it != options.Env.end(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    if (!options.WorkingDir.isEmpty()) p.setWorkingDirectory(options.WorkingDir);
    if (options.As) {
        const auto [uid, gid] = *options.As;
        // Between fork and exec only calls that are safe there.
        p.setChildProcessModifier([uid, gid] {
            // Groups and group id can only be changed while still root, so setuid comes last; if
            // any step fails, the child exits with 127 instead of running the program.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        });
    }
    TRun r;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.Err = p.errorString();
        return r;
    }
    // After the time limit the child is killed; a killed child does not end normally, so ExitCode
    // keeps -1.
    if (!p.waitForFinished(options.TimeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitStatus() == QProcess::NormalExit) r.ExitCode = p.exitCode();
    return r;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

}  // namespace velquin::test
