// Restoring a backup into the working database: a checked copy put in the file's place, or
// the backup's rows written into the server's practice in one transaction.

#include <sys/stat.h>

#include <QFile>

#include "Backup.h"
#include "DBData.h"
#include "DB_Def.h"
#include "MessageBox.h"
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

namespace {

/// The backup's columns of `table` that the server's table has too, by the server's name.
QStringList SharedColumns(TSqliteDb& backup, TDbConnection& server, const char* table) {
    auto q = backup.Prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1);"));
    q.Bind(1, QString::fromLatin1(table));
    QStringList columns;
    while (q.Step())
        if (server.HasColumn(QString::fromLatin1(table), q.Text(0))) columns << q.Text(0);
    return columns;
}

}  // namespace

void TDBDataModule::RestoreIntoServer(const QString& file) {
    using namespace dbdef;
    RequireConnection();
    TSqliteDb backup;
    if (!backup.Open(file, TSqliteDb::OpenMode::ReadOnly))
        throw TDbError(Str(S::CouldNotOpenDatabase).toStdString());
    // The backup is read as one state, and the server's practice is replaced in one
    // transaction: a restore that fails on any row leaves the practice as it was, and other
    // workstations see either the old practice or the whole new one.
    backup.Exec(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master;"));
    TTransaction tx(*FDb);
    FDb->LockSchema();
    // Rows that refer to others go first, so that no reference is left dangling meanwhile.
    for (const char* table : {"TherapyDays", "Therapy", "Session", "Patient", "Device",
                              "HeadsetType", "PredefinedFilter"})
        FDb->Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    for (const char* table : {"Patient", "Device", "Therapy", "Session", "TherapyDays",
                              "HeadsetType", "PredefinedFilter"}) {
        const QString name = QString::fromLatin1(table);
        if (!backup.TryExec(QStringLiteral("SELECT 1 FROM %1 LIMIT 0;").arg(name))) continue;
        // Columns a backup of an earlier release lacks take the server's defaults.
        const QStringList columns = SharedColumns(backup, *FDb, table);
        if (columns.isEmpty()) continue;
        QStringList params;
        for (int i = 1; i <= columns.size(); ++i) params << QStringLiteral("?%1").arg(i);
        auto rows = backup.Prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY ID;").arg(columns.join(u','), name));
        std::vector<bool> booleans, dates;
        {
            auto types = FDb->Prepare(QStringLiteral(
                "SELECT lower(column_name), data_type FROM information_schema.columns WHERE "
                "table_schema = current_schema() AND lower(table_name) = lower(?1)"));
            types.Bind(1, name);
            QHash<QString, QString> typeOf;
            while (types.Step()) typeOf.insert(types.Text(0), types.Text(1));
            for (const QString& c : columns) {
                const QString type = typeOf.value(c.toLower());
                booleans.push_back(type == u"boolean");
                dates.push_back(type.startsWith(u"timestamp"));
            }
        }
        auto insert = FDb->Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(name, columns.join(u','), params.join(u',')));
        while (rows.Step()) {
            for (int c = 0; c < columns.size(); ++c) {
                const auto i = static_cast<size_t>(c);
                if (rows.IsNull(c))
                    insert.BindNull(c + 1);
                else if (booleans[i])
                    // 0/1 as stored, and the 'Y'/'N' of earlier releases.
                    insert.Bind(c + 1, rows.Bool(c));
                else if (dates[i] && rows.DateTime(c).isValid())
                    insert.Bind(c + 1, rows.DateTime(c));
                else if (dates[i])
                    insert.BindNull(c + 1);
                else
                    insert.Bind(c + 1, rows.Value(c));
            }
            insert.Run();
            insert.Reset();
        }
    }
    // New rows of any workstation continue after the highest restored ID.
    for (const char* table : kTableNames)
        FDb->Exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                                 "coalesce((SELECT max(ID) FROM %1), 0) + 1, false)")
                      .arg(QLatin1String(table)));
    // A backup of an earlier release lacks reference rows that the program needs.
    UpgradeSchema();
    tx.Commit();
    backup.TryExec(QStringLiteral("COMMIT;"));
}

}  // namespace velquin
