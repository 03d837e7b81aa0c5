// Build step: packs the XML parts of the spreadsheet template into one workbook file.
//   velquin-sheet-pack OUT SOURCE_DIR PART...
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <vector>

#include "SheetZip.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: velquin-sheet-pack OUT SOURCE_DIR PART...\n");
        return 2;
    }
    // Each PART is read from SOURCE_DIR joined with '/', and the PART string itself goes into the
    // entry beside its bytes. The order of the arguments sets the order of the entries, and the
    // first unreadable part stops the step with exit code 1.
    const QString dir = QString::fromLocal8Bit(argv[2]);
    std::vector<velquin::TZipEntry> entries;
    for (int i = 3; i < argc; ++i) {
        const QString part = QString::fromLocal8Bit(argv[i]);
        QFile in(dir + QLatin1Char('/') + part);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "velquin-sheet-pack: cannot read %s\n", qPrintable(in.fileName()));
            return 1;
        }
        entries.push_back({part, in.readAll()});
    }
    // QSaveFile writes to a temporary file and replaces OUT only on commit, so a failed open, a
    // short write or a failed commit leaves any earlier OUT untouched.
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray bytes = velquin::WriteZip(entries);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "velquin-sheet-pack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
