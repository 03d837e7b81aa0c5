#pragma once
// The zip container of a spreadsheet file: reads the entries of a file (stored or deflated)
// and writes entries back (deflated). Only what a workbook needs: no encryption, no zip64,
// no multi-part archives. Every length is checked before it is read.

#include <QByteArray>
#include <QString>
#include <vector>

namespace velquin {

struct TZipEntry {
    QString Name;
    QByteArray Data;
};

/// What an archive may unpack to. A spreadsheet template is a few hundred kilobytes; a small
/// file that claims gigabytes (a zip bomb) is refused before anything is unpacked.
inline constexpr size_t kZipMaxEntryBytes = size_t(32) << 20;
inline constexpr size_t kZipMaxTotalBytes = size_t(128) << 20;

/// The entries of a zip archive in `bytes`, in the order of its central directory. False with
/// a one-line reason in `error` when the archive is damaged, uses a form we do not read, or
/// unpacks to more than the limits above.
bool ReadZip(const QByteArray& bytes, std::vector<TZipEntry>& entries, QString* error = nullptr);
/// The archive of `entries`, each deflated.
QByteArray WriteZip(const std::vector<TZipEntry>& entries);

}  // namespace velquin
