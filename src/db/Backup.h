#pragma once
// Backups of the working database: dated, numbered copies in the program folder, never
// overwritten and never deleted by the program, and the list the Tools page offers.

#include <QDate>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace velquin {

/// A file could not be copied; the text is the system's own message for the failure.
class TFileCopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString Text() const { return QString::fromUtf8(what()); }
};

/// At most this many backups a calendar day (numbers 00 to 99).
inline constexpr int kBackupsPerDay = 100;

/// "data_YYYY_MM_DD" of `day`.
QString BackupBaseName(const QDate& day = QDate::currentDate());

/// Copies `SourceFile` to the first free "<base>_NN.bak" of `day` in `Folder` and returns 1
/// with the full path in `BackupFile`; -2 when 00 to 99 are all taken, writing nothing. The
/// copy is consistent even while another process writes the database, and it appears under
/// its name only once it is whole: a failing copy throws TFileCopyError and leaves no file.
/// A practice on a server (`SourceFile` a connection string) gets the same file: an SQLite
/// database of the practice, written by CopyServerDatabase.
int BackupDatabase(const QString& Folder, const QString& SourceFile, QString& BackupFile,
                   const QDate& day = QDate::currentDate());

/// Empties `Items`, then adds the names (without folder) of the files "*.bak" in `Folder`,
/// sorted by name; folders are left out. A missing folder gives an empty list.
void FillBackupList(const QString& Folder, QStringList& Items);

/// Copies a file byte for byte to `target`, which must not exist yet. Throws
/// TFileCopyError with the system's text; a partial `target` is removed again.
void CopyFileBytes(const QString& source, const QString& target);

/// Copies an SQLite database file to `target` (which must not exist) as one consistent state:
/// under a read lock, so no writer can commit half way through, or through SQLite's online
/// backup for a database in write-ahead-log mode, whose file alone is not the whole state.
/// Throws TFileCopyError; nothing is left at `target` or beside it on failure.
void CopyDatabaseFile(const QString& source, const QString& target);

/// Writes the practice database on the server `connection` names into `target` (which must
/// not exist) as an SQLite program database: the program's schema and every row with its ID,
/// read in one consistent snapshot of the server. Throws TFileCopyError; nothing is left at
/// `target` or beside it on failure.
void CopyServerDatabase(const QString& connection, const QString& target);

}  // namespace velquin
