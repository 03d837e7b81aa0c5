/*
 * Converts between QString and Windows-1252 bytes one character at a time. ASCII and 0xA0..0xFF
 * equal their Unicode code points and pass straight through; only 0x80..0x9F goes through kHigh.
 */
#include "Ansi.h"

#include <array>

namespace velquin {
namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QByteArray ToAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        // For example, U+00E9 becomes the single byte 0xE9 unchanged.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        char mapped = '?';
        // A match at position i gives byte 0x80 + i; with no match the character stays '?'.
        for (size_t i = 0; i < kHigh.size(); ++i)
            if (kHigh[i] != 0 && kHigh[i] == c) mapped = static_cast<char>(0x80 + i);
        // The five unassigned bytes come back as they were read.
        if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0) mapped = static_cast<char>(c);
        out += mapped;
    }
    return out;
}

QString FromAnsi(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    // Each byte yields exactly one QChar, so the reserve is exact.
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            out += QChar(kHigh[b - 0x80] ? kHigh[b - 0x80] : char16_t(b));
        else
            out += QChar(char16_t(b));
    }
    return out;
}

// With width 8 and the bytes "AB", NUL, … the result is "AB"; a field filled to its width needs no
// terminator.
QString FromAnsiField(const unsigned char* data, size_t width) {
    size_t n = 0;
    while (n < width && data[n] != 0) ++n;
    return FromAnsi(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n)));
}

}  // namespace velquin
