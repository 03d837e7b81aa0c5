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

/// The entries of a zip archive in `bytes`, in the order of its central directory. False with
/// a one-line reason in `error` when the archive is damaged or uses a form we do not read.
bool ReadZip(const QByteArray& bytes, std::vector<TZipEntry>& entries, QString* error = nullptr);
/// The archive of `entries`, each deflated.
QByteArray WriteZip(const std::vector<TZipEntry>& entries);

}  // namespace velquin
