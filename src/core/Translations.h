#pragma once
// The program's texts in the user's language: the translations of the string tables that
// are built into the program, and Qt's own (standard buttons of message boxes and dialogs).

#include <QLocale>
#include <QString>

namespace velquin {

/// The built-in translation of the string tables for this language: the name of its
/// resource (":/translations/velquin_de.qm"), empty when there is none.
QString BuiltInTranslation(const QLocale& locale);

/// Installs the translation of the tables for the locale's language, and Qt's own for it
/// when the Qt translations folder holds one. English, and every language without a
/// translation of ours, stays all English: Qt's buttons do not change language alone.
/// Returns whether a translation of ours was installed. Call once, after the application
/// object exists and before any window is made; the translators belong to the application.
bool InstallTranslations(const QLocale& locale);

}  // namespace velquin
