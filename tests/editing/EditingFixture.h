#pragma once
// One practice for the editing tests: its folder, database, context and a few templates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>

#include "AppContext.h"
#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "PgServer.h"
#include "PracticeContext.h"
#include "TempDir.h"
#include "User_u.h"

namespace velquin::test {

inline QApplication& App() {
    static int argc = 1;
    static char arg0[] = "editing_x_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// One practice: its folder, database and the context the pages share.
struct TPractice : TPracticeContext {
    /// `database`: a server's practice (its connection string) for the settings file to name;
    /// empty: the folder's own Data.db.
    explicit TPractice(const QString& database = {}) {
        if (!database.isEmpty()) {
            QFile ini(Folders.SettingsFile());
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Database]\nPath=" + database.toUtf8() + "\n");
        }
        EXPECT_TRUE(Db.DataModuleCreate());
        DataDef.StandardSortPath = Dir.File("StandardSort.txt");
    }

    /// A template of `days` days; session 1 of each day plays "<name>_<day>.WAV".
    int Template(const QString& name, int days, bool customized, int customType = 0) {
        const int id = Db.CreateNewTherapy(name, days, "", true, 0, "", -1, false, false,
                                           QDateTime::currentDateTime(), customized, customType);
        Db.InsertTherapyDays(id, 0, days, true);
        for (int d = 1; d <= days; ++d)
            Db.SetSessionSource(Db.GetSessionID(id, d, 1),
                                QStringLiteral("%1_%2.WAV").arg(name).arg(d));
        return id;
    }
};

/// For a test run on either engine: a fresh practice of the tests' server for PostgreSQL (its
/// connection string, for TPractice), nothing for SQLite.
inline QString ServerPracticeFor(TDbEngine engine) {
    if (engine != TDbEngine::PostgreSQL) return {};
    TPgServer* server = TPgServer::Shared();
    EXPECT_TRUE(server) << TPgServer::StartError().toStdString();
    return server ? server->NewEmptyPractice() : QString();
}

}  // namespace velquin::test
