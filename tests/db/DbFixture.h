#pragma once

#include <gtest/gtest.h>

#include <QFile>

#include "DBData.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "TempDir.h"

namespace velquin::test {

/// A database module on a program folder of the test's choosing, not opened yet.
struct TModuleOn {
    explicit TModuleOn(const QString& dir) : Folders{dir, dir} {}
    TFolders Folders;
    TScriptedMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};
};

/// A fresh program folder with its own Data.db for every test.
class DbTest : public ::testing::Test {
protected:
    TempDir Dir;
    TFolders Folders{Dir.Path(), Dir.Path()};
    TScriptedMessageBoxes Boxes;
    TDataDef DataDef;
    TDBDataModule Db{Folders, Boxes, DataDef};

    void SetUp() override {
        ASSERT_TRUE(Db.DataModuleCreate()) << Boxes.Texts().join('|').toStdString();
    }

    long long Scalar(const QString& sql) {
        auto q = Db.Db().Prepare(sql);
        return q.Step() ? q.Int(0) : -1;
    }

    int NewProgram(const QString& name = "P", int days = 0, bool allSessions = true) {
        const int id = Db.CreateNewTherapy(name, days, "", true, 0, "", -1, false, false,
                                           QDateTime::currentDateTime(), false, 0);
        Db.InsertTherapyDays(id, 0, days, allSessions);
        return id;
    }

    /// "day.session" of every slot of a program, by day and session, for compact checks.
    QStringList Layout(int programID) {
        QStringList out;
        for (const auto& r : Db.ProgramSessions(programID))
            out << QStringLiteral("%1.%2").arg(r.DayNr).arg(r.SessionNr);
        return out;
    }
};

}  // namespace velquin::test
