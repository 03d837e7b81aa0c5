#pragma once
// Opening the files the program reads from outside. A name the user or another program
// controls may stand for a FIFO (opening it waits for a writer that never comes), a device
// such as /dev/zero (reading it never ends) or a file that grows while it is read. Every such
// file is opened without waiting, taken only when it is a regular file, and read no further
// than a limit the caller gives.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace velquin {

enum class TFileCheck {
    Ok,
    Missing,     ///< no such file (also: a name with a NUL byte, which names no file)
    NotRegular,  ///< a folder, FIFO, socket or device
    TooLarge,    ///< larger than the limit
    Unreadable,  ///< there, but it cannot be opened or read
};

/// Opens `path` into `file` (read-only) when it is a regular file of at most `maxBytes`
/// bytes. Never blocks: a FIFO is refused without waiting for a writer. On failure `file`
/// stays closed.
TFileCheck OpenRegularFile(QFile& file, const QString& path, qint64 maxBytes);

struct TFileContent {
    TFileCheck Check = TFileCheck::Missing;
    QByteArray Data;
    bool Ok() const { return Check == TFileCheck::Ok; }
};

/// Reads a whole regular file of at most `maxBytes` bytes. A file that grows past the limit
/// while it is read counts as too large.
TFileContent ReadRegularFile(const QString& path, qint64 maxBytes);
/// Reads the first `count` bytes of a regular file of any size (fewer when it is shorter).
TFileContent ReadRegularFileHead(const QString& path, qint64 count);

enum class TWriteResult {
    Ok,
    NotRegular,  ///< the name stands for a folder, FIFO, socket or device: left alone
    Failed,      ///< the folder cannot be written, the disk is full, …: the old file stays
};

/// Whether a writer may put a file under `path`: nothing is there, or a regular file (also
/// through a link). A folder, FIFO, socket or device under that name is never replaced.
bool MayReplace(const QString& path);

/// Replaces the file `path` by `data` in one step: written and synced to a new file beside
/// it, then renamed over it, so no reader ever sees part of it and a failed write leaves the
/// old file as it was. A new file is its owner's alone (0600, whatever the umask); an
/// existing one keeps its mode.
TWriteResult WriteFileAtomically(const QString& path, const QByteArray& data);

/// One line for the user: why `path` was not read (empty for Ok).
QString FileCheckText(TFileCheck check, const QString& path, qint64 maxBytes);

}  // namespace velquin
