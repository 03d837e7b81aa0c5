/*
 * Builds one table of English texts and identifiers from the same include files, in the same
 * order, as the enumeration in the header, so entry i belongs to enumerator i. Str translates
 * through Qt with the identifier as disambiguation, SourceStr returns the English text untouched,
 * and the F variants fill %s and %d markers from a list of string or integer arguments.
 */
#include "Strings.h"

#include <QCoreApplication>
#include <array>

namespace velquin {
namespace {

/// One entry: its English text and its identifier, the disambiguation of its translation.
struct TEntry {
    const char* Text;
    const char* Name;
};

// In the order of the enumeration (kept from include sorting).
// clang-format off
constexpr std::array<TEntry, static_cast<size_t>(S::Count_)> kEntries = {{
#define VQ_STR(id, text) TEntry{text, #id},
#include "strings/AppStrings.inc"
#include "strings/DbStrings.inc"
#include "strings/DeviceStrings.inc"
#include "strings/FirmwareStrings.inc"
#include "strings/ModelStrings.inc"
#include "strings/UiStrings.inc"
#include "strings/UserStrings.inc"
#include "strings/EditingStrings.inc"
#include "strings/ToolsStrings.inc"
#include "strings/UpdateStrings.inc"
#include "strings/HardeningStrings.inc"
#include "strings/ShellStrings.inc"
#include "strings/AccessStrings.inc"
#undef VQ_STR
}};
// clang-format on

QString ArgText(const StrArg& arg) {
    if (const auto* text = std::get_if<QString>(&arg)) return *text;
    return QString::number(std::get<long long>(arg));
}

}  // namespace

QString Str(S id) {
    const auto index = static_cast<size_t>(id);
    // An id outside the table, Count_ included, gives an empty string.
    if (index >= kEntries.size()) return {};
    // Without an installed translator this is the table's text.
    return QCoreApplication::translate(kStringsContext, kEntries[index].Text, kEntries[index].Name);
}

QString SourceStr(S id) {
    const auto index = static_cast<size_t>(id);
    if (index >= kEntries.size()) return {};
    return QString::fromUtf8(kEntries[index].Text);
}

const char* StrName(S id) {
    const auto index = static_cast<size_t>(id);
    // Returns an empty string rather than null, so callers may always use the result as a C
    // string.
    return index < kEntries.size() && kEntries[index].Name ? kEntries[index].Name : "";
}

QString FormatText(const QString& format, std::initializer_list<StrArg> args) {
    QString out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A '%' at the very end is copied unchanged.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar kind = format.at(i + 1);
        if (kind == u'%') {
            out += u'%';
            ++i;
        } else if (kind == u's' || kind == u'd') {
            // %s and %d both take the next argument of either type, a number printed in decimal:
            // "%s of %d" with {"3", 5} gives "3 of 5".
            if (next != args.end()) out += ArgText(*next++);
            ++i;
        } else {
            // For an unknown marker such as "%x" only the '%' is copied here; the letter follows
            // on the next pass, so the text stays "%x".
            out += c;
        }
    }
    return out;
}

QString StrF(S id, std::initializer_list<StrArg> args) {
    return FormatText(Str(id), args);
}

QString SourceStrF(S id, std::initializer_list<StrArg> args) {
    return FormatText(SourceStr(id), args);
}

}  // namespace velquin
