// Moving a practice to another database: migrate.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "CliPractice.h"
#include "Commands.h"
#include "DBData.h"
#include "Postgres.h"
#include "PracticeCopy.h"
#include "SafeFile.h"
#include "Settings.h"
#include "Sqlite.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

void PrintLine(const QString& text) {
    std::printf("%s\n", EscapeControls(text).toLocal8Bit().constData());
}

QString NotEmptyText(const QString& target) {
    return QStringLiteral(
               "%1 already holds a practice: a practice moves only into an empty "
               "database")
        .arg(target);
}

/// Why `target` cannot take the practice, looked at without writing to it; empty when it is
/// new, empty, or a program database without clients, devices or programs (a first start
/// made its reference lists, which the copy replaces).
QString RefusalOfTarget(const QString& target, bool server) {
    if (server) {
        const std::unique_ptr<TDbConnection> db = MakeDbConnection(target);
        if (!db->OpenAt(target, TDbAccess::Read))
            return Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + db->LastError() + u')';
        try {
            switch (TDBDataModule::KindOfOpenDatabase(*db)) {
                case TDbFileKind::Empty:
                    return {};
                case TDbFileKind::Program:
                    return HoldsPracticeRows(*db) ? NotEmptyText(target) : QString();
                case TDbFileKind::Foreign:
                    return Str(S::ServerHoldsOtherTables);
                default:
                    return Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + db->LastError() +
                           u')';
            }
        } catch (const TDbError& e) {
            return e.Text();
        }
    }
    switch (const TDbFileKind kind = TDBDataModule::ClassifyDatabaseFile(target)) {
        case TDbFileKind::Missing:
        case TDbFileKind::Empty:
            return {};
        case TDbFileKind::Program: {
            TSqliteDb db;
            if (!db.Open(target, TSqliteDb::OpenMode::ReadOnly))
                return Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + target + u')';
            try {
                return HoldsPracticeRows(db) ? NotEmptyText(target) : QString();
            } catch (const TDbError& e) {
                return e.Busy() ? TDBDataModule::BusyText(target) : e.Text();
            }
        }
        case TDbFileKind::Unreadable:
            return Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + target + u')';
        default:
            return TDBDataModule::FileKindText(kind, target);
    }
}

/// Whether `a` and `b` name one database: the same connection string, or the same file.
bool SameDatabase(const QString& a, const QString& b) {
    if (!MakeDbConnection(a)->IsOneFile() || !MakeDbConnection(b)->IsOneFile())
        return a.trimmed() == b.trimmed();
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

/// A database file this command made, removed again with its side files when the move fails.
class TNewFile {
public:
    explicit TNewFile(QString path) : FPath(std::move(path)) {}
    ~TNewFile() {
        if (FPath.isEmpty()) return;
        for (const char* side : {"", "-journal", "-wal", "-shm"})
            QFile::remove(FPath + QLatin1String(side));
    }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;
    void Keep() { FPath.clear(); }

private:
    QString FPath;
};

}  // namespace

int CmdMigrate(const QStringList& argsIn) {
    QStringList args = argsIn;
    const QString dir = TakeOption(args, QStringLiteral("--program-dir"));
    QString target = TakeOption(args, QStringLiteral("--to")).trimmed();
    const bool keepSettings = TakeFlag(args, QStringLiteral("--keep-settings"));
    if (dir.isEmpty() || target.isEmpty() || !args.isEmpty())
        return Fail(
            QStringLiteral("usage: migrate --program-dir DIR --to TARGET [--keep-settings]"));
    // What the target is, as the program itself tells it when it opens the target.
    const bool server = !MakeDbConnection(target)->IsOneFile();
    // The password has its own places; the settings file names the server without it, and a
    // command line is seen by every user of the machine.
    if (server && ConnectionStringHasPassword(target)) return Fail(Str(S::PasswordInSettings));
    if (!server) {
        if (TDBDataModule::HasControlCharacters(target))
            return Fail(QStringLiteral("\"%1\" is no name of a database file").arg(target));
        // The settings file is read from wherever the program starts: a file is named in full.
        target = QFileInfo(target).absoluteFilePath();
    }

    TPractice source(dir);
    QString error;
    if (!source.Db.OpenReadOnly(&error)) return Fail(error);
    if (SameDatabase(source.Db.DatabasePath(), target))
        return Fail(QStringLiteral("%1 is the database the practice uses now").arg(target));
    const QString settingsFile = source.Folders.SettingsFile();
    if (!keepSettings && (!MayReplace(settingsFile) ||
                          !QFileInfo(QFileInfo(settingsFile).absolutePath()).isWritable()))
        return Fail(QStringLiteral("the settings file %1 cannot be written: nothing was copied")
                        .arg(settingsFile));
    if (const QString refusal = RefusalOfTarget(target, server); !refusal.isEmpty())
        return Fail(refusal);

    // The target is opened as the program's first start opens it: a new or empty database
    // receives the program's schema and reference lists.
    const bool fileExisted =
        !server && (QFileInfo::exists(target) || QFileInfo(target).isSymLink());
    TNewFile created(server || fileExisted ? QString() : target);
    QTemporaryDir scratch;
    if (!scratch.isValid() ||
        !WriteDatabasePath(TFolders::Resolve(scratch.path()).SettingsFile(), target))
        return Fail(QStringLiteral("cannot make a temporary folder"));
    TPractice dest(scratch.path());
    if (!dest.Db.DataModuleCreate()) {
        const QString& text = dest.Boxes.LastText;
        return Fail(server || text.contains(target) ? text
                                                    : text + QStringLiteral(" (") + target + u')');
    }

    TTableCounts counts;
    TDbConnection& db = dest.Db.Db();
    try {
        TTransaction tx(db);
        db.LockSchema();
        // Looked at again under the lock: another process may have written meanwhile.
        if (HoldsPracticeRows(db)) return Fail(NotEmptyText(target));
        // The reference lists of the new database give way to the practice's own.
        ClearPracticeTables(db);
        counts = CopyPracticeRows(source.Db.Db(), db);
        tx.Commit();
    } catch (const TDbError& e) {
        dest.Db.Disconnect();
        return Fail(QStringLiteral("the practice was not moved: %1").arg(e.Text()));
    }
    if (!keepSettings && !WriteDatabasePath(settingsFile, target)) {
        // The settings still name the old database: the copy must not stay behind as a second
        // practice that nobody uses.
        try {
            ClearPracticeTables(db);
        } catch (const TDbError&) {
        }
        dest.Db.Disconnect();
        return Fail(QStringLiteral("the settings file %1 could not be written: the practice was "
                                   "not moved")
                        .arg(settingsFile));
    }
    // The server plans the practice's deletes and look-ups from its statistics: gathered
    // now, not when its own schedule comes to the new rows. The practice is moved either way.
    try {
        db.GatherStatistics();
    } catch (const TDbError&) {
    }
    dest.Db.Disconnect();
    created.Keep();
    for (const auto& [table, rows] : counts)
        PrintLine(QStringLiteral("%1=%2").arg(table).arg(rows));
    PrintLine(
        QStringLiteral("migrated=%1 settings=%2")
            .arg(target, keepSettings ? QStringLiteral("unchanged") : QStringLiteral("changed")));
    return 0;
}

}  // namespace velquin::cli
