/*
 * Finds the built-in translation of the string tables for a locale's language in the Qt resource
 * system and installs it, with Qt's own qtbase translation, as translators owned by the
 * application object. InstallTranslations relies on BuiltInTranslation, which registers the
 * resources before looking; Qt's translation is loaded only once ours has loaded.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

// The translations live in a static library: registered on first use (outside any
// namespace, as the registration requires).
static void InitTranslationResources() {
    // A function-local static is initialised exactly once, so repeated calls register the
    // resources only the first time.
    static const bool done = [] {
        Q_INIT_RESOURCE(translations);
        return true;
    }();
    (void)done;
}

namespace velquin {

namespace {

const QString kResourceFolder = QStringLiteral(":/translations");

}  // namespace

QString BuiltInTranslation(const QLocale& locale) {
    InitTranslationResources();
    // English and the C locale get no translator: the source texts are used as they are.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return {};
    const QString name = kResourceFolder + QStringLiteral("/velquin_") +
                         QLocale::languageToCode(locale.language()) + QStringLiteral(".qm");
    return QFileInfo::exists(name) ? name : QString();
}

bool InstallTranslations(const QLocale& locale) {
    auto* app = QCoreApplication::instance();
    const QString ours = BuiltInTranslation(locale);
    if (!app || ours.isEmpty()) return false;
    auto* tables = new QTranslator(app);
    // A file that fails to load is deleted at once rather than left with the application.
    if (!tables->load(ours)) {
        delete tables;
        return false;
    }
    QCoreApplication::installTranslator(tables);
    auto* qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}

}  // namespace velquin
