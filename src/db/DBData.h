#pragma once
// TDBDataModule: the one database module. It owns the connection to the working database,
// creates the schema in a new file, brings an older file up to date, and offers every
// storage operation of programs, days, sessions, clients, client programs and devices.
//
// Every value goes into SQL as a bound parameter. Operations that run several statements
// do so in one transaction, so an error never leaves half a program behind. Database
// errors are raised as TDbError for the caller to show; "not found" is -1.

#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "DbConnection.h"
#include "Folders.h"
#include "Sqlite.h"
#include "User_u.h"

namespace velquin {

class TMessageBoxes;
class TDataDef;
struct TFilterValueInfo;
struct TFilterParams;
struct TProgramExportCheck;   // ProgramFile.h
struct TProgramImportResult;  // ProgramFile.h

using TSessionFlags = std::array<bool, 4>;
inline constexpr TSessionFlags kAllSessions = {true, true, true, true};
inline constexpr int MAX_PROGRAM_DAYS = 20;
inline constexpr int MAX_DAY_SESSIONS = 4;

/// One row of table Therapy.
struct TTherapyRow {
    int ID = -1;
    QString Name;
    int ClientID = -1;  ///< -1 when empty (templates)
    int DayCount = 0;
    QDateTime CreateDate;
    QString Comment;
    bool Template = false;
    int Status = 0;
    QString AliasTherapyName;
    int SourceID = -1;
    bool AutoPlay = false;
    bool AllowReplay = false;
    bool Customized = false;
    int CustomType = 0;
};

enum class TProgramKind { SR, CUSTOM, ER, Client };
TProgramKind ProgramKind(const TTherapyRow& row);

/// One slot of a program joined with its session: the rows of the day queries.
struct TSessionRow {
    int SlotID = -1;  ///< TherapyDays.ID
    int TherapyID = -1;
    int DayNr = 0;
    int SessionNr = 0;
    int SessionID = -1;
    int Duration = 30;
    QString Sourcepath;
    QString Language;
    int C1_1 = 0, C1_2 = 0, C2_1 = 0, C2_2 = 0;
    int Delay = 0;
    int Presession = 0;
    bool Filtering = false;
    int HPSlope = 0;
    int HPFilter = 0;
    int Start_f = 0;
    int Stop_f = -1;                  ///< null and 0 read as -1
    std::optional<int> Stop_fStored;  ///< the stored value; nullopt when null (device record)
    bool ReverseSweep = false;
    int MicOpen_ID = 0;
    int BoneBoost = 0;
    int Balance = 0;
    int Trigger_ID = 0;
    int StartVol = 0;
    int Predef_Filter = 0;
    int FilterMode = 0;
    int MicTrigger_ID = 0;
    bool MicFlag = false;
    int HSOffset = 0;
    bool Peak = false;
    bool RepeatFlag = false;
    int MicTime_ID = 0;  ///< -1 when the stored value is null
    QString SessName;
    int Gating = 0;
    int TrackDur = 20;
    int BoneAir = 0;
};

/// The session's filter in the form the filter list describes filters.
TFilterParams FilterParamsOf(const TSessionRow& row);

/// One row of table Patient.
struct TPatientRow {
    int ID = -1;
    QString Name, FirstName;
    int DeviceID = -1;  ///< -1 when empty
    QString Pwd, Street, ZipCode, City, State, Country, TelNr;
    QDateTime Birthdate;
    QString Gender;
    std::optional<int> Def_Balance, Def_HeadsetType, Def_MicTrigger;
    QString ShortName, Comment;
};

/// A row of the client picker: key ID, shown FullName.
struct TClientNameRow {
    int ID = -1;
    QString Name, FirstName, FullName;
    int DeviceID = -1;
};

/// One row of table Device.
struct TDeviceRow {
    int ID = -1;
    QString Serial, OwnerInfo1, OwnerInfo3, Firmware;
};

/// The maker's own devices carry this owner text.
inline constexpr const char* kMakerOwner = "ORVANNE";

/// What a file is to the program, found out without writing to it.
enum class TDbFileKind {
    Missing,     ///< there is no file of that name
    Empty,       ///< a zero-length file or an SQLite file without any table: the schema goes in
    Program,     ///< a program database of this or an earlier release
    Foreign,     ///< an SQLite database of something else
    Unreadable,  ///< no SQLite file, damaged or not readable
    Busy,        ///< another connection kept it locked beyond the busy timeout
};

class TDBDataModule {
public:
    /// `dataDef` supplies the filter list that whole-session writes index into.
    TDBDataModule(const TFolders& folders, TMessageBoxes& boxes, const TDataDef& dataDef);
    ~TDBDataModule();
    TDBDataModule(const TDBDataModule&) = delete;
    TDBDataModule& operator=(const TDBDataModule&) = delete;

    // ------------------------------------------------------------ connection
    /// Opens or creates the database as at start-up. Only a new or empty file receives the
    /// schema; a program database of an earlier release is brought up to date. Any other
    /// file is refused: "Could not open Database!", the module stays unconnected and the
    /// file is left exactly as it was. A file on a network file system is opened with a
    /// warning that several workstations writing it at once can damage it.
    bool DataModuleCreate();
    /// Opens the resolved database for reading only, for inspection: nothing is created,
    /// upgraded or written. A missing file or one that is not a program database is
    /// refused with a one-line reason in `error`.
    bool OpenReadOnly(QString* error = nullptr);
    bool Connected() const { return FDb->IsOpen(); }
    /// The resolved database path (settings file [Database] Path or "Data.db").
    QString DatabasePath() const { return FPath; }
    /// Replaces the working database (the file in use, wherever the settings file puts it) by
    /// a copy of `NewDB` and reopens it. The copy is written and opened beside it first: a
    /// failed copy or open leaves the previous database in place and open. A practice on a
    /// server has its data replaced by the backup's rows in one transaction instead. Error
    /// text in `error`.
    bool ChangeDatabaseTo(const QString& NewDB, QString* error = nullptr);
    void Disconnect();
    TDbConnection& Db() { return *FDb; }

    /// What another process did to the open database since the last look.
    using TExternalChange = velquin::TExternalChange;
    /// Looks cheaply, without waiting for a lock or for the server: on a file, whether
    /// another file stands under its name and whether other connections committed; on a
    /// server, whether other connections' commits were announced. Nothing to see while not
    /// connected.
    TExternalChange PollExternalChange();
    /// Closes the connection and opens the file now under the database's name, upgraded as at
    /// start-up. False with a one-line reason in `error` when it is no program database or
    /// cannot be opened; the module is then not connected.
    bool ReopenDatabase(QString* error = nullptr);

    /// Path resolution from the settings file, as a pure function for callers and tests.
    static QString ResolveDatabasePath(const TFolders& folders);
    /// Looks at a file through a read-only connection; the file is never changed. A name with
    /// control characters is Unreadable.
    static TDbFileKind ClassifyDatabaseFile(const QString& path);
    /// What an open connection holds (Empty, Program or Foreign; Unreadable when it cannot
    /// be read).
    static TDbFileKind KindOfOpenDatabase(TDbConnection& db);
    /// The one line that says `path` stayed locked by another connection beyond the busy
    /// timeout.
    static QString BusyText(const QString& path);
    /// Why a file of `kind` is not taken as a program database (empty for Program): missing,
    /// busy, or not a program database.
    static QString FileKindText(TDbFileKind kind, const QString& path);
    /// A character below 32 or DEL: no name of a database file.
    static bool HasControlCharacters(const QString& path);
    /// True when `path` holds a program database of this or an earlier release. A restore
    /// asks this before it copies anything.
    static bool IsProgramDatabase(const QString& path);
    /// Two leading separators and only valid path characters.
    static bool IsNetworkPath(const QString& path);
    /// The connection name: a network path gets two more backslashes in front.
    static QString ConnectionName(const QString& path);
    /// NFS, SMB or CIFS (statfs's file system type): file systems whose locks several
    /// workstations writing one SQLite file cannot rely on.
    static bool IsNetworkFileSystem(unsigned long type);
    /// The file system type of the file `path`, 0 when unknown; statfs unless a test stands
    /// in for it.
    using TFileSystemProbe = std::function<unsigned long(const QString& path)>;
    void SetFileSystemProbe(TFileSystemProbe probe) { FFileSystemProbe = std::move(probe); }

    /// Number of rows of each of the seven tables, in creation order; -1 for a table that
    /// a file of an earlier release does not have yet (seen when opened read-only).
    std::vector<std::pair<QString, long long>> TableRowCounts();

    // ------------------------------------------------------------ lists
    std::vector<TTherapyRow> ProgramList();        ///< SR templates
    std::vector<TTherapyRow> CustomProgramList();  ///< CUSTOM templates
    std::vector<TTherapyRow> CRProgramList();      ///< ER templates
    std::vector<TTherapyRow> ClientPrograms(int ClientID);
    std::optional<TTherapyRow> GetTherapy(int TherapyID);
    std::vector<TClientNameRow> PatientNames();
    std::vector<TPatientRow> Patients();  ///< sorted by Name
    std::optional<TPatientRow> GetPatient(int ClientID);
    std::vector<TDeviceRow> Devices();
    std::optional<TDeviceRow> GetDevice(int DeviceID);
    /// The sessions of one day in session order (session information tree).
    std::vector<TSessionRow> Sessions4Prog(int TherapyID, int DayNr);
    /// The sessions of one day for program transfer.
    std::vector<TSessionRow> ProgData4Download(int TherapyID, int DayNr);
    /// The rows of one day grid; a day outside 1..20 gives none.
    std::vector<TSessionRow> DayInfo(int TherapyID, int DayNr);
    /// Every slot of a program, by day and session.
    std::vector<TSessionRow> ProgramSessions(int TherapyID);

    // ------------------------------------------------------------ programs
    int CreateNewTherapy(const QString& Name, int DayCount, const QString& Comment, bool Template,
                         int Status, const QString& Alias, int SourceID, bool AllowReplay,
                         bool AutoPlay, const QDateTime& CreateDate, bool Customized,
                         int CustomType);
    void UpdateTherapyDayCount(int TherapyID);
    void UpdateTherapyClientID(int TherapyID, int ClientID);
    void DeleteTherapy(int TherapyID);
    void DeleteProgram(int ProgID, int ClientID);
    void GetProgramName(int ProgID, QString& PName, QString& PAlias);
    /// Renames a program (name and alias).
    void SetProgramName(int ProgID, const QString& Name, const QString& Alias);
    void SetProgramPlayOptions(int ProgID, bool AutoPlay, bool AllowReplay);

    // ------------------------------------------------------------ days and slots
    void InsertTherapyDays(int TherapyID, int StartDay, int EndDay, bool CreateAllSessions);
    void DeleteTherapyDays(int TherapyID, int StartDay, int EndDay);
    void IncTherapyDayNr(int Inkrement, int TherapyID, int FromDayNr, int ToDayNr);
    void MoveTherapyDay(int TherapyID, int FromDayNr, int ToDayNr);
    void ReorderTherapyDays(int TherapyID);
    void CopyTherapyDaySessions(int FromTherapyID, int FromDayNr, int ToTherapyID, int ToDayNr,
                                const TSessionFlags& SessFlags);
    /// A whole program copied onto another: days 1..DayCount, all sessions.
    void CopyTherapyDays(int FromTherapyID, int ToTherapyID, int DayCount);
    /// A program copied as a new customized template named `Name` with `DayCount` days (clamped
    /// to 1..MAX_PROGRAM_DAYS): the source's days as far as both reach, fresh days after them.
    /// One transaction, so a program is never left with fewer days than its DayCount says.
    /// Returns the new program's ID.
    int CopyProgramToCustom(int SourceID, const QString& Name, int DayCount);
    int GetSessionID(int TherapyID, int DayNr, int SessionNr);

    // ------------------------------------------------------------ one session
    int SetSessionDelay(int SessionID, int Delay);
    int SetSessionTrackDur(int SessionID, int TrackDur);
    int SetSessionBoneAir(int SessionID, int BoneAirIdx);
    int SetSessionPresession(int SessionID, int Presession);
    int SetSessionBoneBoost(int SessionID, int Bone);
    int SetSessionSource(int SessionID, const QString& Source);
    int SetSessionC11(int SessionID, int Value);
    int SetSessionC12(int SessionID, int Value);
    int SetSessionC21(int SessionID, int Value);
    int SetSessionC22(int SessionID, int Value);
    int SetNewBalForSession(int SessionID, int NewBal);

    // ------------------------------------------------------------ all sessions of a day
    int SetNewBalValueForTherapyDay(int TherapyID, int Day, int NewBal);
    int SetDelayForTherapyDay(int TherapyID, int Day, int NewDelay);
    int SetSessionTrackDurValueForTherapyDay(int TherapyID, int Day, int NewTrackDur);
    int SetPresessionForTherapyDay(int TherapyID, int Day, int NewPresess);
    int SetSessionBoneAirValueForTherapyDay(int TherapyID, int Day, int NewBoneAir);
    int SetSessionBoneBoostForTherapyDay(int TherapyID, int Day, int NewBoneBoost);
    int SetSessionC11ForTherapyDay(int TherapyID, int Day, int NewC11);
    int SetSessionC12ForTherapyDay(int TherapyID, int Day, int NewC12);
    int SetSessionC21ForTherapyDay(int TherapyID, int Day, int NewC21);
    int SetSessionC22ForTherapyDay(int TherapyID, int Day, int NewC22);

    // ------------------------------------------------------------ by slot
    int SetMicParamsForSession(int TherapyID, int Day, int SessionNr, int MicTime_ID, bool MicFlag,
                               bool RepeatFlag);
    int SetFilterParamsForSession(int TherapyID, int Day, int SessionNr,
                                  const TFilterValueInfo& Info);
    int SetVolumeForSession(int TherapyID, int Day, int SessionNr, int Vol);
    void SetVolumeForAll(int TherapyID, int Vol);

    // ------------------------------------------------------------ whole session
    int SetAllValues4TherapyDaySession(int SessionID, const QString& SourcePath,
                                       const QString& LangName, int C11, int C12, int C21, int C22,
                                       int Delay, int Prec, int Dur, int BoneAir, int Bone,
                                       int Balance, int Mic, int Filter);
    /// Applies a preset's defaults; `level` decides the Chant microphone time.
    int SetLanguageDefaults(int SessionID, const QString& Lang, TAccessLevel level);

    // ------------------------------------------------------------ clients
    int InsertClient(const QString& Name, const QString& FirstName, const QString& ShortName);
    void UpdateClient(const TPatientRow& row);
    void SetClientDevice(int ClientID, int DeviceID);
    void DeleteClient(int ClientID);
    int InsertClientProgram(int ProgID, int ClientID, const QString& Name, const QString& AliasName,
                            const QDateTime& CreateDate);

    // ------------------------------------------------------------ devices
    int GetDeviceIDBySerial(const QString& Serial);
    int GetDeviceOwnerCount();
    int InsertDevice(const QString& Serial, const QString& Firmware, const QString& Owner,
                     const QString& Owner3);
    void UpdateDevice(int ID, const QString& Serial, const QString& Firmware, const QString& Owner,
                      const QString& Owner3);
    void DeleteDevice(int ID);

    // ------------------------------------------------------------ program data file
    // (ProgramFile.h holds the types and the file format.)

    /// Whether `ProgramID` may be exported: only CUSTOM templates are. SR and ER templates
    /// are refused with "Export of SR programs is not allowed!" / "Export of ER programs is
    /// not allowed!", which the page shows in an error box; nothing is shown here.
    TProgramExportCheck CheckProgramExport(int ProgramID);
    /// Writes the program data file of `ProgramID` with the writing program's version
    /// (`Major`, `Minor`; 0 and 0 when unknown) and the level needed to import it
    /// (`LevelTag`, the code chosen in the export level dialog). True when the file was
    /// written. False without a box when there is no such program or the user declines "File
    /// already exists! Overwrite (y/n)"; false after an error box when the file cannot be
    /// written. The file is replaced only once it is written whole.
    bool WriteProgramFile(const QString& FileName, int ProgramID, int Major, int Minor,
                          TAccessLevel LevelTag);
    /// Imports a program data file as a user of `CurrentAccessLevel`: the checksum, the
    /// file's level tag and the rules by kind (Level 1: CUSTOM only, without microphone; Level
    /// 2 to 4: CUSTOM and ER; SR never; Administrator: nothing) decide; each refusal is shown
    /// in an information box. The new program (always a template, Source_ID -1, four sessions
    /// on each of its days) is inserted in one transaction: a refused or failing import leaves
    /// the database as it was. Database errors are raised as TDbError.
    TProgramImportResult ReadProgramFile(const QString& FileName, TAccessLevel CurrentAccessLevel);

    // ------------------------------------------------------------ import (Import.cpp)
    /// Opens another program database on the second connection, read-only: nothing of it
    /// is ever created, upgraded or written. False with a one-line reason in `error`.
    bool ConnectImportDB(const QString& path, QString* error = nullptr);
    void DisconnectImportDB();
    bool ImportDBConnected() const { return FImportDb.IsOpen(); }
    /// The source's SR templates (all its templates when it predates customized ones).
    std::vector<TTherapyRow> FillImportProgramList();
    /// The slots of one day of a source program, in session order.
    std::vector<TSessionRow> ImportSessions4Prog(int TherapyID, int DayNr);
    /// Copies one program of the source (row, days, sessions) and returns its new ID; -1 when
    /// `TherapyID` is -1 or the source has no such program. `DeleteFlag` first deletes the
    /// working database's template of the same name and kind (client programs are never
    /// matched). Runs in one transaction: an error leaves the working database as it was.
    int ImportTherapy(int TherapyID, bool DeleteFlag, bool TemplateFlag);
    /// Every CUSTOM template of the source, replacing same-named ones; one transaction. A
    /// source program whose days and sessions cannot make a program stops the step before
    /// anything is written. Returns how many templates were imported.
    int ImportCustomizedProgams();
    /// Every client and client program of the source, clients added anew; one transaction.
    /// Returns how many clients and how many client programs were imported.
    std::pair<int, int> ImportClientsAndPrograms();

    /// What the import of customized templates, clients and client programs did.
    struct TCustomImportReport {
        int Templates = -1;  ///< -1: the step did not commit
        int Clients = -1;    ///< -1: the step did not commit
        int ClientPrograms = -1;
        QString Error;  ///< the failed step and its reason, after what was kept; empty on success
    };
    /// Both steps of the customized import in order, each in its own transaction; the second
    /// runs only after the first committed. `beforeStep` is told 1 and 2 as each step starts.
    TCustomImportReport ImportCustomAndClients(const std::function<void(int)>& beforeStep = {});

private:
    struct TImportSession;
    int ImportTherapyRow(const TStatement& row, bool DeleteFlag, bool TemplateFlag,
                         TImportSession& copier, int ClientID = -1);
    /// The name a file is opened under: a network name as a double-slash path.
    static QString OpenPathOf(const QString& path);
    bool OpenFile(const QString& path, bool mayCreate);
    /// Connects to the server the settings file's Path names and, unless `readOnly`, sets up
    /// or upgrades the schema. The reason it could not, empty on success.
    QString ConnectServer(bool readOnly);
    /// Replaces the practice's data on the server by the rows of the backup `file`, IDs kept,
    /// in one transaction. Throws TDbError; the server's data stays as it was then.
    void RestoreIntoServer(const QString& file);
    /// Notes which file the connection holds and its data version, for PollExternalChange.
    void RememberOpenFile(const QString& path);
    void CreateSchema();
    void UpgradeSchema();
    void RequireConnection() const;
    int InsertDefaultSession();
    void InsertSlot(int TherapyID, int DayNr, int SessionNr, int SessionID);
    std::vector<int> DaySessionIDs(int TherapyID, int DayNr);
    int UpdateSessionColumn(const char* sql, int SessionID, int value);
    int UpdateDayColumn(const char* sql, int TherapyID, int Day, int value);
    std::vector<TSessionRow> SessionRows(const QString& sql, int TherapyID, int DayNr);
    std::vector<TTherapyRow> TherapyRows(const QString& sql, std::optional<int> clid = {});

    TFolders FFolders;
    TMessageBoxes& FBoxes;
    const TDataDef& FDataDef;
    QString FPath;
    /// The working database: an SQLite file, or a PostgreSQL server when the settings file
    /// names one; made by MakeDbConnection for FPath on every Disconnect. Never null; closed
    /// while not connected.
    std::unique_ptr<TDbConnection> FDb;
    TSqliteDb FImportDb;     ///< ImportDBConn: a source database, read only
    bool FOpenBusy = false;  ///< the last OpenFile failed on another connection's lock
    QString FOpenedPath;     ///< the name the connection was opened under
    TFileSystemProbe FFileSystemProbe;
};

}  // namespace velquin
