/*
 * Compiles a version marker built from the build's version macros into the binary and reads such
 * markers back. Compiled parses the embedded copy, and GetFileVersion scans any file for the first
 * well-formed marker. ParseVersion accepts exactly four dot-separated unsigned numbers, each at
 * most 0xFFFF.
 */
#include "FileVersion.h"

#include <QFile>

#include "Strings.h"

namespace velquin {
namespace {

// The second level lets the macro argument expand to its number before # turns it into text.
#define VQ_STRINGIFY2(x) #x
#define VQ_STRINGIFY(x) VQ_STRINGIFY2(x)
// Kept in the binary so that GetFileVersion finds it in the program file itself.
[[gnu::used]] constexpr char kEmbeddedVersion[] =
    "VQFILEVERSION:" VQ_STRINGIFY(VELQUIN_VERSION_MAJOR) "." VQ_STRINGIFY(
        VELQUIN_VERSION_MINOR) "." VQ_STRINGIFY(VELQUIN_VERSION_PATCH) ".0;";

// This must equal the start of kEmbeddedVersion, since Compiled skips sizeof(kMarker) - 1
// characters of it.
constexpr char kMarker[] = "VQFILEVERSION:";

bool ParseVersion(const QByteArray& text, TFileVersion& v) {
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4) return false;
    uint16_t values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok);
        if (!ok || value > 0xFFFF) return false;
        values[i] = static_cast<uint16_t>(value);
    }
    v.Major = values[0];
    v.Minor = values[1];
    v.Release = values[2];
    v.Build = values[3];
    return true;
}

}  // namespace

QString TFileVersion::Version() const {
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Release);
}
QString TFileVersion::FullVersion() const {
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}
QString TFileVersion::ShortVersion() const {
    return QStringLiteral("%1.%2").arg(Major).arg(Minor);
}

TFileVersion TFileVersion::Compiled() {
    TFileVersion v;
    // chopped(1) drops the closing ';'; if parsing fails the result stays all zeros.
    ParseVersion(QByteArray(kEmbeddedVersion + sizeof(kMarker) - 1).chopped(1), v);
    return v;
}

bool TFileVersion::GetFileVersion(const QString& fileName) {
    *this = TFileVersion{};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray marker(kMarker);
    // Read in overlapping blocks so that a marker across a block edge is still found.
    QByteArray carry;
    while (!file.atEnd()) {
        // The file is read 1 MiB at a time, prefixed by the last 64 bytes of the previous block.
        QByteArray block = carry + file.read(1 << 20);
        qsizetype at = block.indexOf(marker);
        while (at >= 0) {
            const qsizetype end = block.indexOf(';', at);
            // A marker whose ';' is not in this block can still be completed in the next block
            // through the carried tail.
            if (end < 0) break;
            TFileVersion v;
            // Spans of 40 bytes or more, or ones that fail to parse, are skipped and the search
            // moves on to the next marker.
            if (end - at < 40 &&
                ParseVersion(block.mid(at + marker.size(), end - at - marker.size()), v)) {
                *this = v;
                return true;
            }
            at = block.indexOf(marker, at + 1);
        }
        // 64 bytes cover the marker plus the longest span accepted above.
        carry = block.right(64);
    }
    return false;
}

QString VersionStringOf(const QString& fileName) {
    TFileVersion v;
    if (!v.GetFileVersion(fileName)) return {};
    // The fields are widened to long long for StrF; Build is not shown.
    return StrF(S::VersionFmt, {(long long)v.Major, (long long)v.Minor, (long long)v.Release});
}

}  // namespace velquin
