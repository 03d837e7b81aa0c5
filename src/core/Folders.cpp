#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace velquin {

namespace {
QString Clean(const QString& dir) {
    return QDir::cleanPath(QDir(dir).absolutePath());
}
}  // namespace

TFolders TFolders::Resolve(const QString& overrideDir) {
    TFolders f;
    QString dir = overrideDir;
    if (dir.isEmpty()) dir = qEnvironmentVariable("VELQUIN_PROGRAM_DIR");
    if (dir.isEmpty()) {
        dir =
            QCoreApplication::instance()
                ? QCoreApplication::applicationDirPath()
                : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(u'/', 0, -2);
    }
    f.ProgramDir = Clean(dir);
    f.WorkingDir = Clean(QDir::currentPath());
    return f;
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
