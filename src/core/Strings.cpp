#include "Strings.h"

#include <QCoreApplication>
#include <array>

namespace velquin {
namespace {

constexpr std::array<const char*, static_cast<size_t>(S::Count_)> kTexts = {
#define VQ_STR(id, text) text,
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
#undef VQ_STR
};

constexpr std::array<const char*, static_cast<size_t>(S::Count_)> kNames = {
#define VQ_STR(id, text) #id,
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
#undef VQ_STR
};

QString ArgText(const StrArg& arg) {
    if (const auto* text = std::get_if<QString>(&arg)) return *text;
    return QString::number(std::get<long long>(arg));
}

}  // namespace

QString Str(S id) {
    const auto index = static_cast<size_t>(id);
    if (index >= kTexts.size()) return {};
    // Without an installed translator this is the table's text.
    return QCoreApplication::translate(kStringsContext, kTexts[index], kNames[index]);
}

QString SourceStr(S id) {
    const auto index = static_cast<size_t>(id);
    if (index >= kTexts.size()) return {};
    return QString::fromUtf8(kTexts[index]);
}

const char* StrName(S id) {
    const auto index = static_cast<size_t>(id);
    return index < kNames.size() ? kNames[index] : "";
}

QString FormatText(const QString& format, std::initializer_list<StrArg> args) {
    QString out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar kind = format.at(i + 1);
        if (kind == u'%') {
            out += u'%';
            ++i;
        } else if (kind == u's' || kind == u'd') {
            if (next != args.end()) out += ArgText(*next++);
            ++i;
        } else {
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
