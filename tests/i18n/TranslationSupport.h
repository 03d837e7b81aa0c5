#pragma once
// What the translation tests share: the entries whose German reads as the English, and the
// markers a translation must keep.

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include "Strings.h"

namespace velquin::test {

/// Entries whose German is the English text (an Alt key of its own aside): names of the program,
/// its kinds and source lists; vocabulary that is data as well (filter names, trigger levels,
/// headset types, the spreadsheet's own text); column heads and formats that are signs, not words;
/// and words German uses as they are.
inline const QSet<QString>& SameInGerman() {
    static const QSet<QString> names = {
        // Names and signs.
        "AppTitle", "VersionFmt", "UpdVersionLabel", "ListTitleSR", "ListTitleER",
        "ListTitleCUSTOM", "ProgramUnknown", "KindSR", "KindER", "KindCUSTOM", "KindProgram",
        "DevNameID", "SourceListTitleMU", "SourceListTitleACTIVES", "SourceListTitleGM",
        "SourceListTitleEXT", "HintWithKeyFmt", "CPClientProgNodeFmt", "CPDeviceProgFmt",
        "CPMinutesFmt", "BoneAirPercentFmt",
        // Vocabulary that is stored or compared as well as shown.
        "FMNone", "FMHighPass", "FMLowPass", "FMBandPass", "FMScan", "FiltNone", "FiltHighPass",
        "FiltLowPass", "FiltBandPass", "FiltBandPassTwoSlopes", "FiltScan", "FiltScanPeak",
        "LevelTextNone", "LevelTextLow", "LevelTextMedium", "LevelTextHigh", "LevelTextHighPlus",
        "CPWired", "CPWireless", "SheetNoData",
        // Column heads of the session grids.
        "CPColMin", "CPColAB", "CPColPreset", "CPColD", "CPColP", "CPColFilter", "CPColBal",
        "CPColNr", "CPColC11", "CPColC12", "CPColC21", "CPColC22",
        // German words as they are.
        "ClientFormName", "DlgColumnName", "CPColumnName", "DlgOK", "PwdOK", "DevPageFirmware",
        "CPTimeTrack", "LevelNameAdmin"};
    return names;
}

/// The printf markers of a text in order ("%d", "%.2d", "%s", "%%").
inline QStringList Placeholders(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%[-0-9.]*[sdx%]"));
    QStringList out;
    for (auto it = marker.globalMatch(text); it.hasNext();) out << it.next().captured();
    return out;
}

/// How many letters of a text are marked as Alt keys ("&x"; "&&" is an ampersand).
inline int Mnemonics(const QString& text) {
    int n = 0;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] != u'&') ++n;
        ++i;
    }
    return n;
}

}  // namespace velquin::test
