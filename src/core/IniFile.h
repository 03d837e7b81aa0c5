#pragma once
// A small reader of INI files: [Section] headers and key=value lines, section and key
// names matched without regard to case, values taken literally (backslashes included).
// Lines it cannot make sense of are skipped; a missing or unreadable file reads as empty.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace velquin {

class TIniFile {
public:
    /// Largest file read; a larger one counts as unreadable.
    static constexpr qint64 kMaxIniFileBytes = 16 * 1024 * 1024;

    /// Reads `path`; false when the file does not exist, cannot be read, is no regular file
    /// or is larger than kMaxIniFileBytes.
    bool Load(const QString& path);
    /// Parses text that was already read.
    void Parse(const QByteArray& content);

    /// One line as the reader takes it: a section header, a key with its value, or neither
    /// (blank, a comment, a line it cannot make sense of).
    struct TLine {
        enum class TKind { Other, Section, Key } Kind = TKind::Other;
        QString Name;  ///< the section's or the key's
        QString Value;
    };
    /// `line` without its line end ("\n"; a "\r" before it is passed over).
    static TLine ReadLine(QStringView line);

    bool HasSection(const QString& section) const;
    /// The value of the first line with that key, or `def` when there is none.
    QString Value(const QString& section, const QString& key, const QString& def = {}) const;
    bool HasKey(const QString& section, const QString& key) const;
    /// Integer value; `def` when the key is missing or its value is not an integer.
    long long IntValue(const QString& section, const QString& key, long long def) const;
    /// An integer read as a boolean: non-zero is true.
    bool BoolValue(const QString& section, const QString& key, bool def) const;
    /// The values of every key=value line of a section, in file order.
    QStringList SectionValues(const QString& section) const;

private:
    struct Section {
        QString Name;
        std::vector<std::pair<QString, QString>> Lines;
    };
    const Section* Find(const QString& section) const;
    std::vector<Section> FSections;
};

}  // namespace velquin
