#include "Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>

namespace velquin {

namespace {
QString Clean(const QString& dir) {
    return QDir::cleanPath(QDir(dir).absolutePath());
}

QString RunningExecutableDir() {
    return QCoreApplication::instance()
               ? QCoreApplication::applicationDirPath()
               : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2);
}

/// Creates `dir` and every missing folder above it for the owner only (0700, whatever the
/// umask): the program folder holds the practice's client data. Existing folders keep
/// their modes.
bool MakePrivatePath(const QString& dir) {
    const QStringList parts = dir.split(u'/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0700) == 0) {
            if (::chmod(name.constData(), 0700) != 0) return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return QFileInfo(dir).isDir();
}

/// Judged with the process's effective ids, as creating a file there would be.
bool MayWrite(const QString& dir) {
    return ::faccessat(AT_FDCWD, QFile::encodeName(dir).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}
}  // namespace

TFolders::TSources TFolders::TSources::FromProcess(const QString& givenDir) {
    TSources s;
    s.GivenDir = givenDir;
    s.VariableDir = qEnvironmentVariable("VELQUIN_PROGRAM_DIR");
    s.ExecutableDir = RunningExecutableDir();
    s.CurrentDir = QDir::currentPath();
    const QString name = QString::fromLatin1(kProgramFileName);
    // The program's AppDataLocation, the same for the desktop program and velquin-cli
    // whatever application name each process carries.
    s.UserDataDir =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(name);
    s.DefaultsDir = QDir(s.ExecutableDir).filePath(QStringLiteral("../share/") + name);
    s.Writable = MayWrite;
    return s;
}

TFolders TFolders::Resolve(const QString& overrideDir) {
    return Choose(TSources::FromProcess(overrideDir));
}

TFolders TFolders::Choose(const TSources& s) {
    TFolders f;
    f.WorkingDir = Clean(s.CurrentDir);
    if (!s.GivenDir.isEmpty()) {
        f.ProgramDir = Clean(s.GivenDir);
        f.Origin = TProgramDirOrigin::Given;
        return f;
    }
    if (!s.VariableDir.isEmpty()) {
        f.ProgramDir = Clean(s.VariableDir);
        f.Origin = TProgramDirOrigin::Variable;
        return f;
    }
    const bool hasDefaults = !s.DefaultsDir.isEmpty() && QFileInfo(s.DefaultsDir).isDir();
    const bool writable = s.Writable ? s.Writable(s.ExecutableDir) : true;
    if ((writable && !hasDefaults) || s.UserDataDir.isEmpty()) {
        f.ProgramDir = Clean(s.ExecutableDir);
        f.Origin = TProgramDirOrigin::Executable;
        return f;
    }
    f.ProgramDir = Clean(s.UserDataDir);
    f.WorkingDir = f.ProgramDir;
    f.Origin = TProgramDirOrigin::UserData;
    // A folder that cannot be made shows later as the database that cannot be opened.
    if (!QFileInfo(f.ProgramDir).isDir() && MakePrivatePath(f.ProgramDir) && hasDefaults)
        SeedFromDefaults(f.ProgramDir, s.DefaultsDir);
    return f;
}

QStringList TFolders::SeedFromDefaults(const QString& dir, const QString& defaultsDir) {
    QStringList copied;
    const QDir from(defaultsDir);
    const QDir to(dir);
    for (const QString& name : from.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString target = to.filePath(name);
        if (QFileInfo::exists(target)) continue;
        if (!QFile::copy(from.filePath(name), target)) continue;
        // The installed defaults are read-only; the user's copies are theirs to change, and
        // theirs alone, like the rest of the practice's folder.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        copied << name;
    }
    return copied;
}

QString TFolders::InProgramDir(const QString& name) const {
    return QDir(ProgramDir).filePath(name);
}

QString TFolders::InWorkingDir(const QString& name) const {
    return QDir(WorkingDir).filePath(name);
}

QString TFolders::SettingsFile() const {
    return InProgramDir(QString::fromLatin1(kProgramFileName) + QStringLiteral(".ini"));
}

}  // namespace velquin
