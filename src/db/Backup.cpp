#include "Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <vector>

#include "DBData.h"
#include "DB_Def.h"
#include "PracticeCopy.h"
#include "Sqlite.h"
#include "Strings.h"

namespace velquin {

namespace {

[[noreturn]] void ThrowSystem(int error) {
    throw TFileCopyError(std::strerror(error));
}

/// A file descriptor that is closed with its owner.
class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    /// Closes now and reports the error a delayed write may still raise.
    int Close() {
        const int rc = ::close(FFd);
        FFd = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int FFd;
};

/// A file that is removed again unless it was kept.
class TPartFile {
public:
    explicit TPartFile(QString path) : FPath(std::move(path)) {}
    ~TPartFile() {
        if (!FPath.isEmpty()) ::unlink(QFile::encodeName(FPath).constData());
    }
    const QString& Path() const { return FPath; }
    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

/// A name beside `target` that is no "*.bak", so a copy in progress is never listed.
QString PartNameFor(const QString& target) {
    for (int i = 0;; ++i) {
        const QString name =
            target + QStringLiteral(".part") + (i ? QString::number(i) : QString());
        if (!QFileInfo::exists(name)) return name;
    }
}

void CopyBytes(int in, int out) {
    // The kernel copies without the data passing through this process where it can.
    bool kernel = true;
    for (;;) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                ThrowSystem(errno);
            kernel = false;
        }
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n == 0) return;
            if (n < 0) {
                if (errno == EINTR) continue;
                ThrowSystem(errno);
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    ThrowSystem(errno);
                }
                done += w;
            }
        }
    }
}

void CopyUnderReadLock(TSqliteDb& db, const QString& source, const QString& part) {
    // A deferred transaction that has read the schema holds SQLite's shared lock until it
    // ends: a writer in another process cannot commit meanwhile, so the file stays one state.
    try {
        db.Exec(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master;"));
    } catch (const TDbError& e) {
        throw TFileCopyError((e.Busy() ? TDBDataModule::BusyText(source) : e.Text()).toStdString());
    }
    CopyFileBytes(source, part);
    db.TryExec(QStringLiteral("COMMIT;"));
}

void CopyThroughOnlineBackup(TSqliteDb& db, const QString& source, const QString& part) {
    TSqliteDb dest;
    if (!dest.Open(part, TSqliteDb::OpenMode::ReadWriteCreate))
        throw TFileCopyError(dest.LastError().toStdString());
    sqlite3_backup* backup = sqlite3_backup_init(dest.Handle(), "main", db.Handle(), "main");
    if (!backup) throw TFileCopyError(sqlite3_errmsg(dest.Handle()));
    // The source's busy handler is not asked by the online backup: a writer's lock is
    // waited for here, as long as any other connection would wait.
    QElapsedTimer waited;
    waited.start();
    int rc;
    for (;;) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_OK) continue;
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) break;
        if (waited.elapsed() >= BusyTimeoutMs()) break;
        QThread::msleep(10);
    }
    sqlite3_backup_finish(backup);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        throw TFileCopyError(TDBDataModule::BusyText(source).toStdString());
    if (rc != SQLITE_DONE) throw TFileCopyError(sqlite3_errmsg(dest.Handle()));
    // The copy stands on its own: no log file beside it.
    dest.TryExec(QStringLiteral("PRAGMA journal_mode=DELETE;"));
    dest.Close();
}

/// Writes every row of the server's practice into `part`, a new SQLite file with the program's
/// schema, each row with its ID. Everything is read inside one read-only snapshot, so the
/// copy is one state of the practice while other workstations go on writing.
void WriteServerSnapshot(TDbConnection& server, const QString& part) {
    {
        // Made here as a new regular file, never through a link someone put under the name;
        // copies of a practice's database hold its clients' data: for the owner's eyes only.
        TFd created(::open(QFile::encodeName(part).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (created.Get() < 0) ThrowSystem(errno);
        ::fchmod(created.Get(), 0600);
    }
    TSqliteDb dest;
    if (!dest.Open(part, TSqliteDb::OpenMode::ReadWrite))
        throw TFileCopyError(dest.LastError().toStdString());
    try {
        server.BeginSnapshot();
        dest.Exec(QStringLiteral("BEGIN;"));
        const dbdef::TSchemaTexts& schema = dbdef::SchemaOf(TDbEngine::SQLite);
        for (const char* sql : schema.Create) dest.Exec(QString::fromLatin1(sql));
        for (const char* sql : schema.Indexes) dest.Exec(QString::fromLatin1(sql));
        // Booleans arrive as 1/0 and date-times in the stored text form, as the program
        // writes them into a file.
        CopyPracticeRows(server, dest);
        dest.Exec(QStringLiteral("COMMIT;"));
        server.TryExec(QStringLiteral("COMMIT"));
    } catch (const TDbError& e) {
        throw TFileCopyError(e.Text().toStdString());
    }
    dest.Close();
}

}  // namespace

void CopyServerDatabase(const QString& connection, const QString& target) {
    const auto server = MakeDbConnection(connection);
    if (!server->OpenAt(connection, TDbAccess::Read))
        throw TFileCopyError(server->LastError().toStdString());
    TPartFile part(PartNameFor(target));
    WriteServerSnapshot(*server, part.Path());
    server->Close();
    // As for a file: the backup gets its name only once it is whole, and never replaces one.
    if (::link(QFile::encodeName(part.Path()).constData(), QFile::encodeName(target).constData()) !=
        0)
        ThrowSystem(errno);
}

void CopyFileBytes(const QString& source, const QString& target) {
    TFd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) ThrowSystem(errno);
    TFd out(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                   0600));
    if (out.Get() < 0) ThrowSystem(errno);
    // Copies of a practice's database hold its clients' data: for the owner's eyes only,
    // whatever the umask.
    ::fchmod(out.Get(), 0600);
    TPartFile part(target);
    CopyBytes(in.Get(), out.Get());
    if (const int error = out.Close()) ThrowSystem(error);
    part.Keep();
}

QString BackupBaseName(const QDate& day) {
    return QString::asprintf("data_%d_%.2d_%.2d", day.year(), day.month(), day.day());
}

void CopyDatabaseFile(const QString& source, const QString& target) {
    TSqliteDb db;
    if (!QFileInfo(source).isFile()) ThrowSystem(ENOENT);
    if (!db.Open(source, TSqliteDb::OpenMode::ReadOnly))
        throw TFileCopyError(db.LastError().toStdString());
    bool logMode = false;
    try {
        auto mode = db.Prepare(QStringLiteral("PRAGMA journal_mode;"));
        logMode = mode.Step() && mode.Text(0).compare(u"wal", Qt::CaseInsensitive) == 0;
    } catch (const TDbError& e) {
        throw TFileCopyError((e.Busy() ? TDBDataModule::BusyText(source) : e.Text()).toStdString());
    }
    TPartFile part(PartNameFor(target));
    if (logMode)
        CopyThroughOnlineBackup(db, source, part.Path());
    else
        CopyUnderReadLock(db, source, part.Path());
    db.Close();
    // A hard link gives the copy its name only when that name is still free: a backup that
    // appeared meanwhile is never replaced.
    if (::link(QFile::encodeName(part.Path()).constData(), QFile::encodeName(target).constData()) !=
        0)
        ThrowSystem(errno);
}

int BackupDatabase(const QString& Folder, const QString& SourceFile, QString& BackupFile,
                   const QDate& day) {
    // A practice on a server is backed up as the same file a practice on SQLite gets.
    const bool oneFile = MakeDbConnection(SourceFile)->IsOneFile();
    const QString base = BackupBaseName(day);
    QString dir = Folder;
    if (!dir.endsWith(u'/')) dir += u'/';
    for (int n = 0; n < kBackupsPerDay; ++n) {
        const QString path = dir + base + QString::asprintf("_%.2d.bak", n);
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
        if (oneFile)
            CopyDatabaseFile(SourceFile, path);
        else
            CopyServerDatabase(SourceFile, path);
        BackupFile = path;
        return 1;
    }
    return -2;
}

void FillBackupList(const QString& Folder, QStringList& Items) {
    Items.clear();
    const QDir dir(Folder);
    if (!dir.exists()) return;
    Items = dir.entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::Hidden | QDir::System,
                          QDir::Name);
}

}  // namespace velquin
