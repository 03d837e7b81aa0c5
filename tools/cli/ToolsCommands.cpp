// Backups, restore and import from another database: backup, restore, import-db.
#include <QFileInfo>
#include <QSet>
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
    // Control characters are escaped so that the text cannot split the line.
    std::printf("%s\n", EscapeControls(text).toLocal8Bit().constData());
}

/// The program folder is required: these commands write into a practice.
bool TakeProgramDir(QStringList& args, QString& dir, int& status) {
    // On a missing folder the failure code is stored in status, and the caller returns it as it
    // stands.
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
    if (!args.isEmpty())
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(args.front()));
    const TFolders folders = TFolders::Resolve(dir);
    const QString database = TDBDataModule::ResolveDatabasePath(folders);
    // The file is classified before the condition is tested, but the kind is only checked for a
    // one-file database; such a file must be of Program kind. A database that is not one file
    // skips this check.
    if (const TDbFileKind kind = TDBDataModule::ClassifyDatabaseFile(database);
        MakeDbConnection(database)->IsOneFile() && kind != TDbFileKind::Program)
        return Fail(TDBDataModule::FileKindText(kind, database));
    QString file;
    try {
        // Any result other than 1 counts as not saved; on success `file` holds the path that is
        // printed.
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
    // The current practice is opened first, because the switch to FILE is made through its data
    // module.
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    const QString file = QFileInfo(args.front()).absoluteFilePath();
    QString error;
    if (!p->Db.ChangeDatabaseTo(file, &error))
        return Fail(StrF(S::RestoreFailedKept, {file, error}));
    // Prints the requested file together with the path the data module reports after the switch.
    PrintLine(QStringLiteral("restored=%1 database=%2").arg(file, p->Db.DatabasePath()));
    return 0;
}

int CmdImportDb(const QStringList& argsIn) {
    QStringList args = argsIn;
    QString dir;
    int status = 0;
    if (!TakeProgramDir(args, dir, status)) return status;
    // The flag is taken before the --sr scan, so it cannot be read as a positional argument.
    const bool all = TakeFlag(args, QStringLiteral("--custom-and-clients"));
    // "--sr ID" may be given many times, and each may list several IDs.
    QList<int> srIds;
    // Each "--sr" is removed, then the numbers after it are taken until an option or a non-number.
    // "SRC --sr 4 7 --sr 9" gives 4, 7 and 9 and leaves SRC.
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
    // Exactly one positional argument, the source database, must remain.
    if (args.size() != 1)
        return Fail(QStringLiteral(
            "usage: import-db --program-dir DIR SOURCE [--sr ID...] [--custom-and-clients]"));
    auto p = OpenPractice(dir, false, status);
    if (!p) return status;
    QString error;
    // The source is connected before any ID is checked or imported.
    if (!p->Db.ConnectImportDB(args.front(), &error)) return Fail(error);
    try {
        // Only what the import dialog offers as SR templates is taken as one; every ID is
        // checked before the first is imported.
        QSet<int> standard;
        // The import list is only read when SR IDs were given.
        if (!srIds.isEmpty())
            for (const TTherapyRow& r : p->Db.FillImportProgramList()) standard.insert(r.ID);
        // Every ID is validated before the first import, so one unknown ID imports nothing at all.
        for (int id : srIds)
            if (!standard.contains(id))
                return Fail(StrF(S::ImportNotSRTemplate, {static_cast<long long>(id)}));
        for (int id : srIds) {
            // A negative ID means the source has no such program; the imports done before it stay
            // in place.
            const int newID = p->Db.ImportTherapy(id, true, true);
            if (newID < 0) return Fail(StrF(S::ProgFileNoProgram, {static_cast<long long>(id)}));
            PrintLine(QStringLiteral("imported=%1 from=%2").arg(newID).arg(id));
        }
    } catch (const TDbError& e) {
        return Fail(StrF(S::ImportFailedNothing, {e.Text()}));
    }
    if (all) {
        const auto report = p->Db.ImportCustomAndClients();
        // What each committed step wrote, also when the next one failed.
        if (report.Templates >= 0) {
            QString line = QStringLiteral("templates=%1").arg(report.Templates);
            if (report.Clients >= 0)
                line += QStringLiteral(" clients=%1 client_programs=%2")
                            .arg(report.Clients)
                            .arg(report.ClientPrograms);
            PrintLine(line);
        }
        // The error comes after the line above, so what was committed is still reported.
        if (!report.Error.isEmpty()) return Fail(report.Error);
    }
    return 0;
}

}  // namespace velquin::cli
