#include "PMData_u.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <optional>
#include <vector>

#include "IniFile.h"
#include "SafeFile.h"
#include "Strings.h"

namespace velquin {
namespace {

struct TTextLine {
    QByteArray Text;
    bool Cut = false;  // the line was longer than the reader keeps
};

// The side files are a few lines each; anything beyond this is no file of ours.
constexpr qint64 kMaxSideFileBytes = 32 * 1024 * 1024;

// Reads the lines of a text file (ends CR LF, LF or CR; a final end adds no empty line), at
// most `maxLines` of them, keeping at most `maxLineBytes` of each. The file is read in chunks,
// so a file of one huge line costs no more memory than a short one. Only a regular file of
// at most kMaxSideFileBytes is read (a FIFO or a device in its place reads as missing), and
// no further than that, even when it grows meanwhile.
std::optional<std::vector<TTextLine>> ReadTextLines(const QString& path, int maxLines,
                                                    int maxLineBytes) {
    QFile file;
    if (OpenRegularFile(file, path, kMaxSideFileBytes) != TFileCheck::Ok) return std::nullopt;
    qint64 budget = kMaxSideFileBytes;
    std::vector<TTextLine> lines;
    TTextLine current;
    bool inLine = false;   // current holds a started line
    bool afterCR = false;  // the last byte was a CR, so an LF now belongs to it
    bool atStart = true;
    QByteArray chunk;
    while (static_cast<int>(lines.size()) < maxLines) {
        chunk = file.read(std::min<qint64>(64 * 1024, budget));
        if (chunk.isEmpty()) break;
        budget -= chunk.size();
        qsizetype i = 0;
        if (atStart) {
            if (chunk.startsWith("\xEF\xBB\xBF")) i = 3;
            atStart = false;
        }
        for (; i < chunk.size() && static_cast<int>(lines.size()) < maxLines; ++i) {
            const char c = chunk.at(i);
            if (c == '\n' && afterCR) {
                afterCR = false;
                continue;
            }
            afterCR = c == '\r';
            if (c == '\r' || c == '\n') {
                lines.push_back(std::move(current));
                current = {};
                inLine = false;
                continue;
            }
            inLine = true;
            if (current.Text.size() < maxLineBytes)
                current.Text.append(c);
            else
                current.Cut = true;
        }
    }
    if (inLine && static_cast<int>(lines.size()) < maxLines) lines.push_back(std::move(current));
    return lines;
}

// A trigger value: hexadecimal digits only, no sign, no blanks; keeps its low 16 bits.
std::optional<uint16_t> ParseTriggerValue(const QByteArray& field) {
    if (field.isEmpty()) return std::nullopt;
    uint32_t value = 0;
    for (const char c : field) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = ((value << 4) | static_cast<uint32_t>(digit)) & 0xFFFFu;
    }
    return static_cast<uint16_t>(value);
}

// The fields of a trigger line are short; longer lines only carry ignored fields after them.
constexpr int kTriggerLineBytes = 1024;

template <size_t N>
void ReadTriggerFile(const QString& path, std::array<TTriggerLevel, N>& levels) {
    const auto lines = ReadTextLines(path, static_cast<int>(N), kTriggerLineBytes);
    if (!lines) return;
    for (size_t i = 0; i < lines->size(); ++i) {
        const TTextLine& line = (*lines)[i];
        const QList<QByteArray> fields = line.Text.split(';');
        // A cut line whose third field reaches the cut could be read as a wrong number.
        if (line.Cut && fields.size() <= 3) return;
        uint16_t* values[3] = {&levels[i].V1, &levels[i].V2, &levels[i].V3};
        for (int f = 0; f < 3; ++f) {
            // Each value is stored as soon as it is read, so a bad field keeps those before it.
            if (f >= fields.size()) return;
            const auto value = ParseTriggerValue(fields[f]);
            if (!value) return;
            *values[f] = *value;
        }
    }
}

QString InFolder(const QString& folder, const char* name) {
    if (folder.isEmpty()) return QString::fromLatin1(name);
    QString path = folder;
    if (!path.endsWith(u'/') && !path.endsWith(QDir::separator())) path += u'/';
    return path + QLatin1String(name);
}

// A program ID has at most ten digits; longer lines can match no program and are kept only
// as empty placeholders so that the positions of the lines after them stay right.
constexpr int kSortLineBytes = 32;
// A practice keeps hundreds of SR programs; lines beyond this many are not read.
constexpr int kSortMaxLines = 100000;

constexpr std::array<const char*, SOURCE_LIST_COUNT> kSourceListKeys = {"MU", "ACTIVES", "GM",
                                                                        "EXT", "VL"};

}  // namespace

void ReadTriggerFiles(TDataDef& data, const QString& folder) {
    ReadTriggerFile(InFolder(folder, MIC_TRIGGERS_FILE), data.MicTriggerLevels);
    ReadTriggerFile(InFolder(folder, MUSIC_TRIGGERS_FILE), data.MusicTriggerLevels);
}

bool LoadStandardSort(TDataDef& data, const QString& path) {
    data.StandardSortPath = path;
    data.SROrder.Clear();
    const auto lines = ReadTextLines(path, kSortMaxLines, kSortLineBytes);
    if (!lines) return false;
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines->size()));
    for (const TTextLine& line : *lines)
        texts << (line.Cut ? QString() : QString::fromLatin1(line.Text));
    data.SROrder.Assign(std::move(texts));
    return true;
}

bool SaveStandardSort(TDataDef& data, const QList<int>& ids, QString* error) {
    QStringList texts;
    texts.reserve(ids.size());
    QByteArray content;
    for (int id : ids) {
        texts << QString::number(id);
        content += QByteArray::number(id) + "\r\n";
    }
    data.SROrder.Assign(std::move(texts));

    const QString path = data.StandardSortPath.isEmpty() ? QString::fromLatin1(STANDARD_SORT_FILE)
                                                         : data.StandardSortPath;
    // Written beside the old file and renamed over it, so a failed write leaves the old order.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) ok = file.write(content) == content.size();
    if (ok) ok = file.commit();
    if (!ok) {
        if (error) *error = StrF(S::StandardSortWriteError, {path, file.errorString()});
        file.cancelWriting();
        return false;
    }
    return true;
}

int SROrderIndex(const TDataDef& data, int id) {
    return data.SROrder.IndexOf(QString::number(id));
}

bool ReadSourceListFilters(TDataDef& data, const QString& path) {
    TIniFile ini;
    if (!ini.Load(path)) return false;
    const QString titles = QStringLiteral("ListTitles");
    for (int i = 0; i < SOURCE_LIST_COUNT; ++i) {
        const QString key = QLatin1String(kSourceListKeys[i]);
        if (ini.HasKey(titles, key)) data.SourceListTitles[i] = ini.Value(titles, key);
    }
    for (int i = 0; i < SOURCE_LIST_COUNT; ++i) {
        const QStringList values = ini.SectionValues(QLatin1String(kSourceListKeys[i]));
        // An absent or empty section keeps the prefixes in force.
        if (values.isEmpty()) continue;
        QStringList prefixes;
        for (const QString& v : values) prefixes << v.toUpper();
        data.SourcePrefixes[i] = prefixes;
    }
    return true;
}

TSourceCategory SourceCategory(const TDataDef& data, const QString& name) {
    const QString upper = name.toUpper();
    auto hasPrefix = [&](const QStringList& prefixes) {
        for (const QString& p : prefixes)
            if (!p.isEmpty() && upper.startsWith(p)) return true;
        return false;
    };
    constexpr std::array<TSourceCategory, 4> kOrder = {
        TSourceCategory::MU, TSourceCategory::ACTIVES, TSourceCategory::GM, TSourceCategory::EXT};
    for (int i = 0; i < static_cast<int>(kOrder.size()); ++i)
        if (hasPrefix(data.SourcePrefixes[i])) return kOrder[i];
    // VL takes the rest, unless the file gave it prefixes of its own.
    const QStringList& vl = data.SourcePrefixes[static_cast<int>(TSourceCategory::VL)];
    if (vl.isEmpty() || hasPrefix(vl)) return TSourceCategory::VL;
    return TSourceCategory::None;
}

}  // namespace velquin
