#pragma once
// TIniParse: the INI reader of the update files ("update.ini", "download.inf"). The whole
// file is read once; section and key names are matched without regard to letter case. An
// integer is decimal, or hexadecimal with a "$" or "0x" prefix, and must fit 32 bits;
// anything else gives the caller's default.

#include <QString>
#include <cstdint>

#include "IniFile.h"

namespace velquin {

class TIniParse {
public:
    /// Reads `fileName`; false when it does not exist or cannot be read.
    bool Load(const QString& fileName);
    void Parse(const QByteArray& content) { FIni.Parse(content); }

    bool SectionExists(const QString& section) const { return FIni.HasSection(section); }
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;

    /// The integer reading on its own: nullopt-like false for text that is no 32-bit integer.
    static bool ParseInteger(const QString& text, int32_t& value);

private:
    TIniFile FIni;
};

}  // namespace velquin
