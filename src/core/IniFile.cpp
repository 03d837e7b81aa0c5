/*
 * Reads a settings file through the size-limited regular-file reader and parses it into a list of
 * sections, each holding its key/value pairs in file order. Load and Parse both start from an
 * empty list, so after a failed Load every lookup returns its default. ReadLine sorts single lines
 * and is also used by the settings writer, so both agree on which line is which. Lookups scan
 * sections and keys one by one, without regard to case, and take the first match.
 */
#include "IniFile.h"

#include "SafeFile.h"

namespace velquin {

bool TIniFile::Load(const QString& path) {
    FSections.clear();
    // Settings files are small. Only a regular file is read, so a FIFO or a device put in
    // its place can neither stall the start nor fill the memory; such a file, or one beyond
    // the limit, reads as missing and the defaults stay.
    const TFileContent content = ReadRegularFile(path, kMaxIniFileBytes);
    if (!content.Ok()) return false;
    Parse(content.Data);
    return true;
}

void TIniFile::Parse(const QByteArray& content) {
    FSections.clear();
    Section* current = nullptr;
    QByteArray data = content;
    // The leading byte order mark is dropped; kept, it would stay at the start of the first line,
    // which then would not begin with '[' and a header there would be lost.
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    const QString text = QString::fromUtf8(data);
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        TLine line = ReadLine(rawLine);
        if (line.Kind == TLine::TKind::Section) {
            FSections.push_back({std::move(line.Name), {}});
            // Sections are never merged: a second section of the same name is a separate entry,
            // and since Find returns the first, its keys are never found.
            current = &FSections.back();
        } else if (line.Kind == TLine::TKind::Key && current) {
            // Key lines before the first header have no section to go to and are dropped.
            current->Lines.emplace_back(std::move(line.Name), std::move(line.Value));
        }
    }
}

TIniFile::TLine TIniFile::ReadLine(QStringView line) {
    if (line.endsWith(u'\r')) line.chop(1);
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) return {};
    if (line.startsWith(u'[')) {
        const auto close = line.indexOf(u']');
        if (close < 0) return {};
        // Text after the ']' is ignored: "[ Database ] x" gives the section "Database", and "[]"
        // gives one with an empty name.
        return {TLine::TKind::Section, line.mid(1, close - 1).trimmed().toString(), {}};
    }
    const auto eq = line.indexOf(u'=');
    // A line without '=' or with an empty key is skipped; only the first '=' splits, so "a=b=c"
    // gives key "a" and value "b=c".
    if (eq <= 0) return {};
    return {TLine::TKind::Key, line.left(eq).trimmed().toString(),
            line.mid(eq + 1).trimmed().toString()};
}

const TIniFile::Section* TIniFile::Find(const QString& section) const {
    for (const auto& s : FSections)
        if (s.Name.compare(section, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

bool TIniFile::HasSection(const QString& section) const {
    return Find(section) != nullptr;
}

bool TIniFile::HasKey(const QString& section, const QString& key) const {
    if (const Section* s = Find(section))
        for (const auto& [k, v] : s->Lines)
            if (k.compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString TIniFile::Value(const QString& section, const QString& key, const QString& def) const {
    if (const Section* s = Find(section))
        for (const auto& [k, v] : s->Lines)
            if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return def;
}

long long TIniFile::IntValue(const QString& section, const QString& key, long long def) const {
    bool ok = false;
    // A missing key yields an empty value, which fails to convert and gives `def`; the conversion
    // is decimal, so "0x10" also gives `def`.
    const long long v = Value(section, key).toLongLong(&ok);
    return ok ? v : def;
}

bool TIniFile::BoolValue(const QString& section, const QString& key, bool def) const {
    // Words such as "true" or "yes" are not integers and give `def`; "2" reads as true.
    return IntValue(section, key, def ? 1 : 0) != 0;
}

QStringList TIniFile::SectionValues(const QString& section) const {
    QStringList out;
    if (const Section* s = Find(section))
        for (const auto& [k, v] : s->Lines) out << v;
    return out;
}

}  // namespace velquin
