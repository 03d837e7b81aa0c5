#pragma once
// What the packaging tests share: running a tool with its environment, folder and user, and
// an installation of the build tree into a folder of the test's choosing.

#include <sys/types.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace velquin::test {

struct TRun {
    int ExitCode = -1;  ///< -1 when it could not start, crashed or did not end in time
    QString Out, Err;
    QString Both() const { return Out + Err; }
};

struct TRunOptions {
    /// Added to (or, with an empty value, taken out of) this process's environment.
    QMap<QString, QString> Env;
    QString WorkingDir;
    /// Run as this user and group (this process must be root), with no other groups.
    std::optional<std::pair<uid_t, gid_t>> As;
    int TimeoutMs = 120000;
};

TRun Exec(const QString& program, const QStringList& args, const TRunOptions& options = {});

/// The ids of the "nobody" user, which owns nothing here.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNogroupGid = 65534;

bool RunningAsRoot();

}  // namespace velquin::test
