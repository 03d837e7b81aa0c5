// The German translation of the string tables: complete, with every text's markers, and
// chosen by the language the program is started in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "CoreApp.h"
#include "Strings.h"
#include "TranslationSupport.h"
#include "Translations.h"

using namespace velquin;
using namespace velquin::test;

namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);

S Entry(int i) {
    return static_cast<S>(i);
}

}  // namespace

// Every entry has a finished German text with the English text's %-markers in the same
// order, and an Alt key where the English has one; only the listed entries read the same.
// An entry added to the tables without German fails here with its name.
TEST(GermanTranslation, EveryEntryIsTranslatedWithItsMarkers) {
    QTranslator german;
    const QString file = BuiltInTranslation(kGerman);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(german.load(file));
    QStringList missing, markers, keys, same, notSame;
    for (int i = 0; i < static_cast<int>(S::Count_); ++i) {
        const QString name = QString::fromLatin1(StrName(Entry(i)));
        const QString english = SourceStr(Entry(i));
        const QString text =
            german.translate(kStringsContext, english.toUtf8().constData(), StrName(Entry(i)));
        if (text.isEmpty()) {
            missing << name;
            continue;
        }
        if (Placeholders(text) != Placeholders(english)) markers << name + ": " + text;
        if (Mnemonics(text) > 1 || (Mnemonics(english) > 0 && Mnemonics(text) != 1))
            keys << name + ": " + text;
        const bool listed = SameInGerman().contains(name);
        const bool equal = QString(text).remove(u'&') == QString(english).remove(u'&');
        if (equal && !listed) same << name;
        if (!equal && listed) notSame << name;
    }
    EXPECT_TRUE(missing.isEmpty()) << "without German: " << missing.join(", ").toStdString();
    EXPECT_TRUE(markers.isEmpty()) << "markers differ: " << markers.join(" | ").toStdString();
    EXPECT_TRUE(keys.isEmpty()) << "Alt keys: " << keys.join(" | ").toStdString();
    EXPECT_TRUE(same.isEmpty()) << "German equals English: " << same.join(", ").toStdString();
    EXPECT_TRUE(notSame.isEmpty()) << "listed as unchanged: " << notSame.join(", ").toStdString();
}

// English and languages without a translation of ours keep the tables' texts and Qt's own
// buttons; German installs both; texts that are data stay English under German.
TEST(GermanTranslation, TheLanguageChoosesTheTexts) {
    EnsureCoreApp();
    EXPECT_TRUE(BuiltInTranslation(QLocale(QLocale::English, QLocale::UnitedStates)).isEmpty());
    EXPECT_FALSE(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_FALSE(InstallTranslations(QLocale(QLocale::French, QLocale::France)));
    EXPECT_EQ(Str(S::AboutClose), "Close");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");

    ASSERT_TRUE(InstallTranslations(QLocale(QLocale::German, QLocale::Austria)));
    EXPECT_EQ(Str(S::AboutClose), QString::fromUtf8("Schließen"));
    EXPECT_EQ(StrF(S::CPDayTitleFmt, {QStringLiteral("Alpha"), 3LL}), "Alpha - Tag 3:");
    EXPECT_EQ(SourceStr(S::AboutClose), "Close");
    EXPECT_EQ(SourceStrF(S::CPDayNodeFmt, {2LL}), "Day 2");
    // The same English text, two German ones by the entry's use.
    EXPECT_EQ(Str(S::ActDevices), QString::fromUtf8("Geräte"));
    EXPECT_EQ(Str(S::PageDevices), QString::fromUtf8("&Geräte"));
    if (QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                          QStringLiteral("/qtbase_de.qm"))) {
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    }
}
