/*
 * Reads the settings into TSettings through TIniFile, and changes one setting by editing the
 * file's lines in place rather than writing a new file. The writer classifies lines with
 * TIniFile::ReadLine, so it finds exactly the line Read takes, and saves through
 * WriteFileAtomically.
 */
#include "Settings.h"

#include <QStringList>

#include "IniFile.h"
#include "SafeFile.h"

namespace velquin {

TSettings TSettings::Read(const QString& iniPath) {
    TSettings s;
    TIniFile ini;
    // A file that cannot be loaded leaves every field at its default.
    if (!ini.Load(iniPath)) return s;
    s.AutomaticSWInstall = ini.BoolValue("Update", "AutomaticSWInstall", false);
    s.PMDataDllName = ini.Value("PMData-DLL", "Name");
    s.IgnoreVelquinDevice = ini.BoolValue("VelquinDev", "IgnoreVelquinDevice", false);
    s.DatabasePath = ini.Value("Database", "Path");
    return s;
}

bool WriteDatabasePath(const QString& iniPath, const QString& path) {
    // A line break would split the value, and the part after it would be read as a line of its
    // own.
    if (path.contains(u'\n') || path.contains(u'\r')) return false;
    const TFileContent content = ReadRegularFile(iniPath, TIniFile::kMaxIniFileBytes);
    // A missing file goes on with empty data and is created; any other failure refuses, so an
    // unreadable file is never overwritten.
    if (!content.Ok() && content.Check != TFileCheck::Missing) return false;
    QByteArray data = content.Data;
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom) data.remove(0, 3);
    // A file written on Windows keeps its line ends.
    const bool crlf = data.contains("\r\n");
    const QString cr = crlf ? QStringLiteral("\r") : QString();
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    const QString setting = QStringLiteral("Path=") + path;
    // The lines are looked at as TIniFile reads them: the first [Database] section, and in
    // it the first line whose key is Path.
    qsizetype section = -1, lastInSection = -1, found = -1;
    for (qsizetype i = 0; i < lines.size() && found < 0; ++i) {
        const TIniFile::TLine line = TIniFile::ReadLine(lines[i]);
        if (line.Kind == TIniFile::TLine::TKind::Section) {
            // The search ends at the header after the first [Database]; a Path in a later section,
            // even a second [Database], is left alone, as Read ignores it too.
            if (section >= 0) break;
            if (line.Name.compare(u"Database", Qt::CaseInsensitive) == 0)
                section = lastInSection = i;
        } else if (line.Kind == TIniFile::TLine::TKind::Key && section >= 0) {
            lastInSection = i;
            if (line.Name.compare(u"Path", Qt::CaseInsensitive) == 0) found = i;
        }
    }
    if (found >= 0) {
        // The replaced line keeps its own "\r".
        lines[found] = setting + (lines[found].endsWith(u'\r') ? QStringLiteral("\r") : QString());
    } else if (section >= 0) {
        lines.insert(lastInSection + 1, setting + cr);
    } else {
        // A new section at the end, after a line end of its own.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        // The previous last line gets its "\r" so that the join puts a CRLF before the new header.
        if (!lines.isEmpty() && crlf && !lines.back().endsWith(u'\r')) lines.back() += u'\r';
        lines << QStringLiteral("[Database]") + cr << setting + cr << QString();
    }
    QByteArray out = lines.join(u'\n').toUtf8();
    if (bom) out.prepend("\xEF\xBB\xBF");
    return WriteFileAtomically(iniPath, out) == TWriteResult::Ok;
}

}  // namespace velquin
