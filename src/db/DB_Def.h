/*
 * Holds the SQL texts that create and upgrade the working database, once in SQLite's dialect and
 * once in PostgreSQL's. SchemaOf hands them out per engine as a TSchemaTexts of spans over static
 * arrays. A new database runs its engine's Create list in order. The upgrade runs the Upgrade list
 * of tables, then the column steps for columns that earlier files may lack, then the Indexes list.
 * kCoreTables tells a database of the program's own from any other, and nothing here runs a
 * statement: the texts are constants that callers pass to a TDbConnection.
 */
#pragma once
// The schema of the working database, as new files and empty server databases receive it:
// the texts of each engine side by side.

#include <span>

#include "DbConnection.h"

namespace velquin::dbdef {

// SQLite does not enforce the length in CHAR(n), so ShortName CHAR(16) and Gender Char(1) limit
// nothing in a file, while the server's varchar(255) columns reject longer text. Name is the only
// NOT NULL column, and an insert without it fails on both engines.
inline constexpr const char* kCreatePatient =
    "CREATE TABLE IF NOT EXISTS Patient (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Name CHAR(255) "
    "NOT NULL,FirstName CHAR(255),Device_ID INTEGER,Pwd CHAR(255),Street CHAR(255),ZipCode "
    "CHAR(255),City CHAR(255),State CHAR(255),Country CHAR(255),TelNr CHAR(255),Birthdate "
    "DATETIME,Gender Char(1),Def_Balance INTEGER, Def_HeadsetType INTEGER, Def_MicTrigger "
    "INTEGER,ShortName CHAR(16),Comment CHAR(255));";
inline constexpr const char* kCreatePatientIndex =
    "CREATE INDEX IF NOT EXISTS PatientName ON Patient(Name);";
// OwnerInfo1, OwnerInfo3 and Firmware are also in kColumnSteps: once a Device table exists, CREATE
// TABLE IF NOT EXISTS does nothing, so an older table gets those columns only by ALTER TABLE.
inline constexpr const char* kCreateDevice =
    "CREATE TABLE IF NOT EXISTS Device (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Serial "
    "CHAR(128),OwnerInfo1 CHAR(128),OwnerInfo3 CHAR(128),Firmware CHAR(128));";
inline constexpr const char* kCreateDeviceIndex =
    "CREATE INDEX IF NOT EXISTS DeviceSer ON Device(Serial);";
// Client_ID declares no default, so ON DELETE SET DEFAULT leaves null in the therapies of a
// deleted patient wherever foreign keys are enforced; the therapy itself stays.
inline constexpr const char* kCreateTherapy =
    "CREATE TABLE IF NOT EXISTS Therapy (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Name "
    "CHAR(255),Client_ID INTEGER REFERENCES Patient(ID) ON DELETE SET DEFAULT,DayCount INTEGER "
    "DEFAULT 1, CreateDate DATETIME,Comment TEXT,Template BOOLEAN, Status INTEGER, "
    "AliasTherapyName CHAR(255),Source_ID INTEGER,AutoPlay BOOLEAN DEFAULT false,AllowReplay "
    "BOOLEAN DEFAULT false,Customized BOOELAN DEFAULT 0, CustomType INTEGER DEFAULT 0);";
inline constexpr const char* kCreateTherapyNameIndex =
    "CREATE INDEX IF NOT EXISTS THERAPYNAME ON Therapy(Name);";
inline constexpr const char* kCreateTherapyPatientIndex =
    "CREATE INDEX IF NOT EXISTS THERAPYPATIENT ON Therapy(Client_ID);";
// Each row puts one Session into a day and slot of a Therapy, and deleting either parent deletes
// the row through ON DELETE CASCADE. SQLite checks a REFERENCES target only when rows are written,
// so this text may run before Session exists, as it does in kSqliteCreate.
inline constexpr const char* kCreateTherapyDays =
    "CREATE TABLE IF NOT EXISTS TherapyDays (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Therapy_ID "
    "INTEGER REFERENCES Therapy(ID) ON DELETE CASCADE,Session_ID INTEGER REFERENCES Session(ID) "
    "ON DELETE CASCADE,Day_Nr INTEGER,Session_Nr INTEGER,DoneTime INTEGER, DoneFlag INTEGER);";
// Slot lookups go by program, day and session; the session index makes the cascade from a
// deleted session row cheap.
inline constexpr const char* kCreateTherapyDaysIndex =
    "CREATE INDEX IF NOT EXISTS TherapyDaysProg ON TherapyDays(Therapy_ID,Day_Nr,Session_Nr);";
inline constexpr const char* kCreateTherapyDaysSessionIndex =
    "CREATE INDEX IF NOT EXISTS TherapyDaysSession ON TherapyDays(Session_ID);";
// The columns with a DEFAULT fill in for an INSERT that leaves them out; for example, TrackDur
// becomes 20.
inline constexpr const char* kCreateSession =
    "CREATE TABLE IF NOT EXISTS Session (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Duration "
    "INTEGER,Sourcepath CHAR(255),Language CHAR(255),C1_1 INTEGER,C1_2 INTEGER,C2_1 INTEGER,C2_2 "
    "INTEGER,Delay INTEGER,Presession INTEGER,Filtering BOOLEAN,HPSlope INTEGER,HPFilter "
    "INTEGER,Start_f INTEGER,Stop_f INTEGER,ReverseSweep BOOLEAN,MicOpen_ID INTEGER,BoneBoost "
    "INTEGER,Balance INTEGER,Trigger_ID INTEGER,StartVol INTEGER,Predef_Filter INTEGER,FilterMode "
    "INTEGER,MicTrigger_ID INTEGER,MicFlag BOOLEAN,HSOffset INTEGER,Peak BOOLEAN,RepeatFlag "
    "BOOLEAN DEFAULT false,MicTime_ID INTEGER DEFAULT 0,SessName CHAR(255), Gating INTEGER "
    "DEFAULT 0, TrackDur INTEGER DEFAULT 20,BoneAir INTEGER DEFAULT 0)";
inline constexpr const char* kCreateHeadsetType =
    "CREATE TABLE IF NOT EXISTS HeadsetType (ID INTEGER PRIMARY KEY ASC AUTOINCREMENT,Name "
    "CHAR(255));";
inline constexpr const char* kCreatePredefinedFilter =
    "CREATE TABLE IF NOT EXISTS PredefinedFilter (ID INTEGER PRIMARY KEY ASC "
    "AUTOINCREMENT,Nr INTEGER,Name CHAR(128));";

/// Columns that files of earlier releases may lack, with the statement that adds each.
struct TColumnStep {
    const char* Table;
    const char* Column;
    // With a DEFAULT, the new column gives each row already in the table that value, so an
    // upgraded Session table reads TrackDur 20 and Gating 0 in its old rows. A step without one,
    // such as SessName, leaves those rows null.
    const char* Add;
};
// Sixteen steps. Each column also stands in the matching CREATE TABLE text above, so a table made
// by those texts lacks none of them. kPgColumnSteps lists the same table and column pairs in the
// same order, with the server's types.
inline constexpr TColumnStep kColumnSteps[] = {
    {"Session", "Peak", "ALTER TABLE Session ADD Column Peak BOOLEAN DEFAULT false;"},
    {"Device", "OwnerInfo1", "ALTER TABLE Device ADD Column OwnerInfo1 CHAR(128);"},
    {"Device", "OwnerInfo3", "ALTER TABLE Device ADD Column OwnerInfo3 CHAR(128);"},
    {"Therapy", "AutoPlay", "ALTER TABLE Therapy ADD Column AutoPlay BOOLEAN DEFAULT false;"},
    {"Therapy", "AllowReplay", "ALTER TABLE Therapy ADD Column AllowReplay BOOLEAN DEFAULT false;"},
    {"Patient", "ShortName", "ALTER TABLE Patient ADD Column ShortName CHAR(16);"},
    {"Patient", "Comment", "ALTER TABLE Patient ADD Column Comment CHAR(255);"},
    {"Device", "Firmware", "ALTER TABLE Device ADD Column Firmware CHAR(128);"},
    {"Session", "RepeatFlag", "ALTER TABLE Session ADD Column RepeatFlag BOOLEAN DEFAULT false;"},
    {"Session", "MicTime_ID", "ALTER TABLE Session ADD Column MicTime_ID INTEGER DEFAULT 0;"},
    {"Session", "SessName", "ALTER TABLE Session ADD Column SessName CHAR(255);"},
    {"Therapy", "Customized", "ALTER TABLE Therapy ADD Column Customized BOOLEAN DEFAULT 0;"},
    {"Session", "Gating", "ALTER TABLE Session ADD Column Gating INTEGER DEFAULT 0;"},
    {"Session", "TrackDur", "ALTER TABLE Session ADD Column TrackDur INTEGER DEFAULT 20;"},
    {"Session", "BoneAir", "ALTER TABLE Session ADD Column BoneAir INTEGER DEFAULT 0;"},
    {"Therapy", "CustomType", "ALTER TABLE Therapy ADD Column CustomType INTEGER DEFAULT 0;"},
};

/// The tables every release of the program has had, with columns that were there from the
/// start. A file holding them is one of ours, whatever later columns and reference tables
/// it still lacks; the upgrade adds those. A file without them is not ours to change.
struct TCoreTable {
    const char* Table;
    const char* Columns[4];  ///< unused places stay null
};
// Device, HeadsetType and PredefinedFilter are not listed, so a file without them still counts as
// the program's own and gets them from the upgrade's CREATE TABLE IF NOT EXISTS. Patient names two
// columns and Session three, so their remaining places are null.
inline constexpr TCoreTable kCoreTables[] = {
    {"Patient", {"ID", "Name"}},
    {"Therapy", {"ID", "Name", "DayCount", "Template"}},
    {"TherapyDays", {"Therapy_ID", "Session_ID", "Day_Nr", "Session_Nr"}},
    {"Session", {"ID", "Sourcepath", "Language"}},
};

// The seven tables that both create lists make, named as in their CREATE TABLE texts and in
// kSqliteCreate's order.
inline constexpr const char* kTableNames[] = {
    "Patient", "Device", "Therapy", "TherapyDays", "Session", "HeadsetType", "PredefinedFilter"};

// ---------------------------------------------------------------- PostgreSQL
// The same tables and columns with the server's types: integer identities that also take a
// given ID (a practice moved from a file keeps its IDs), boolean, varchar(255), timestamp.
// A referenced table is created before the table that refers to it.

inline constexpr const char* kPgCreatePatient =
    "CREATE TABLE IF NOT EXISTS Patient (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY "
    "KEY,Name varchar(255) NOT NULL,FirstName varchar(255),Device_ID integer,Pwd varchar(255),"
    "Street varchar(255),ZipCode varchar(255),City varchar(255),State varchar(255),Country "
    "varchar(255),TelNr varchar(255),Birthdate timestamp,Gender varchar(255),Def_Balance "
    "integer,Def_HeadsetType integer,Def_MicTrigger integer,ShortName varchar(255),Comment "
    "varchar(255));";
// An ID written explicitly into one of these identity columns does not advance the identity's
// sequence. That is why, after rows were copied with their IDs, ContinueIdsAfterHighest moves it
// past the highest.
inline constexpr const char* kPgCreateDevice =
    "CREATE TABLE IF NOT EXISTS Device (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
    "Serial varchar(255),OwnerInfo1 varchar(255),OwnerInfo3 varchar(255),Firmware "
    "varchar(255));";
// Customized is a real boolean here. A server's boolean column takes only a boolean value
// (TColumnKind::Boolean), unlike the SQLite column, which keeps whatever is written.
inline constexpr const char* kPgCreateTherapy =
    "CREATE TABLE IF NOT EXISTS Therapy (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY "
    "KEY,Name varchar(255),Client_ID integer REFERENCES Patient(ID) ON DELETE SET DEFAULT,"
    "DayCount integer DEFAULT 1,CreateDate timestamp,Comment text,Template boolean,Status "
    "integer,AliasTherapyName varchar(255),Source_ID integer,AutoPlay boolean DEFAULT false,"
    "AllowReplay boolean DEFAULT false,Customized boolean DEFAULT false,CustomType integer "
    "DEFAULT 0);";
// The columns stand in the same order as in the SQLite Session text, so new databases of both
// engines match by position. A table upgraded by column steps has the added columns at its end
// instead, because ALTER TABLE ADD appends.
inline constexpr const char* kPgCreateSession =
    "CREATE TABLE IF NOT EXISTS Session (ID integer GENERATED BY DEFAULT AS IDENTITY PRIMARY "
    "KEY,Duration integer,Sourcepath varchar(255),Language varchar(255),C1_1 integer,C1_2 "
    "integer,C2_1 integer,C2_2 integer,Delay integer,Presession integer,Filtering boolean,"
    "HPSlope integer,HPFilter integer,Start_f integer,Stop_f integer,ReverseSweep boolean,"
    "MicOpen_ID integer,BoneBoost integer,Balance integer,Trigger_ID integer,StartVol integer,"
    "Predef_Filter integer,FilterMode integer,MicTrigger_ID integer,MicFlag boolean,HSOffset "
    "integer,Peak boolean,RepeatFlag boolean DEFAULT false,MicTime_ID integer DEFAULT 0,SessName "
    "varchar(255),Gating integer DEFAULT 0,TrackDur integer DEFAULT 20,BoneAir integer DEFAULT "
    "0);";
inline constexpr const char* kPgCreateTherapyDays =
    "CREATE TABLE IF NOT EXISTS TherapyDays (ID integer GENERATED BY DEFAULT AS IDENTITY "
    "PRIMARY KEY,Therapy_ID integer REFERENCES Therapy(ID) ON DELETE CASCADE,Session_ID integer "
    "REFERENCES Session(ID) ON DELETE CASCADE,Day_Nr integer,Session_Nr integer,DoneTime "
    "integer,DoneFlag integer);";
inline constexpr const char* kPgCreateHeadsetType =
    "CREATE TABLE IF NOT EXISTS HeadsetType (ID integer GENERATED BY DEFAULT AS IDENTITY "
    "PRIMARY KEY,Name varchar(255));";
inline constexpr const char* kPgCreatePredefinedFilter =
    "CREATE TABLE IF NOT EXISTS PredefinedFilter (ID integer GENERATED BY DEFAULT AS IDENTITY "
    "PRIMARY KEY,Nr integer,Name varchar(255));";

// An index is made only where it is missing. The server's own "IF NOT EXISTS" takes a share
// lock on the table before it looks, and every workstation's start runs the upgrade: that lock
// would wait for the other workstations' writes and, taken table after table, deadlock with
// them.
#define VQ_PG_INDEX(name, table, columns)                                                      \
    "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_indexes WHERE schemaname = "       \
    "current_schema() AND indexname = lower('" name "')) THEN CREATE INDEX " name " ON " table \
    "(" columns "); END IF; END $$;"
// The unquoted name in CREATE INDEX is folded to lower case, and pg_indexes holds it that way,
// hence lower() in the check: THERAPYNAME is looked up as therapyname. Each macro argument must be
// a string literal, since the macro joins them by adjacent-literal concatenation.
inline constexpr const char* kPgCreatePatientIndex = VQ_PG_INDEX("PatientName", "Patient", "Name");
inline constexpr const char* kPgCreateDeviceIndex = VQ_PG_INDEX("DeviceSer", "Device", "Serial");
inline constexpr const char* kPgCreateTherapyNameIndex =
    VQ_PG_INDEX("THERAPYNAME", "Therapy", "Name");
inline constexpr const char* kPgCreateTherapyPatientIndex =
    VQ_PG_INDEX("THERAPYPATIENT", "Therapy", "Client_ID");
// The columns go in as one text, so the composite index keeps Therapy_ID, Day_Nr, Session_Nr in
// that order, as in the SQLite text.
inline constexpr const char* kPgCreateTherapyDaysIndex =
    VQ_PG_INDEX("TherapyDaysProg", "TherapyDays", "Therapy_ID,Day_Nr,Session_Nr");
inline constexpr const char* kPgCreateTherapyDaysSessionIndex =
    VQ_PG_INDEX("TherapyDaysSession", "TherapyDays", "Session_ID");
#undef VQ_PG_INDEX

// This holds the same pairs in the same order as kColumnSteps. Every text column is varchar(255),
// also where the SQLite step gives CHAR(128) or CHAR(16).
inline constexpr TColumnStep kPgColumnSteps[] = {
    {"Session", "Peak", "ALTER TABLE Session ADD COLUMN Peak boolean DEFAULT false;"},
    {"Device", "OwnerInfo1", "ALTER TABLE Device ADD COLUMN OwnerInfo1 varchar(255);"},
    {"Device", "OwnerInfo3", "ALTER TABLE Device ADD COLUMN OwnerInfo3 varchar(255);"},
    {"Therapy", "AutoPlay", "ALTER TABLE Therapy ADD COLUMN AutoPlay boolean DEFAULT false;"},
    {"Therapy", "AllowReplay", "ALTER TABLE Therapy ADD COLUMN AllowReplay boolean DEFAULT false;"},
    {"Patient", "ShortName", "ALTER TABLE Patient ADD COLUMN ShortName varchar(255);"},
    {"Patient", "Comment", "ALTER TABLE Patient ADD COLUMN Comment varchar(255);"},
    {"Device", "Firmware", "ALTER TABLE Device ADD COLUMN Firmware varchar(255);"},
    {"Session", "RepeatFlag", "ALTER TABLE Session ADD COLUMN RepeatFlag boolean DEFAULT false;"},
    {"Session", "MicTime_ID", "ALTER TABLE Session ADD COLUMN MicTime_ID integer DEFAULT 0;"},
    {"Session", "SessName", "ALTER TABLE Session ADD COLUMN SessName varchar(255);"},
    {"Therapy", "Customized", "ALTER TABLE Therapy ADD COLUMN Customized boolean DEFAULT false;"},
    {"Session", "Gating", "ALTER TABLE Session ADD COLUMN Gating integer DEFAULT 0;"},
    {"Session", "TrackDur", "ALTER TABLE Session ADD COLUMN TrackDur integer DEFAULT 20;"},
    {"Session", "BoneAir", "ALTER TABLE Session ADD COLUMN BoneAir integer DEFAULT 0;"},
    {"Therapy", "CustomType", "ALTER TABLE Therapy ADD COLUMN CustomType integer DEFAULT 0;"},
};

// ---------------------------------------------------------------- by engine

/// What sets up and upgrades the schema on one engine.
struct TSchemaTexts {
    // Each span views one of the static arrays below, so a TSchemaTexts from SchemaOf stays valid
    // for the whole run.
    std::span<const char* const> Create;   ///< tables and indexes of a new database, in order
    std::span<const char* const> Upgrade;  ///< the tables the upgrade makes sure of, in order
    std::span<const TColumnStep> ColumnSteps;
    std::span<const char* const> Indexes;  ///< indexes the upgrade adds after the columns
};

// Patient precedes Therapy, and Therapy precedes TherapyDays. The two TherapyDays indexes come
// from kIndexes.
inline constexpr const char* kSqliteCreate[] = {kCreatePatient,
                                                kCreatePatientIndex,
                                                kCreateDevice,
                                                kCreateDeviceIndex,
                                                kCreateTherapy,
                                                kCreateTherapyNameIndex,
                                                kCreateTherapyPatientIndex,
                                                kCreateTherapyDays,
                                                kCreateSession,
                                                kCreateHeadsetType,
                                                kCreatePredefinedFilter};
// These are the statements of kSqliteCreate with Session ahead of TherapyDays. Each has IF NOT
// EXISTS, so on a complete file the list changes nothing, and on an older one it adds only the
// missing tables and indexes.
inline constexpr const char* kSqliteUpgrade[] = {kCreatePatient,
                                                 kCreatePatientIndex,
                                                 kCreateDevice,
                                                 kCreateDeviceIndex,
                                                 kCreateTherapy,
                                                 kCreateTherapyNameIndex,
                                                 kCreateTherapyPatientIndex,
                                                 kCreateSession,
                                                 kCreateTherapyDays,
                                                 kCreateHeadsetType,
                                                 kCreatePredefinedFilter};
// Every column these indexes cover is a core column of TherapyDays in kCoreTables, so any file
// accepted as the program's own has them.
inline constexpr const char* kIndexes[] = {kCreateTherapyDaysIndex, kCreateTherapyDaysSessionIndex};
// This list serves as both Create and Upgrade in SchemaOf. Each table has IF NOT EXISTS and each
// index first checks the catalogue, so a second run on a complete schema changes nothing.
inline constexpr const char* kPgCreate[] = {kPgCreatePatient,
                                            kPgCreatePatientIndex,
                                            kPgCreateDevice,
                                            kPgCreateDeviceIndex,
                                            kPgCreateTherapy,
                                            kPgCreateTherapyNameIndex,
                                            kPgCreateTherapyPatientIndex,
                                            kPgCreateSession,
                                            kPgCreateTherapyDays,
                                            kPgCreateHeadsetType,
                                            kPgCreatePredefinedFilter};
inline constexpr const char* kPgIndexes[] = {kPgCreateTherapyDaysIndex,
                                             kPgCreateTherapyDaysSessionIndex};

// The two TSchemaTexts are function-local statics built on the first call. Any engine other than
// PostgreSQL gets the SQLite texts.
inline const TSchemaTexts& SchemaOf(TDbEngine engine) {
    static const TSchemaTexts sqlite{kSqliteCreate, kSqliteUpgrade, kColumnSteps, kIndexes};
    static const TSchemaTexts server{kPgCreate, kPgCreate, kPgColumnSteps, kPgIndexes};
    return engine == TDbEngine::PostgreSQL ? server : sqlite;
}

}  // namespace velquin::dbdef
