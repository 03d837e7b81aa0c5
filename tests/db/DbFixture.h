#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "DBData.h"
#include "DB_Def.h"
#include "Data_def.h"
#include "EngineParam.h"
#include "MessageBox.h"
#include "PgServer.h"
#include "TempDir.h"

namespace velquin::test {

/// Writes a database the way an earlier release left it: statements run in order.
inline void MakeDatabase(const QString& path, const QStringList& statements) {
    TSqliteDb db;
    ASSERT_TRUE(db.Open(path, TSqliteDb::OpenMode::ReadWriteCreate)) << path.toStdString();
    for (const QString& sql : statements) db.Exec(sql);
}

/// A program database of a 2.x release: fewer tables and columns, 'Y'/'N' booleans, five
/// predefined filters; two programs (one SR template, one client program), one client, one
/// session in one slot.
inline void MakeTwoEraDatabase(const QString& path) {
    MakeDatabase(
        path,
        {"CREATE TABLE Patient (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Name CHAR(255) NOT NULL,"
         "FirstName CHAR(255),Device_ID INTEGER,Pwd CHAR(255),Street CHAR(255),ZipCode CHAR(255),"
         "City CHAR(255),State CHAR(255),Country CHAR(255),TelNr CHAR(255),Birthdate DATETIME,"
         "Gender Char(1),Def_Balance INTEGER, Def_HeadsetType INTEGER, Def_MicTrigger INTEGER)",
         "CREATE TABLE Device (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Serial CHAR(128))",
         "CREATE TABLE Therapy (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Name CHAR(255),Client_ID "
         "INTEGER,DayCount INTEGER DEFAULT 1, CreateDate DATETIME,Comment TEXT,Template BOOLEAN, "
         "Status INTEGER, AliasTherapyName CHAR(255),Source_ID INTEGER)",
         "CREATE TABLE TherapyDays (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Therapy_ID INTEGER,"
         "Session_ID INTEGER,Day_Nr INTEGER,Session_Nr INTEGER,DoneTime INTEGER, DoneFlag INTEGER)",
         "CREATE TABLE Session (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Duration INTEGER,"
         "Sourcepath CHAR(255),Language CHAR(255),C1_1 INTEGER,C1_2 INTEGER,C2_1 INTEGER,C2_2 "
         "INTEGER,Delay INTEGER,Presession INTEGER,Filtering BOOLEAN,HPSlope INTEGER,HPFilter "
         "INTEGER,Start_f INTEGER,Stop_f INTEGER,ReverseSweep BOOLEAN,MicOpen_ID INTEGER,BoneBoost "
         "INTEGER,Balance INTEGER,Trigger_ID INTEGER,StartVol INTEGER,Predef_Filter INTEGER,"
         "FilterMode INTEGER,MicTrigger_ID INTEGER,MicFlag BOOLEAN,HSOffset INTEGER)",
         "CREATE TABLE PredefinedFilter (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Nr INTEGER,Name "
         "CHAR(128))",
         "INSERT INTO PredefinedFilter (Nr,Name) VALUES (0,'LP 0-4000/12dB'),(1,'LP 0-6000/12dB'),"
         "(2,'LP 0-4000/24dB'),(3,'LP 0-6000/24dB'),(4,'BPU 800-6000/12dB')",
         "INSERT INTO Therapy (Name,Template,DayCount) VALUES ('Old SR','Y',1)",
         "INSERT INTO Therapy (Name,Template,DayCount,Client_ID) VALUES ('Client prog','N',1,1)",
         "INSERT INTO Patient (Name,FirstName) VALUES ('Ödön','Anna')",
         "INSERT INTO Session (Language,MicFlag,Stop_f) VALUES ('German','Y',0)",
         "INSERT INTO TherapyDays (Therapy_ID,Session_ID,Day_Nr,Session_Nr) VALUES (1,1,1,1)"});
}

/// Every row of every table of the practice, with its ID, each column by name: the same
/// practice reads the same on either engine.
inline QStringList Rows(TDbConnection& db) {
    QStringList out;
    for (const char* table : dbdef::kTableNames) {
        auto q = db.Prepare(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(table));
        while (q.Step()) {
            QStringList cells;
            for (int c = 0; c < q.ColumnCount(); ++c)
                cells << q.ColumnName(c).toLower() + u'=' +
                             (q.IsNull(c) ? QStringLiteral("null") : q.Text(c));
            cells.sort();
            out << QString::fromLatin1(table) + QStringLiteral(": ") + cells.join(u' ');
        }
    }
    return out;
}

inline QStringList RowsOfFile(const QString& path) {
    TSqliteDb file;
    if (!file.Open(path, TSqliteDb::OpenMode::ReadOnly)) return {QStringLiteral("unreadable")};
    return Rows(file);
}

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

    /// Points the settings file's database at `path` (a file or a server's connection string).
    void UseDatabase(const QString& path) {
        QFile ini(Folders.SettingsFile());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nPath=" + path.toUtf8() + "\n");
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

namespace velquin::test {

/// The storage tests that hold for both engines: each runs on a fresh SQLite file and on a
/// fresh, empty practice database of the tests' own PostgreSQL server.
class EngineDbTest : public DbTest, public ::testing::WithParamInterface<TDbEngine> {
protected:
    void SetUp() override {
        if (GetParam() == TDbEngine::PostgreSQL) {
            TPgServer* server = TPgServer::Shared();
            ASSERT_TRUE(server) << TPgServer::StartError().toStdString();
            const QString practice = server->NewEmptyPractice();
            ASSERT_FALSE(practice.isEmpty());
            UseDatabase(practice);
        }
        DbTest::SetUp();
    }
};

}  // namespace velquin::test
