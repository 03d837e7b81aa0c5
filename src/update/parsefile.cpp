/*
 * Reads INI values through TIniFile and gives the caller's default for a missing key. For integers
 * it also gives the default when the text is one ParseInteger rejects. ParseInteger takes an
 * optional sign, then "$" or "0x" for hexadecimal, and builds the value digit by digit in 64 bits,
 * failing as soon as it leaves the allowed range.
 */
#include "parsefile.h"

#include <limits>

namespace velquin {

bool TIniParse::Load(const QString& fileName) {
    return FIni.Load(fileName);
}

QString TIniParse::ReadString(const QString& section, const QString& key,
                              const QString& def) const {
    // A key that is present with an empty value yields empty text, not the default.
    return FIni.HasKey(section, key) ? FIni.Value(section, key) : def;
}

bool TIniParse::ParseInteger(const QString& textIn, int32_t& value) {
    const QString text = textIn.trimmed();
    bool negative = false;
    QStringView digits(text);
    // The sign comes before the prefix, so "-$10" gives -16 while "$-10" fails.
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        base = 16;
        digits = digits.mid(1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = digits.mid(2);
    }
    // An empty digit run, such as "0x" or "-", is rejected.
    if (digits.isEmpty() || digits.size() > 20) return false;
    long long v = 0;
    for (const QChar c : digits) {
        int d;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f')
            d = c.toLower().unicode() - u'a' + 10;
        else
            return false;
        v = v * base + d;
        // A value beyond 32 bits is no integer of these files (a hexadecimal one may use the
        // 32 bits as they stand, as a negative number).
        if (v > (base == 16 ? 0xFFFFFFFFLL : 0x80000000LL)) return false;
    }
    // Unsigned hexadecimal is taken as raw 32 bits: "$FFFFFFFF" gives -1 and "$80000000" gives the
    // int32 minimum.
    if (base == 16 && !negative) {
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    if (negative) v = -v;
    // Decimal 2147483648 passes the loop bound but fails here, while -2147483648 is accepted.
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

int32_t TIniParse::ReadInteger(const QString& section, const QString& key, int32_t def) const {
    if (!FIni.HasKey(section, key)) return def;
    int32_t v = 0;
    // Malformed text falls back to def, the same as a missing key.
    return ParseInteger(FIni.Value(section, key), v) ? v : def;
}

}  // namespace velquin
