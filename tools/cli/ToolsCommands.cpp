// Backups, restore and import from another database: backup, restore, import-db.
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "Backup.h"
#include "CliPractice.h"
#include "Commands.h"
#include "DBData.h"
#include "Data_def.h"
#include "Folders.h"
#include "MessageBox.h"
#include "Strings.h"

namespace velquin::cli {
namespace {

/// Boxes become the command's one line: the last text shown is kept for the error line.
void PrintLine(const QString& text) {
    std::printf("%s\n", EscapeControls(text).toLocal8Bit().constData());
}

/// The program folder is required: these commands write into a practice.
bool TakeProgramDir(QStringList& args, QString& dir, int& status) {
    dir = TakeOption(args, QStringLiteral("--program-dir"));
    if (dir.isEmpty()) {
        status = Fail(QStringLiteral("--program-dir DIR is required"));
        return false;
    }
    return true;
}

}  // namespace

int CmdBackup(const QStringList& argsIn) {
    QStringList args = argsIn;
    QString dir;
    int status = 0;
    if (!TakeProgramDir(args, dir, status)) return status;
    if (!args.isEmpty()) return Fail(QStringLiteral("unexpected argument \"%1\"").arg(args.front()));
    const TFolders folders = TFolders::Resolve(dir);
    const QString database = TDBDataModule::ResolveDatabasePath(folders);
    if (const TDbFileKind kind = TDBDataModule::ClassifyDatabaseFile(database);
        kind != TDbFileKind::Program)
        return Fail(TDBDataModule::FileKindText(kind, database));
    QString file;
    try {
        if (BackupDatabase(folders.ProgramDir, database, file) != 1)
            return Fail(Str(S::BackupNotSaved));
    } catch (const TFileCopyError& e) {
        return Fail(StrF(S::BackupCopyFailed, {e.Text()}));
    }
    PrintLine(file);
    return 0;
}

int CmdRestore(const QStringList& argsIn) {
    QStringList args = argsIn;
    QString dir;
    int status = 0;
    if (!TakeProgramDir(args, dir, status)) return status;
    if (args.size() != 1) return Fail(QStringLiteral("usage: restore --program-dir DIR FILE"));
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    const QString file = QFileInfo(args.front()).absoluteFilePath();
    QString error;
    if (!p->Db.ChangeDatabaseTo(file, &error))
        return Fail(StrF(S::RestoreFailedKept, {file, error}));
    PrintLine(QStringLiteral("restored=%1 database=%2").arg(file, p->Db.DatabasePath()));
    return 0;
}

int CmdImportDb(const QStringList& argsIn) {
    QStringList args = argsIn;
    QString dir;
    int status = 0;
    if (!TakeProgramDir(args, dir, status)) return status;
    const bool all = TakeFlag(args, QStringLiteral("--custom-and-clients"));
    // "--sr ID" may be given many times, and each may list several IDs.
    QList<int> srIds;
    for (;;) {
        const int at = args.indexOf(QStringLiteral("--sr"));
        if (at < 0) break;
        args.removeAt(at);
        while (at < args.size() && !args.at(at).startsWith(QStringLiteral("--"))) {
            bool ok = false;
            const int id = args.at(at).toInt(&ok);
            if (!ok) break;
            srIds << id;
            args.removeAt(at);
        }
    }
    if (args.size() != 1)
        return Fail(QStringLiteral(
            "usage: import-db --program-dir DIR SOURCE [--sr ID...] [--custom-and-clients]"));
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    QString error;
    if (!p->Db.ConnectImportDB(args.front(), &error)) return Fail(error);
    try {
        for (int id : srIds) {
            const int newID = p->Db.ImportTherapy(id, true, true);
            if (newID < 0) return Fail(StrF(S::ProgFileNoProgram, {static_cast<long long>(id)}));
            PrintLine(QStringLiteral("imported=%1 from=%2").arg(newID).arg(id));
        }
        if (all) {
            auto count = [&](const char* sql) {
                auto q = p->Db.Db().Prepare(QString::fromLatin1(sql));
                return q.Step() ? q.Int(0) : 0;
            };
            const char* templates = "SELECT count(*) FROM Therapy WHERE Template = 1";
            const char* clients = "SELECT count(*) FROM Patient";
            const char* programs = "SELECT count(*) FROM Therapy WHERE Template = 0";
            const long long t0 = count(templates), c0 = count(clients), p0 = count(programs);
            p->Db.ImportCustomizedProgams();
            p->Db.ImportClientsAndPrograms();
            PrintLine(QStringLiteral("templates=%1 clients=%2 client_programs=%3")
                          .arg(count(templates) - t0)
                          .arg(count(clients) - c0)
                          .arg(count(programs) - p0));
        }
    } catch (const TDbError& e) {
        return Fail(StrF(S::ImportFailedNothing, {e.Text()}));
    }
    return 0;
}

}  // namespace velquin::cli
