// The program in German: started as under LANG=de_DE.UTF-8, every page, the dialogs and
// message boxes show no text of the English tables, and no two controls of a window share
// an Alt key.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>

#include "AboutFrm.h"
#include "BootLoadFrm.h"
#include "ClientProgramsPage.h"
#include "DevicesPage.h"
#include "ExportLevelFrm.h"
#include "FullCfgFrm.h"
#include "GuiTestSupport.h"
#include "KeyReachWalk.h"
#include "ProgramConfigPage.h"
#include "QtMessageBoxes.h"
#include "SWDownloadFrm.h"
#include "ToolsPage.h"
#include "TranslationSupport.h"
#include "Translations.h"

using namespace velquin;
using namespace velquin::test;

namespace {

/// The English texts of the tables as patterns: "%d" and "%s" stand for anything, "&" of an
/// Alt key is not part of the text; entries that read the same in German are left out.
struct TEnglish {
    std::vector<std::pair<QString, QRegularExpression>> Patterns;

    TEnglish() {
        static const QRegularExpression marker(QStringLiteral("%[-0-9.]*[sdx]"));
        for (int i = 0; i < static_cast<int>(S::Count_); ++i) {
            const auto id = static_cast<S>(i);
            const QString name = QString::fromLatin1(StrName(id));
            if (SameInGerman().contains(name)) continue;
            const QString text = SourceStr(id).remove(u'&').replace(QStringLiteral("%%"), "%");
            if (text.trimmed().isEmpty()) continue;
            QString pattern;
            qsizetype at = 0;
            for (auto it = marker.globalMatch(text); it.hasNext();) {
                const auto m = it.next();
                pattern += QRegularExpression::escape(text.mid(at, m.capturedStart() - at));
                pattern += QStringLiteral(".*");
                at = m.capturedEnd();
            }
            pattern += QRegularExpression::escape(text.mid(at));
            Patterns.emplace_back(name, QRegularExpression(QRegularExpression::anchoredPattern(
                                            QStringLiteral("\\s*") + pattern + "\\s*")));
        }
    }

    /// The entry a shown text is the English of, empty when none.
    QString Match(QString shown) const {
        shown.remove(u'&');
        if (shown.trimmed().isEmpty()) return {};
        for (const auto& [name, re] : Patterns)
            if (re.match(shown).hasMatch()) return name;
        return {};
    }
};

/// Every text a window and its children show: titles, labels, buttons, group and tab
/// titles, hints, choices, column heads and the first levels of lists and trees.
QStringList ShownTexts(QWidget* top) {
    QStringList out;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    auto addModel = [&](QAbstractItemModel* m) {
        if (!m) return;
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < std::min(m->rowCount(), 40); ++r) {
            const QModelIndex row = m->index(r, 0);
            for (int c = 0; c < m->columnCount(); ++c) out << m->index(r, c).data().toString();
            for (int k = 0; k < std::min(m->rowCount(row), 40); ++k)
                out << m->index(k, 0, row).data().toString();
        }
    };
    for (QWidget* w : widgets) {
        if (w->isWindow()) out << w->windowTitle();
        out << w->toolTip() << w->statusTip();
        for (QAction* a : w->actions()) out << a->text() << a->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) out << g->title();
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) out << t->tabText(i) << t->tabToolTip(i);
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        if (auto* e = qobject_cast<QLineEdit*>(w)) out << e->placeholderText();
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) addModel(v->model());
        if (auto* m = qobject_cast<QMessageBox*>(w)) out << m->text() << m->informativeText();
    }
    return out;
}

class GermanWindows : public ShellTest {
protected:
    TEnglish English;

    static void SetUpTestSuite() {
        // As start-up does under LANG=de_DE.UTF-8: the language first, then the texts.
        qputenv("LANG", "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EnsureApplication();
        ASSERT_TRUE(InstallTranslations(QLocale()));
    }

    /// The English texts a window shows, each with the entry it comes from.
    QStringList EnglishIn(QWidget* top) const {
        QStringList found;
        for (const QString& text : ShownTexts(top)) {
            const QString entry = English.Match(text);
            if (!entry.isEmpty()) found << entry + ": " + text;
        }
        found.removeDuplicates();
        return found;
    }
};

}  // namespace

// Every page of the main window with a client, a program, a device in the list, and the
// dialogs the program makes at start-up; then the windows made on demand.
TEST_F(GermanWindows, PagesAndDialogsShowNoEnglishText) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    TDBDataModule& db = Db();
    const TWalkPractice practice = SeedWalkPractice(db);
    const int tmpl = practice.Template, client = practice.Client;
    for (int page = 0; page < TMainFrm::PG_Count; ++page) {
        ClickPage(frm, page);
        if (page == TMainFrm::PG_Programs) frm->ClientProgramsPage()->SelectClient(client);
        QApplication::processEvents();
        EXPECT_EQ(EnglishIn(frm).join(" | ").toStdString(), "") << "page " << page;
    }
    // The start-up's dialogs (password, client, associate and rename program).
    for (const char* name : {"PwdForm", "ClientForm", "NewProgForm", "CopyProgForm"}) {
        auto* dialog = frm->findChild<QDialog*>(QString::fromLatin1(name));
        ASSERT_NE(dialog, nullptr) << name;
        EXPECT_EQ(EnglishIn(dialog).join(" | ").toStdString(), "") << name;
    }
    // The windows made when asked for.
    TFullConfigForm* full = frm->ProgramConfigPage()->FullConfigForm();
    full->SetProgram(tmpl, "Alpha", 2);
    TLevel4ExportFrm level(LEVEL_ADMIN);
    TBootloadForm boot(nullptr);
    TSWDownloadForm download;
    TAboutForm about(QStringLiteral("Version 6.0.2"), true);
    for (QWidget* w : std::initializer_list<QWidget*>{full, &level, &boot, &download, &about}) {
        EXPECT_EQ(EnglishIn(w).join(" | ").toStdString(), "") << w->metaObject()->className();
    }
}

// The German texts mark their own letters: every control of every page and dialog is still
// reached by an Alt key of its own.
TEST_F(GermanWindows, EveryControlHasItsOwnKeyOnEveryPageAndDialog) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    const QStringList problems =
        KeyReachProblems(frm, Db(), Boxes, [frm](int page) { ClickPage(frm, page); });
    EXPECT_EQ(problems.join("\n").toStdString(), "");
}

// Message boxes: what the pages ask and tell goes through the facade in German, and the
// real box's standard buttons come from Qt's German texts.
TEST_F(GermanWindows, MessageBoxesSpeakGerman) {
    TMainFrm* frm = Start();
    ASSERT_NE(frm, nullptr);
    ClickPage(frm, TMainFrm::PG_Devices);
    auto* remove = frm->DevicesPage()->findChild<QAbstractButton*>("DeleteBtn");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);  // nothing selected
    ClickPage(frm, TMainFrm::PG_ProgramConfiguration);
    auto* full = frm->ProgramConfigPage()->findChild<QAbstractButton*>("ConfigureFullBtn");
    ASSERT_NE(full, nullptr);
    QTest::mouseClick(full, Qt::LeftButton);  // no program chosen
    ClickPage(frm, TMainFrm::PG_Tools);
    auto* restore = frm->ToolsPage()->findChild<QAbstractButton*>("RestoreDBBtn");
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(restore, Qt::LeftButton);  // no backup chosen
    ASSERT_EQ(Boxes.Shown.size(), 3u);
    for (const auto& box : Boxes.Shown)
        EXPECT_TRUE(English.Match(box.Text).isEmpty()) << box.Text.toStdString();
    EXPECT_EQ(Boxes.Shown[0].Text.toStdString(), "Kein Gerät zum Löschen ausgewählt!");

    TQtMessageBoxes real;
    QStringList shown;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        shown = ShownTexts(box);
        box->reject();
    });
    real.ConfirmYesNo(Str(S::DeleteAllOnDevice));
    EXPECT_TRUE(shown.contains(Str(S::DeleteAllOnDevice)));
    for (const QString& text : shown)
        EXPECT_TRUE(English.Match(text).isEmpty()) << text.toStdString();
    if (QCoreApplication::translate("QPlatformTheme", "&Yes") != QLatin1String("&Yes")) {
        EXPECT_TRUE(shown.contains(QStringLiteral("&Ja"))) << shown.join(" | ").toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("&Yes")));
    }
}
