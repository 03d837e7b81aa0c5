// Restoring a backup into the working database: a checked copy put in the file's place, or
// the backup's rows written into the server's practice in one transaction.

#include <sys/stat.h>

#include <QFile>

#include "Backup.h"
#include "DBData.h"
#include "DB_Def.h"
#include "MessageBox.h"
#include "PracticeCopy.h"
#include "Strings.h"

namespace velquin {

bool TDBDataModule::ChangeDatabaseTo(const QString& NewDB, QString* error) {
    // The restore writes the database the program is using, wherever the settings file puts
    // it; a module not yet connected takes the path start-up would take.
    if (FPath.isEmpty()) {
        FPath = ResolveDatabasePath(FFolders);
        Disconnect();
    }
    const QString target = OpenPathOf(FPath);
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (!FDb->IsOneFile()) {
        if (const TDbFileKind kind = ClassifyDatabaseFile(NewDB); kind != TDbFileKind::Program)
            return fail(FileKindText(kind, NewDB));
        if (!FDb->IsOpen()) {
            Disconnect();
            if (const QString reason = ConnectServer(false); !reason.isEmpty()) {
                Disconnect();
                return fail(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + reason + u')');
            }
        }
        try {
            RestoreIntoServer(NewDB);
        } catch (const TDbError& e) {
            return fail(e.Text());
        }
        return true;
    }
    // Check the new file before anything is replaced: a restore must never leave the
    // practice without a working database, nor put some other program's file in its place.
    if (const TDbFileKind kind = ClassifyDatabaseFile(NewDB); kind != TDbFileKind::Program)
        return fail(FileKindText(kind, NewDB));
    // The copy is made beside the working file and opened there first; the working file is
    // replaced only by a copy known to open, and kept aside until the new one is open.
    const QString part = target + QStringLiteral(".restore");
    const QString previous = target + QStringLiteral(".previous");
    QFile::remove(part);
    try {
        // Copied as a database, not as bytes: rows still in a log file beside the backup
        // come along, and the copy is in the program's own journal mode, without side files.
        CopyDatabaseFile(NewDB, part);
    } catch (const TFileCopyError& e) {
        return fail(e.Text());
    }
    // The working file keeps the permissions the practice gave it.
    struct stat targetStat {};
    if (::stat(QFile::encodeName(target).constData(), &targetStat) == 0)
        ::chmod(QFile::encodeName(part).constData(), targetStat.st_mode & 07777);
    {
        TSqliteDb probe;
        if (!probe.Open(part, TSqliteDb::OpenMode::ReadWrite) ||
            !probe.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master;"))) {
            probe.Close();
            QFile::remove(part);
            return fail(Str(S::CouldNotOpenDatabase));
        }
    }
    Disconnect();
    QFile::remove(previous);
    const bool hadTarget = QFile::exists(target);
    auto putBack = [&] {
        if (hadTarget) {
            QFile::remove(target);
            QFile::rename(previous, target);
        }
        OpenFile(target, false);
        try {
            UpgradeSchema();
        } catch (const TDbError&) {
        }
    };
    if ((hadTarget && !QFile::rename(target, previous)) || !QFile::rename(part, target)) {
        QFile::remove(part);
        putBack();
        return fail(Str(S::CouldNotOpenDatabase));
    }
    bool opened = OpenFile(target, false);
    QString openError = Str(S::CouldNotOpenDatabase);
    if (opened) {
        try {
            UpgradeSchema();
        } catch (const TDbError& e) {
            openError = e.Text();
            FDb->Close();
            opened = false;
        }
    }
    if (!opened) {
        putBack();
        FBoxes.Error(Str(S::CouldNotOpenDatabase));
        return fail(openError);
    }
    QFile::remove(previous);
    return true;
}

void TDBDataModule::RestoreIntoServer(const QString& file) {
    RequireConnection();
    TSqliteDb backup;
    if (!backup.Open(file, TSqliteDb::OpenMode::ReadOnly))
        throw TDbError(Str(S::CouldNotOpenDatabase).toStdString());
    // The backup is read as one state, and the server's practice is replaced in one
    // transaction: a restore that fails on any row leaves the practice as it was, and other
    // workstations see either the old practice or the whole new one.
    backup.BeginSnapshot();
    TTransaction tx(*FDb);
    FDb->LockSchema();
    ClearPracticeTables(*FDb);
    // Columns a backup of an earlier release lacks take the server's defaults.
    CopyPracticeRows(backup, *FDb);
    // A backup of an earlier release lacks reference rows that the program needs.
    UpgradeSchema();
    tx.Commit();
    backup.TryExec(QStringLiteral("COMMIT;"));
    // Every row is new: the planner learns of them now. The practice is restored either way.
    try {
        FDb->GatherStatistics();
    } catch (const TDbError&) {
    }
}

}  // namespace velquin
