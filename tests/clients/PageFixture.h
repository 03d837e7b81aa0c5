#pragma once
// A Programs page on a fresh database of its own, with scripted boxes and dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <deque>

#include "AppContext.h"
#include "ClientProgramsPage.h"
#include "DBData.h"
#include "Data_def.h"
#include "GridData.h"
#include "MessageBox.h"
#include "PracticeContext.h"
#include "ProgramListModel.h"
#include "SessionInfoModel.h"
#include "TempDir.h"
#include "User_u.h"

/// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace velquin::test {

inline QApplication& App() {
    static int argc = 1;
    static char arg0[] = "clients_tests";
    static char* argv[] = {arg0, nullptr};
    // Kept until the process ends: destroying it among the other static objects at exit
    // would run after parts of Qt it needs are gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// Answers the page's dialogs from queues; an empty queue cancels.
class TScriptedDialogs final : public TClientProgramsDialogs {
public:
    std::deque<std::optional<TNewProgramAnswer>> Programs;
    std::deque<std::optional<TNewClientAnswer>> Clients;
    QStringList ProgramPresets;  ///< "name|number" of each associate-program dialog shown

    std::optional<TNewProgramAnswer> AskNewProgram(QWidget*, const QString& name, int number,
                                                   const QDate&) override {
        ProgramPresets << QStringLiteral("%1|%2").arg(name).arg(number);
        if (Programs.empty()) return std::nullopt;
        std::optional<TNewProgramAnswer> a;
        a.swap(Programs.front());
        Programs.pop_front();
        return a;
    }
    std::optional<TNewClientAnswer> AskNewClient(QWidget*) override {
        if (Clients.empty()) return std::nullopt;
        std::optional<TNewClientAnswer> a;
        a.swap(Clients.front());
        Clients.pop_front();
        return a;
    }
};

class PageTest : public ::testing::Test, protected TPracticeContext {
protected:
    PageTest() { App(); }

    TScriptedDialogs Dialogs;
    std::unique_ptr<TClientProgramsPage> Page;

    void SetUp() override {
        ASSERT_TRUE(Db.DataModuleCreate());
        DataDef.StandardSortPath = Dir.File("StandardSort.txt");
    }

    /// Creates the page (after the test has put its data in place) and shows it.
    void OpenPage() {
        Page = std::make_unique<TClientProgramsPage>(Ctx);
        Page->SetDialogs(&Dialogs);
        Page->resize(1300, 850);
        Page->show();
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // On a real desktop the first click must meet an active window, as a user's does.
            Page->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(Page.get()));
        }
        Page->PageShown();
    }

    void SetLevel(TAccessLevel level) {
        User.CurrentAccessLevel = level;
        if (Page) Page->ApplyAccessLevel();
    }

    /// A template of `days` days; session 1 of each day gets the source "S<day>.WAV".
    int Template(const QString& name, int days, bool customized = false, int customType = 0) {
        const int id = Db.CreateNewTherapy(name, days, "", true, 0, "", -1, false, false,
                                           QDateTime::currentDateTime(), customized, customType);
        Db.InsertTherapyDays(id, 0, days, true);
        for (int d = 1; d <= days; ++d)
            Db.SetSessionSource(Db.GetSessionID(id, d, 1), QStringLiteral("S%1.WAV").arg(d));
        return id;
    }

    /// A client program of `days` days copied from a fresh template.
    int ClientProgram(int client, const QString& name, int days) {
        const int t = Template(name + QStringLiteral(" template"), days);
        const int id = Db.InsertClientProgram(t, client, name, "", QDateTime::currentDateTime());
        for (int d = 1; d <= days; ++d) Db.CopyTherapyDaySessions(t, d, id, d, kAllSessions);
        return id;
    }

    /// Sources of session 1 of each day of a program, in day order.
    QStringList DaySources(int prog) {
        QStringList out;
        for (const auto& r : Db.ProgramSessions(prog))
            if (r.SessionNr == 1) out << r.Sourcepath;
        return out;
    }

    template <typename T>
    T* Find(const char* name) {
        T* w = Page->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void ChooseClient(int client) {
        auto* combo = Find<QComboBox>("ClientComboBox");
        combo->setCurrentIndex(combo->findData(client));
    }

    /// Clicks a node of a tree view the way a user does.
    void Click(QTreeView* view, const QModelIndex& index,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(index).center());
    }

    /// A model's drop of another model's nodes, as a drag between the trees ends.
    static bool Drop(TProgramListModel* from, const QModelIndexList& nodes, QAbstractItemModel* to,
                     int row, const QModelIndex& parent) {
        std::unique_ptr<QMimeData> mime(from->mimeData(nodes));
        if (!to->canDropMimeData(mime.get(), Qt::CopyAction, row, 0, parent)) return false;
        return to->dropMimeData(mime.get(), Qt::CopyAction, row, 0, parent);
    }
};

}  // namespace velquin::test
