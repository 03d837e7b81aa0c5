#include "StartupSupport.h"

#include <paths.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cstring>

namespace velquin {

TCommandLineResult ParseCommandLine(const QStringList& args) {
    TCommandLineResult r;
    if (args.size() != 1) return r;
    const QString arg = args.front().trimmed();
    if (arg.compare(u"true", Qt::CaseInsensitive) == 0) {
        r.CheckContentFile = true;
    } else if (arg.compare(u"false", Qt::CaseInsensitive) == 0) {
        r.CheckContentFile = false;
    } else {
        bool ok = false;
        const long long n = arg.toLongLong(&ok);
        if (ok) {
            r.CheckContentFile = n != 0;
        } else {
            const double d = arg.toDouble(&ok);
            if (ok)
                r.CheckContentFile = d != 0.0;
            else
                r.Rejected = args.front();
        }
    }
    return r;
}

QString SingleInstanceLockDir() {
    // Qt accepts XDG_RUNTIME_DIR only when it is this user's own folder (mode 0700) and
    // otherwise falls back to a folder below TMPDIR, which is exactly what must not decide.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty() &&
            QFileInfo(runtime).canonicalFilePath() ==
                QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).canonicalFilePath())
            return runtime;
    }
    const uid_t uid = geteuid();
    const passwd* pw = getpwuid(uid);
    const QString user =
        pw && pw->pw_name && *pw->pw_name ? QFile::decodeName(pw->pw_name) : QString::number(uid);
    const QString dir = QFile::decodeName(_PATH_TMP) + QStringLiteral("runtime-") + user;
    constexpr auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QDir().mkdir(dir, ownerOnly);
    // Another user may have made that name first; their folder is no place for our lock.
    struct stat st {};
    if (lstat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != uid)
        return {};
    if ((st.st_mode & 077) != 0 && chmod(QFile::encodeName(dir).constData(), 0700) != 0) return {};
    return dir;
}

TSingleInstance::TSingleInstance(const QString& name, const QString& lockDir) {
    const QString dir = lockDir.isEmpty() ? SingleInstanceLockDir() : lockDir;
    if (dir.isEmpty()) return;
    FLock = std::make_unique<QLockFile>(QDir(dir).filePath(name + QStringLiteral(".lock")));
    // Never stale by age: a running instance keeps its lock however long it runs. A lock
    // whose process is gone is stale at once and taken over.
    FLock->setStaleLockTime(0);
}

bool TSingleInstance::Acquire() {
    if (!FLock) return true;
    if (FLock->tryLock(0)) return true;
    return FLock->error() != QLockFile::LockFailedError;
}

TListNamesLibrary::~TListNamesLibrary() {
    Unload();
}

bool TListNamesLibrary::Load(const QString& fileName, const QString& programDir) {
    Unload();
    if (fileName.trimmed().isEmpty()) return false;
    const QString path =
        QFileInfo(fileName).isRelative() ? QDir(programDir).filePath(fileName) : fileName;
    FLib.setFileName(path);
    if (!FLib.load()) return false;
    FFunc = reinterpret_cast<GetPMListNamesFn>(FLib.resolve("GetPMListNames"));
    if (!FFunc) FLib.unload();
    return FFunc != nullptr;
}

void TListNamesLibrary::Unload() {
    FFunc = nullptr;
    if (FLib.isLoaded()) FLib.unload();
}

namespace {
// Reads a NUL-terminated UTF-16 text of at most `units` units at a byte offset; the
// library is outside our control, so a missing terminator is cut at the field's end.
QString Utf16At(const std::array<unsigned char, 104>& buf, size_t offset, size_t units,
                size_t limit) {
    QString out;
    for (size_t i = 0; i < units && offset + 2 * i + 1 < limit; ++i) {
        const char16_t c =
            static_cast<char16_t>(buf[offset + 2 * i] | (buf[offset + 2 * i + 1] << 8));
        if (c == 0) break;
        out += QChar(c);
    }
    return out;
}
}  // namespace

std::optional<TPMListNames> TListNamesLibrary::GetNames() const {
    if (!FFunc) return std::nullopt;
    // TPMListLongNames: 104 bytes; TPMListShortNames: 44 bytes.
    std::array<unsigned char, 104> longNames{};
    std::array<unsigned char, 104> shortNames{};  // 44 used; the rest guards a careless library
    FFunc(longNames.data(), shortNames.data());
    TPMListNames n;
    n.LongSR = Utf16At(longNames, 0, 23, 104);
    n.LongER = Utf16At(longNames, 46, 13, 104);
    n.LongCUSTOM = Utf16At(longNames, 72, 16, 104);
    n.ShortSR = Utf16At(shortNames, 0, 12, 44);
    n.ShortER = Utf16At(shortNames, 24, 3, 44);
    n.ShortCUSTOM = Utf16At(shortNames, 30, 7, 44);
    return n;
}

}  // namespace velquin
