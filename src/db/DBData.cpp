#include "DBData.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "Backup.h"
#include "DB_Def.h"
#include "Data_def.h"
#include "IniFile.h"
#include "MessageBox.h"
#include "Postgres.h"
#include "Settings.h"
#include "Strings.h"

namespace velquin {

namespace {

constexpr const char* kDayQuery =
    "SELECT * FROM TherapyDays WHERE ((Therapy_ID = ?1) AND (Day_Nr = ?2)) ORDER BY Session_Nr "
    "ASC;";
constexpr const char* kProgramQuery =
    "SELECT * FROM TherapyDays WHERE (Therapy_ID = ?1) ORDER BY Day_Nr,Session_Nr ASC;";

// A new session receives exactly these values; ?1 is the default start volume. The booleans
// are written '0': SQLite's numeric column affinity stores 0, a server reads false.
constexpr const char* kInsertDefaultSession =
    "INSERT INTO Session (Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,"
    "Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_"
    "ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_"
    "ID,SessName,Gating,TrackDur,BoneAir) VALUES "
    "(30,'','Pedagogic',5,-5,-5,5,10,100,'0',24,500,500,null,'0',1,6,10,3,?1,0,2,0,'0',0,'0','0',"
    "0,'',0,20,0)";

constexpr const char* kCopySession =
    "INSERT INTO Session (Sourcepath,Duration,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,"
    "Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_"
    "ID,StartVol,Predef_Filter,FilterMode,MicTrigger_ID,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_"
    "ID,SessName,Gating,TrackDur,BoneAir) SELECT "
    "Sourcepath,Duration,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,"
    "HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,"
    "Predef_Filter,FilterMode,MicTrigger_ID,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,"
    "Gating,TrackDur,BoneAir FROM Session WHERE (ID = ?1);";

constexpr const char* kInsertSlot =
    "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES (?1,?2,?3,?4)";

constexpr const char* kMicStatement =
    "UPDATE Session SET MicTime_ID=?1, MicTrigger_ID=?2, MicOpen_ID=?3, MicFlag=?4, "
    "RepeatFlag=?5  WHERE (ID = ?6);";

constexpr const char* kTherapyColumns =
    "ID,Name,Client_ID,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,"
    "AutoPlay,AllowReplay,Customized,CustomType";

int IntOr(const TStatement& q, int column, int def) {
    return q.IsNull(column) ? def : static_cast<int>(q.Int(column));
}

struct SessionColumns {
    int SlotID = -1, TherapyID, DayNr, SessionNr, SessionID, Duration, Sourcepath, Language, C11,
        C12, C21, C22, Delay, Presession, Filtering, HPSlope, HPFilter, Start_f, Stop_f,
        ReverseSweep, MicOpen_ID, BoneBoost, Balance, Trigger_ID, StartVol, Predef_Filter,
        FilterMode, MicTrigger_ID, MicFlag, HSOffset, Peak, RepeatFlag, MicTime_ID, SessName,
        Gating, TrackDur, BoneAir;
    explicit SessionColumns(const TStatement& q) {
        // The joined row has two ID columns; the first is the slot's.
        for (int i = 0; i < q.ColumnCount(); ++i)
            if (q.ColumnName(i).compare(u"ID", Qt::CaseInsensitive) == 0) {
                SlotID = i;
                break;
            }
        TherapyID = q.ColumnIndex("Therapy_ID");
        DayNr = q.ColumnIndex("Day_Nr");
        SessionNr = q.ColumnIndex("Session_Nr");
        SessionID = q.ColumnIndex("Session_ID");
        Duration = q.ColumnIndex("Duration");
        Sourcepath = q.ColumnIndex("Sourcepath");
        Language = q.ColumnIndex("Language");
        C11 = q.ColumnIndex("C1_1");
        C12 = q.ColumnIndex("C1_2");
        C21 = q.ColumnIndex("C2_1");
        C22 = q.ColumnIndex("C2_2");
        Delay = q.ColumnIndex("Delay");
        Presession = q.ColumnIndex("Presession");
        Filtering = q.ColumnIndex("Filtering");
        HPSlope = q.ColumnIndex("HPSlope");
        HPFilter = q.ColumnIndex("HPFilter");
        Start_f = q.ColumnIndex("Start_f");
        Stop_f = q.ColumnIndex("Stop_f");
        ReverseSweep = q.ColumnIndex("ReverseSweep");
        MicOpen_ID = q.ColumnIndex("MicOpen_ID");
        BoneBoost = q.ColumnIndex("BoneBoost");
        Balance = q.ColumnIndex("Balance");
        Trigger_ID = q.ColumnIndex("Trigger_ID");
        StartVol = q.ColumnIndex("StartVol");
        Predef_Filter = q.ColumnIndex("Predef_Filter");
        FilterMode = q.ColumnIndex("FilterMode");
        MicTrigger_ID = q.ColumnIndex("MicTrigger_ID");
        MicFlag = q.ColumnIndex("MicFlag");
        HSOffset = q.ColumnIndex("HSOffset");
        Peak = q.ColumnIndex("Peak");
        RepeatFlag = q.ColumnIndex("RepeatFlag");
        MicTime_ID = q.ColumnIndex("MicTime_ID");
        SessName = q.ColumnIndex("SessName");
        Gating = q.ColumnIndex("Gating");
        TrackDur = q.ColumnIndex("TrackDur");
        BoneAir = q.ColumnIndex("BoneAir");
    }
};

TSessionRow ReadSession(const TStatement& q, const SessionColumns& c) {
    auto i = [&](int col, int def) { return col < 0 ? def : IntOr(q, col, def); };
    auto b = [&](int col) { return col >= 0 && q.Bool(col); };
    auto t = [&](int col) { return col < 0 ? QString() : q.Text(col); };
    TSessionRow r;
    r.SlotID = i(c.SlotID, -1);
    r.TherapyID = i(c.TherapyID, -1);
    r.DayNr = i(c.DayNr, 0);
    r.SessionNr = i(c.SessionNr, 0);
    r.SessionID = i(c.SessionID, -1);
    r.Duration = i(c.Duration, 30);
    r.Sourcepath = t(c.Sourcepath);
    r.Language = t(c.Language);
    r.C1_1 = i(c.C11, 0);
    r.C1_2 = i(c.C12, 0);
    r.C2_1 = i(c.C21, 0);
    r.C2_2 = i(c.C22, 0);
    r.Delay = i(c.Delay, 0);
    r.Presession = i(c.Presession, 0);
    r.Filtering = b(c.Filtering);
    r.HPSlope = i(c.HPSlope, 0);
    r.HPFilter = i(c.HPFilter, 0);
    r.Start_f = i(c.Start_f, 0);
    r.Stop_f = i(c.Stop_f, -1);
    if (c.Stop_f >= 0 && !q.IsNull(c.Stop_f)) r.Stop_fStored = static_cast<int>(q.Int(c.Stop_f));
    if (r.Stop_f == 0) r.Stop_f = -1;
    r.ReverseSweep = b(c.ReverseSweep);
    r.MicOpen_ID = i(c.MicOpen_ID, 1);
    r.BoneBoost = i(c.BoneBoost, 0);
    r.Balance = i(c.Balance, 10);
    r.Trigger_ID = i(c.Trigger_ID, 0);
    r.StartVol = i(c.StartVol, DEFAULT_START_VOLUME);
    r.Predef_Filter = i(c.Predef_Filter, 0);
    r.FilterMode = i(c.FilterMode, 0);
    r.MicTrigger_ID = i(c.MicTrigger_ID, 0);
    r.MicFlag = b(c.MicFlag);
    r.HSOffset = i(c.HSOffset, 0);
    r.Peak = b(c.Peak);
    r.RepeatFlag = b(c.RepeatFlag);
    r.MicTime_ID = i(c.MicTime_ID, -1);
    r.SessName = t(c.SessName);
    r.Gating = i(c.Gating, 0);
    r.TrackDur = i(c.TrackDur, 20);
    r.BoneAir = i(c.BoneAir, 0);
    return r;
}

TTherapyRow ReadTherapy(const TStatement& q) {
    TTherapyRow r;
    r.ID = IntOr(q, 0, -1);
    r.Name = q.Text(1);
    r.ClientID = IntOr(q, 2, -1);
    r.DayCount = IntOr(q, 3, 0);
    r.CreateDate = q.DateTime(4);
    r.Comment = q.Text(5);
    r.Template = q.Bool(6);
    r.Status = IntOr(q, 7, 0);
    r.AliasTherapyName = q.Text(8);
    r.SourceID = IntOr(q, 9, -1);
    r.AutoPlay = q.Bool(10);
    r.AllowReplay = q.Bool(11);
    r.Customized = q.Bool(12);
    r.CustomType = IntOr(q, 13, 0);
    return r;
}

TPatientRow ReadPatient(const TStatement& q) {
    TPatientRow r;
    auto opt = [&](const char* name) -> std::optional<int> {
        const int c = q.ColumnIndex(name);
        if (c < 0 || q.IsNull(c)) return std::nullopt;
        return static_cast<int>(q.Int(c));
    };
    r.ID = static_cast<int>(q.Int("ID"));
    r.Name = q.Text("Name");
    r.FirstName = q.Text("FirstName");
    r.DeviceID = opt("Device_ID").value_or(-1);
    r.Pwd = q.Text("Pwd");
    r.Street = q.Text("Street");
    r.ZipCode = q.Text("ZipCode");
    r.City = q.Text("City");
    r.State = q.Text("State");
    r.Country = q.Text("Country");
    r.TelNr = q.Text("TelNr");
    r.Birthdate = q.DateTime(q.ColumnIndex("Birthdate"));
    r.Gender = q.Text("Gender");
    r.Def_Balance = opt("Def_Balance");
    r.Def_HeadsetType = opt("Def_HeadsetType");
    r.Def_MicTrigger = opt("Def_MicTrigger");
    r.ShortName = q.Text("ShortName");
    r.Comment = q.Text("Comment");
    return r;
}

TDeviceRow ReadDevice(const TStatement& q) {
    TDeviceRow r;
    r.ID = static_cast<int>(q.Int("ID"));
    r.Serial = q.Text("Serial");
    r.OwnerInfo1 = q.Text("OwnerInfo1");
    r.OwnerInfo3 = q.Text("OwnerInfo3");
    r.Firmware = q.Text("Firmware");
    return r;
}

}  // namespace

TProgramKind ProgramKind(const TTherapyRow& row) {
    if (!row.Template) return TProgramKind::Client;
    if (!row.Customized) return TProgramKind::SR;
    return row.CustomType == 1 ? TProgramKind::ER : TProgramKind::CUSTOM;
}

// ================================================================ connection

TDBDataModule::TDBDataModule(const TFolders& folders, TMessageBoxes& boxes, const TDataDef& dataDef)
    : FFolders(folders), FBoxes(boxes), FDataDef(dataDef), FDb(std::make_unique<TSqliteDb>()) {}

TDBDataModule::~TDBDataModule() = default;

QString TDBDataModule::ResolveDatabasePath(const TFolders& folders) {
    const TSettings settings = TSettings::Read(folders.SettingsFile());
    if (!settings.DatabasePath.trimmed().isEmpty()) return settings.DatabasePath.trimmed();
    return folders.InProgramDir(QStringLiteral("Data.db"));
}

bool TDBDataModule::IsNetworkPath(const QString& path) {
    auto isSep = [](QChar c) { return c == u'\\' || c == u'/'; };
    if (path.size() < 3 || !isSep(path[0]) || !isSep(path[1])) return false;
    static const QString invalid = QStringLiteral("<>\"|?*");
    for (QChar c : path)
        if (c.unicode() < 32 || invalid.contains(c)) return false;
    return true;
}

QString TDBDataModule::ConnectionName(const QString& path) {
    return IsNetworkPath(path) ? QStringLiteral("\\\\") + path : path;
}

namespace {
// A network name is reached as a double-slash path here.
QString OpenPathOf(const QString& path) {
    return TDBDataModule::IsNetworkPath(path) ? QString(path).replace(u'\\', u'/') : path;
}

// An SQLite file in write-ahead-log mode (header bytes 18 and 19 are 2) with no log file.
bool IsLogModeWithoutLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header.startsWith(QByteArrayLiteral("SQLite format 3\0")) &&
           header[18] == 2 && header[19] == 2 && !QFileInfo::exists(path + QStringLiteral("-wal"));
}
}  // namespace

bool TDBDataModule::IsNetworkFileSystem(unsigned long type) {
    // The kernel's numbers for NFS, SMB, CIFS and SMB2.
    return type == 0x6969UL || type == 0x517BUL || type == 0xFF534D42UL || type == 0xFE534D42UL;
}

namespace {
unsigned long FileSystemType(const QString& path) {
    struct statfs st {};
    if (::statfs(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return static_cast<unsigned long>(st.f_type);
}
}  // namespace

bool TDBDataModule::HasControlCharacters(const QString& path) {
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

TDbFileKind TDBDataModule::ClassifyDatabaseFile(const QString& path) {
    // A name with a line break, an escape or a NUL is no name a practice gives its file; a
    // NUL would even make the library open another file than the one looked at here.
    if (path.isEmpty() || HasControlCharacters(path)) return TDbFileKind::Unreadable;
    const QFileInfo info(path);
    if (!info.exists()) return TDbFileKind::Missing;
    if (!info.isFile()) return TDbFileKind::Unreadable;
    if (info.size() == 0) return TDbFileKind::Empty;
    // Read-only: the file may belong to something else and must stay as it is, byte for
    // byte, whatever it turns out to be. Even a read-only connection makes the two side
    // files of a write-ahead-log database; when there is no log beside it, everything is in
    // the file itself and it is read as it stands, leaving nothing behind.
    TSqliteDb db;
    if (!db.Open(path, IsLogModeWithoutLog(path) ? TSqliteDb::OpenMode::Immutable
                                                 : TSqliteDb::OpenMode::ReadOnly))
        return db.LastErrorBusy() ? TDbFileKind::Busy : TDbFileKind::Unreadable;
    return KindOfOpenDatabase(db);
}

TDbFileKind TDBDataModule::KindOfOpenDatabase(TDbConnection& db) {
    try {
        if (!db.HasAnyTable()) return TDbFileKind::Empty;
        for (const auto& core : dbdef::kCoreTables) {
            const QString name = QString::fromLatin1(core.Table);
            if (!db.HasTable(name)) return TDbFileKind::Foreign;
            for (const char* col : core.Columns) {
                if (!col) break;
                if (!db.HasColumn(name, QString::fromLatin1(col))) return TDbFileKind::Foreign;
            }
        }
    } catch (const TDbError& e) {
        return e.Busy() ? TDbFileKind::Busy : TDbFileKind::Unreadable;
    }
    return TDbFileKind::Program;
}

QString TDBDataModule::BusyText(const QString& path) {
    return StrF(S::DatabaseBusy, {path, static_cast<long long>(BusyTimeoutSeconds())});
}

QString TDBDataModule::FileKindText(TDbFileKind kind, const QString& path) {
    switch (kind) {
        case TDbFileKind::Program:
            return {};
        case TDbFileKind::Missing:
            return StrF(S::DatabaseFileMissing, {path});
        case TDbFileKind::Busy:
            return BusyText(path);
        case TDbFileKind::Empty:
        case TDbFileKind::Foreign:
        case TDbFileKind::Unreadable:
            break;
    }
    return StrF(S::NotAProgramDatabase, {path});
}

bool TDBDataModule::IsProgramDatabase(const QString& path) {
    return ClassifyDatabaseFile(path) == TDbFileKind::Program;
}

bool TDBDataModule::OpenFile(const QString& path, bool mayCreate) {
    auto file = std::make_unique<TSqliteDb>();
    TSqliteDb& db = *file;
    FDb = std::move(file);
    if (!db.Open(path,
                 mayCreate ? TSqliteDb::OpenMode::ReadWriteCreate : TSqliteDb::OpenMode::ReadWrite))
        return false;
    try {
        // SQLite opens lazily: read the schema and take the write lock once, so a file
        // that is no database, is read-only or is locked by another process is refused
        // here instead of failing on the first edit.
        if (db.IsReadOnly()) throw TDbError("read-only");
        db.Exec(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
        db.Exec(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;"));
        db.Exec(QStringLiteral("PRAGMA foreign_keys=ON;"));
    } catch (const TDbError& e) {
        FOpenBusy = e.Busy();
        db.Close();
        return false;
    }
    FOpenBusy = false;
    RememberOpenFile(path);
    return true;
}

QString TDBDataModule::ConnectServer(bool readOnly) {
    if (ConnectionStringHasPassword(FPath)) return Str(S::PasswordInSettings);
    auto server = std::make_unique<TPgDb>();
    TPgDb& db = *server;
    if (!db.Open(FPath)) return db.LastError();
    FDb = std::move(server);
    try {
        if (readOnly) {
            db.Exec(QStringLiteral("SET default_transaction_read_only = on"));
            switch (KindOfOpenDatabase(db)) {
                case TDbFileKind::Program:
                    return {};
                case TDbFileKind::Empty:
                case TDbFileKind::Foreign:
                    return Str(S::ServerHoldsOtherTables);
                default:
                    return db.LastError();
            }
        }
        // One workstation at a time sets up or upgrades the schema; the others wait for it
        // and then find a program database.
        TTransaction tx(db);
        db.LockSchema();
        switch (KindOfOpenDatabase(db)) {
            case TDbFileKind::Empty:
                CreateSchema();
                break;
            case TDbFileKind::Program:
                break;
            case TDbFileKind::Foreign:
                return Str(S::ServerHoldsOtherTables);
            default:
                return db.LastError();
        }
        UpgradeSchema();
        tx.Commit();
    } catch (const TDbError& e) {
        return e.Detail();
    }
    return {};
}

bool TDBDataModule::DataModuleCreate() {
    Disconnect();
    FPath = ResolveDatabasePath(FFolders);
    if (IsServerConnectionString(FPath)) {
        const QString reason = ConnectServer(false);
        if (reason.isEmpty()) return true;
        Disconnect();
        FBoxes.Error(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + reason + u')');
        return false;
    }
    const QString openPath = OpenPathOf(FPath);
    const TDbFileKind kind = ClassifyDatabaseFile(openPath);
    // A missing network file is not created: it would stay without tables.
    const bool mayCreate = kind == TDbFileKind::Missing && !IsNetworkPath(FPath);
    // The schema goes only into a new file or one without any table. An existing file of
    // something else is not ours: it is refused before anything is written to it.
    const bool usable = mayCreate || kind == TDbFileKind::Empty || kind == TDbFileKind::Program;
    bool busy = kind == TDbFileKind::Busy;
    auto refuse = [&] {
        // A file this start created stays: another start may be filling it right now, and
        // an empty file left behind receives the schema next time. A locked file is the
        // practice's database all the same: it is called busy, not unreadable.
        FDb->Close();
        FBoxes.Error(busy ? BusyText(FPath) : Str(S::CouldNotOpenDatabase));
        return false;
    };
    if (!usable) return refuse();
    if (!OpenFile(openPath, mayCreate)) {
        busy = FOpenBusy;
        return refuse();
    }
    try {
        // Whether the schema goes in is decided again under the write lock, from what the
        // connection sees: other starts may have created the file and its schema since it
        // was looked at, and they must not each add the reference rows.
        TTransaction tx(*FDb);
        switch (KindOfOpenDatabase(*FDb)) {
            case TDbFileKind::Empty:
                CreateSchema();
                break;
            case TDbFileKind::Program:
                break;
            case TDbFileKind::Busy:
                throw TDbError("database is locked", SQLITE_BUSY);
            default:
                throw TDbError("not a program database");
        }
        UpgradeSchema();
        tx.Commit();
    } catch (const TDbError& e) {
        busy = e.Busy();
        return refuse();
    }
    const unsigned long type =
        FFileSystemProbe ? FFileSystemProbe(openPath) : FileSystemType(openPath);
    if (IsNetworkFileSystem(type)) FBoxes.Warning(StrF(S::DatabaseOnNetworkShare, {FPath}));
    return true;
}

bool TDBDataModule::OpenReadOnly(QString* error) {
    Disconnect();
    FPath = ResolveDatabasePath(FFolders);
    const QString openPath = OpenPathOf(FPath);
    auto fail = [&](const QString& text) {
        Disconnect();
        if (error) *error = text;
        return false;
    };
    if (IsServerConnectionString(FPath)) {
        const QString reason = ConnectServer(true);
        if (reason.isEmpty()) return true;
        return fail(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + reason + u')');
    }
    if (HasControlCharacters(FPath))
        return fail(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + FPath + u')');
    switch (const TDbFileKind kind = ClassifyDatabaseFile(openPath)) {
        case TDbFileKind::Program:
            break;
        case TDbFileKind::Missing:
        case TDbFileKind::Empty:
        case TDbFileKind::Foreign:
        case TDbFileKind::Busy:
            return fail(FileKindText(kind, FPath));
        case TDbFileKind::Unreadable:
            return fail(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + FPath + u')');
    }
    auto file = std::make_unique<TSqliteDb>();
    const bool opened = file->Open(openPath, TSqliteDb::OpenMode::ReadOnly);
    FDb = std::move(file);
    if (!opened) return fail(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + FPath + u')');
    RememberOpenFile(openPath);
    return true;
}

void TDBDataModule::Disconnect() {
    FDb = std::make_unique<TSqliteDb>();
    FOpenedPath.clear();
}

void TDBDataModule::RememberOpenFile(const QString& path) {
    FOpenedPath = path;
    if (auto* file = dynamic_cast<TSqliteDb*>(FDb.get())) file->WatchFile(path);
}

TDBDataModule::TExternalChange TDBDataModule::PollExternalChange() {
    if (!FDb->IsOpen()) return TExternalChange::None;
    return FDb->PollExternalChange();
}

bool TDBDataModule::ReopenDatabase(QString* error) {
    if (IsServerConnectionString(FPath)) {
        Disconnect();
        const QString reason = ConnectServer(false);
        if (reason.isEmpty()) return true;
        Disconnect();
        if (error) *error = Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + reason + u')';
        return false;
    }
    const QString path = FOpenedPath.isEmpty() ? OpenPathOf(FPath) : FOpenedPath;
    Disconnect();
    auto fail = [&](const QString& text) {
        FDb->Close();
        FOpenedPath.clear();
        if (error) *error = text;
        return false;
    };
    if (const TDbFileKind kind = ClassifyDatabaseFile(path); kind != TDbFileKind::Program)
        return fail(kind == TDbFileKind::Unreadable ? Str(S::CouldNotOpenDatabase)
                                                    : FileKindText(kind, FPath));
    if (!OpenFile(path, false))
        return fail(FOpenBusy ? BusyText(FPath) : Str(S::CouldNotOpenDatabase));
    try {
        TTransaction tx(*FDb);
        UpgradeSchema();
        tx.Commit();
    } catch (const TDbError& e) {
        return fail(e.Busy() ? BusyText(FPath) : Str(S::CouldNotOpenDatabase));
    }
    // The upgrade is this connection's own write; from here on only others' commits count.
    RememberOpenFile(path);
    return true;
}

bool TDBDataModule::ChangeDatabaseTo(const QString& NewDB, QString* error) {
    // The restore writes the database the program is using, wherever the settings file puts
    // it; a module not yet connected takes the path start-up would take.
    if (FPath.isEmpty()) FPath = ResolveDatabasePath(FFolders);
    const QString target = OpenPathOf(FPath);
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (IsServerConnectionString(FPath)) {
        if (const TDbFileKind kind = ClassifyDatabaseFile(NewDB); kind != TDbFileKind::Program)
            return fail(FileKindText(kind, NewDB));
        if (!FDb->IsOpen() || FDb->Engine() != TDbEngine::PostgreSQL) {
            Disconnect();
            if (const QString reason = ConnectServer(false); !reason.isEmpty()) {
                Disconnect();
                return fail(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + reason + u')');
            }
        }
        try {
            RestoreIntoServer(NewDB);
        } catch (const TDbError& e) {
            return fail(e.Text());
        }
        return true;
    }
    // Check the new file before anything is replaced: a restore must never leave the
    // practice without a working database, nor put some other program's file in its place.
    if (const TDbFileKind kind = ClassifyDatabaseFile(NewDB); kind != TDbFileKind::Program)
        return fail(FileKindText(kind, NewDB));
    // The copy is made beside the working file and opened there first; the working file is
    // replaced only by a copy known to open, and kept aside until the new one is open.
    const QString part = target + QStringLiteral(".restore");
    const QString previous = target + QStringLiteral(".previous");
    QFile::remove(part);
    try {
        // Copied as a database, not as bytes: rows still in a log file beside the backup
        // come along, and the copy is in the program's own journal mode, without side files.
        CopyDatabaseFile(NewDB, part);
    } catch (const TFileCopyError& e) {
        return fail(e.Text());
    }
    // The working file keeps the permissions the practice gave it.
    struct stat targetStat {};
    if (::stat(QFile::encodeName(target).constData(), &targetStat) == 0)
        ::chmod(QFile::encodeName(part).constData(), targetStat.st_mode & 07777);
    {
        TSqliteDb probe;
        if (!probe.Open(part, TSqliteDb::OpenMode::ReadWrite) ||
            !probe.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master;"))) {
            probe.Close();
            QFile::remove(part);
            return fail(Str(S::CouldNotOpenDatabase));
        }
    }
    Disconnect();
    QFile::remove(previous);
    const bool hadTarget = QFile::exists(target);
    auto putBack = [&] {
        if (hadTarget) {
            QFile::remove(target);
            QFile::rename(previous, target);
        }
        OpenFile(target, false);
        try {
            UpgradeSchema();
        } catch (const TDbError&) {
        }
    };
    if ((hadTarget && !QFile::rename(target, previous)) || !QFile::rename(part, target)) {
        QFile::remove(part);
        putBack();
        return fail(Str(S::CouldNotOpenDatabase));
    }
    bool opened = OpenFile(target, false);
    QString openError = Str(S::CouldNotOpenDatabase);
    if (opened) {
        try {
            UpgradeSchema();
        } catch (const TDbError& e) {
            openError = e.Text();
            FDb->Close();
            opened = false;
        }
    }
    if (!opened) {
        putBack();
        FBoxes.Error(Str(S::CouldNotOpenDatabase));
        return fail(openError);
    }
    QFile::remove(previous);
    return true;
}

namespace {

/// The backup's columns of `table` that the server's table has too, by the server's name.
QStringList SharedColumns(TSqliteDb& backup, TDbConnection& server, const char* table) {
    auto q = backup.Prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1);"));
    q.Bind(1, QString::fromLatin1(table));
    QStringList columns;
    while (q.Step())
        if (server.HasColumn(QString::fromLatin1(table), q.Text(0))) columns << q.Text(0);
    return columns;
}

}  // namespace

void TDBDataModule::RestoreIntoServer(const QString& file) {
    using namespace dbdef;
    RequireConnection();
    TSqliteDb backup;
    if (!backup.Open(file, TSqliteDb::OpenMode::ReadOnly))
        throw TDbError(Str(S::CouldNotOpenDatabase).toStdString());
    // The backup is read as one state, and the server's practice is replaced in one
    // transaction: a restore that fails on any row leaves the practice as it was, and other
    // workstations see either the old practice or the whole new one.
    backup.Exec(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master;"));
    TTransaction tx(*FDb);
    FDb->LockSchema();
    // Rows that refer to others go first, so that no reference is left dangling meanwhile.
    for (const char* table : {"TherapyDays", "Therapy", "Session", "Patient", "Device",
                              "HeadsetType", "PredefinedFilter"})
        FDb->Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    for (const char* table : {"Patient", "Device", "Therapy", "Session", "TherapyDays",
                              "HeadsetType", "PredefinedFilter"}) {
        const QString name = QString::fromLatin1(table);
        if (!backup.TryExec(QStringLiteral("SELECT 1 FROM %1 LIMIT 0;").arg(name))) continue;
        // Columns a backup of an earlier release lacks take the server's defaults.
        const QStringList columns = SharedColumns(backup, *FDb, table);
        if (columns.isEmpty()) continue;
        QStringList params;
        for (int i = 1; i <= columns.size(); ++i) params << QStringLiteral("?%1").arg(i);
        auto rows = backup.Prepare(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY ID;").arg(columns.join(u','), name));
        std::vector<bool> booleans, dates;
        {
            auto types = FDb->Prepare(QStringLiteral(
                "SELECT lower(column_name), data_type FROM information_schema.columns WHERE "
                "table_schema = current_schema() AND lower(table_name) = lower(?1)"));
            types.Bind(1, name);
            QHash<QString, QString> typeOf;
            while (types.Step()) typeOf.insert(types.Text(0), types.Text(1));
            for (const QString& c : columns) {
                const QString type = typeOf.value(c.toLower());
                booleans.push_back(type == u"boolean");
                dates.push_back(type.startsWith(u"timestamp"));
            }
        }
        auto insert = FDb->Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(name, columns.join(u','), params.join(u',')));
        while (rows.Step()) {
            for (int c = 0; c < columns.size(); ++c) {
                const auto i = static_cast<size_t>(c);
                if (rows.IsNull(c))
                    insert.BindNull(c + 1);
                else if (booleans[i])
                    // 0/1 as stored, and the 'Y'/'N' of earlier releases.
                    insert.Bind(c + 1, rows.Bool(c));
                else if (dates[i] && rows.DateTime(c).isValid())
                    insert.Bind(c + 1, rows.DateTime(c));
                else if (dates[i])
                    insert.BindNull(c + 1);
                else
                    insert.Bind(c + 1, rows.Value(c));
            }
            insert.Run();
            insert.Reset();
        }
    }
    // New rows of any workstation continue after the highest restored ID.
    for (const char* table : kTableNames)
        FDb->Exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), "
                                 "coalesce((SELECT max(ID) FROM %1), 0) + 1, false)")
                      .arg(QLatin1String(table)));
    // A backup of an earlier release lacks reference rows that the program needs.
    UpgradeSchema();
    tx.Commit();
    backup.TryExec(QStringLiteral("COMMIT;"));
}

void TDBDataModule::CreateSchema() {
    using namespace dbdef;
    TTransaction tx(*FDb);
    for (const char* sql : SchemaOf(FDb->Engine()).Create) FDb->Exec(QString::fromLatin1(sql));
    auto headset = FDb->Prepare(QStringLiteral("INSERT INTO HeadsetType (Name) VALUES (?1)"));
    for (const char* name : {"wired", "wireless"}) {
        headset.Bind(1, QString::fromLatin1(name)).Run();
        headset.Reset();
    }
    auto filter =
        FDb->Prepare(QStringLiteral("INSERT INTO PredefinedFilter (Nr,Name) VALUES (?1,?2)"));
    for (int nr = 0; nr < static_cast<int>(PredefFilterNames.size()); ++nr) {
        filter.Bind(1, nr).Bind(2, QString::fromLatin1(PredefFilterNames[nr])).Run();
        filter.Reset();
    }
    tx.Commit();
}

void TDBDataModule::UpgradeSchema() {
    using namespace dbdef;
    // A file of any earlier release is brought to the current schema: missing tables are
    // created, missing columns added, and the reference lists completed. The rebuilds of
    // PredefinedFilter with 9 or 5 rows that the 2.x releases ran are left out: they would
    // drop names that current sessions refer to.
    TTransaction tx(*FDb);
    const TSchemaTexts& schema = SchemaOf(FDb->Engine());
    for (const char* sql : schema.Upgrade) FDb->Exec(QString::fromLatin1(sql));
    for (const auto& step : schema.ColumnSteps)
        if (!FDb->HasColumn(QString::fromLatin1(step.Table), QString::fromLatin1(step.Column)))
            FDb->Exec(QString::fromLatin1(step.Add));
    for (const char* sql : schema.Indexes) FDb->Exec(QString::fromLatin1(sql));
    {
        auto have = FDb->Prepare(QStringLiteral("SELECT 1 FROM PredefinedFilter WHERE Nr = ?1"));
        auto add =
            FDb->Prepare(QStringLiteral("INSERT INTO PredefinedFilter (Nr,Name) VALUES (?1,?2)"));
        for (int nr = 0; nr < static_cast<int>(PredefFilterNames.size()); ++nr) {
            have.Bind(1, nr);
            const bool present = have.Step();
            have.Reset();
            if (!present) {
                add.Bind(1, nr).Bind(2, QString::fromLatin1(PredefFilterNames[nr])).Run();
                add.Reset();
            }
        }
    }
    {
        auto count = FDb->Prepare(QStringLiteral("SELECT count(*) FROM HeadsetType"));
        count.Step();
        if (count.Int(0) == 0)
            FDb->Exec(QStringLiteral(
                "INSERT INTO HeadsetType (Name) VALUES ('wired'); INSERT INTO HeadsetType (Name) "
                "VALUES ('wireless');"));
    }
    tx.Commit();
}

void TDBDataModule::RequireConnection() const {
    if (!FDb->IsOpen()) throw TDbError(Str(S::NoDatabase).toStdString());
}

std::vector<std::pair<QString, long long>> TDBDataModule::TableRowCounts() {
    RequireConnection();
    std::vector<std::pair<QString, long long>> out;
    for (const char* table : dbdef::kTableNames) {
        const QString name = QString::fromLatin1(table);
        if (!FDb->HasTable(name)) {
            out.emplace_back(name, -1);
            continue;
        }
        // Table names come from our own fixed list; they cannot be bound as parameters.
        auto q = FDb->Prepare(QStringLiteral("SELECT count(*) FROM ") + name);
        q.Step();
        out.emplace_back(name, q.Int(0));
    }
    return out;
}

// ================================================================ lists

std::vector<TTherapyRow> TDBDataModule::TherapyRows(const QString& sql, std::optional<int> clid) {
    RequireConnection();
    auto q = FDb->Prepare(sql);
    if (clid) q.Bind(":clid", *clid);
    std::vector<TTherapyRow> rows;
    while (q.Step()) rows.push_back(ReadTherapy(q));
    return rows;
}

std::vector<TTherapyRow> TDBDataModule::ProgramList() {
    return TherapyRows(QStringLiteral("select %1 from Therapy where ((Template='Y') or (Template = "
                                      "'1')) and ((Customized='N') or (Customized='0') or "
                                      "(Customized is null));")
                           .arg(kTherapyColumns));
}

std::vector<TTherapyRow> TDBDataModule::CustomProgramList() {
    return TherapyRows(QStringLiteral("select %1 from Therapy where ((Template='Y') or (Template = "
                                      "'1')) and ((Customized='Y') or (Customized='1')) and "
                                      "(CustomType=0);")
                           .arg(kTherapyColumns));
}

std::vector<TTherapyRow> TDBDataModule::CRProgramList() {
    return TherapyRows(QStringLiteral("select %1 from Therapy where ((Template='Y') or (Template = "
                                      "'1')) and ((Customized='Y') or (Customized='1')) and "
                                      "(CustomType=1);")
                           .arg(kTherapyColumns));
}

std::vector<TTherapyRow> TDBDataModule::ClientPrograms(int ClientID) {
    return TherapyRows(
        QStringLiteral("select %1 from Therapy where (Client_ID = :clid);").arg(kTherapyColumns),
        ClientID);
}

std::optional<TTherapyRow> TDBDataModule::GetTherapy(int TherapyID) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("SELECT %1 FROM Therapy WHERE (ID = ?1);").arg(kTherapyColumns));
    q.Bind(1, TherapyID);
    if (!q.Step()) return std::nullopt;
    return ReadTherapy(q);
}

std::vector<TClientNameRow> TDBDataModule::PatientNames() {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "select ID,Name, FirstName, (Name || ' ' || FirstName) as FullName, Device_ID from "
        "Patient order by FullName;"));
    std::vector<TClientNameRow> rows;
    while (q.Step()) {
        TClientNameRow r;
        r.ID = static_cast<int>(q.Int(0));
        r.Name = q.Text(1);
        r.FirstName = q.Text(2);
        // A client without first name still shows its name.
        r.FullName = q.IsNull(3) ? r.Name : q.Text(3);
        r.DeviceID = IntOr(q, 4, -1);
        rows.push_back(r);
    }
    return rows;
}

std::vector<TPatientRow> TDBDataModule::Patients() {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Patient ORDER BY Name ASC;"));
    std::vector<TPatientRow> rows;
    while (q.Step()) rows.push_back(ReadPatient(q));
    return rows;
}

std::optional<TPatientRow> TDBDataModule::GetPatient(int ClientID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Patient WHERE ID = ?1;"));
    q.Bind(1, ClientID);
    if (!q.Step()) return std::nullopt;
    return ReadPatient(q);
}

std::vector<TDeviceRow> TDBDataModule::Devices() {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Device ORDER BY ID;"));
    std::vector<TDeviceRow> rows;
    while (q.Step()) rows.push_back(ReadDevice(q));
    return rows;
}

std::optional<TDeviceRow> TDBDataModule::GetDevice(int DeviceID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT * FROM Device WHERE ID = ?1;"));
    q.Bind(1, DeviceID);
    if (!q.Step()) return std::nullopt;
    return ReadDevice(q);
}

std::vector<TSessionRow> TDBDataModule::SessionRows(const QString& sql, int TherapyID, int DayNr) {
    RequireConnection();
    auto q = FDb->Prepare(sql);
    q.Bind(1, TherapyID);
    if (DayNr >= 0) q.Bind(2, DayNr);
    std::vector<TSessionRow> rows;
    std::optional<SessionColumns> cols;
    while (q.Step()) {
        if (!cols) cols.emplace(q);
        rows.push_back(ReadSession(q, *cols));
    }
    return rows;
}

std::vector<TSessionRow> TDBDataModule::Sessions4Prog(int TherapyID, int DayNr) {
    return SessionRows(QStringLiteral("SELECT * FROM TherapyDays JOIN Session ON (Session_ID = "
                                      "Session.ID) WHERE ((Therapy_ID = ?1) AND (Day_Nr = ?2)) "
                                      "ORDER BY TherapyDays.Session_Nr;"),
                       TherapyID, DayNr);
}

std::vector<TSessionRow> TDBDataModule::ProgData4Download(int TherapyID, int DayNr) {
    return SessionRows(QStringLiteral("SELECT * FROM TherapyDays JOIN Session ON (Session_ID = "
                                      "Session.ID) WHERE ((Therapy_ID = ?1) AND (Day_Nr = ?2));"),
                       TherapyID, DayNr);
}

std::vector<TSessionRow> TDBDataModule::DayInfo(int TherapyID, int DayNr) {
    if (DayNr < 1 || DayNr > MAX_PROGRAM_DAYS) return {};
    return ProgData4Download(TherapyID, DayNr);
}

std::vector<TSessionRow> TDBDataModule::ProgramSessions(int TherapyID) {
    return SessionRows(QStringLiteral("SELECT * FROM TherapyDays JOIN Session ON (Session_ID = "
                                      "Session.ID) WHERE (Therapy_ID = ?1) ORDER BY "
                                      "TherapyDays.Day_Nr, TherapyDays.Session_Nr;"),
                       TherapyID, -1);
}

// ================================================================ programs

int TDBDataModule::CreateNewTherapy(const QString& Name, int DayCount, const QString& Comment,
                                    bool Template, int Status, const QString& Alias, int SourceID,
                                    bool AllowReplay, bool AutoPlay, const QDateTime& CreateDate,
                                    bool Customized, int CustomType) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "INSERT INTO Therapy (Name,DayCount,Comment,Template,Status,AliasTherapyName,Source_ID,"
        "AllowReplay,AutoPlay,CreateDate,Customized,CustomType) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,:CD,?11,?12);"));
    q.Bind(1, Name).Bind(2, DayCount).Bind(3, Comment).Bind(4, Template).Bind(5, Status);
    q.Bind(6, Alias).Bind(7, SourceID).Bind(8, AllowReplay).Bind(9, AutoPlay);
    q.Bind(":CD", CreateDate).Bind(11, Customized).Bind(12, CustomType);
    q.Run();
    return static_cast<int>(FDb->LastInsertRowId());
}

void TDBDataModule::UpdateTherapyDayCount(int TherapyID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Therapy SET DayCount = (SELECT count(*) FROM TherapyDays WHERE (Therapy_ID = ?1) "
        "and (Session_Nr = 1)) WHERE ID = ?1;"));
    q.Bind(1, TherapyID).Run();
}

void TDBDataModule::UpdateTherapyClientID(int TherapyID, int ClientID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("UPDATE Therapy SET Client_ID = ?1 WHERE ID = ?2;"));
    q.Bind(1, ClientID).Bind(2, TherapyID).Run();
}

void TDBDataModule::DeleteTherapy(int TherapyID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("DELETE FROM Therapy WHERE ID = ?1;"));
    q.Bind(1, TherapyID).Run();
}

void TDBDataModule::DeleteProgram(int ProgID, int ClientID) {
    RequireConnection();
    TTransaction tx(*FDb);
    if (ClientID >= 0) {
        // A program of another client is left whole: deleting its sessions alone would
        // leave that client a program without content.
        auto owner =
            FDb->Prepare(QStringLiteral("SELECT 1 FROM Therapy WHERE ID = ?1 AND Client_ID = ?2"));
        owner.Bind(1, ProgID).Bind(2, ClientID);
        if (!owner.Step()) return;
    }
    // The sessions go first; their slots follow by cascade.
    auto del = FDb->Prepare(QStringLiteral(
        "DELETE FROM Session WHERE ID IN (SELECT Session_ID FROM TherapyDays WHERE Therapy_ID = "
        "?1);"));
    del.Bind(1, ProgID).Run();
    if (ClientID < 0) {
        DeleteTherapy(ProgID);
    } else {
        auto q = FDb->Prepare(
            QStringLiteral("DELETE FROM Therapy WHERE (ID = ?1) and (Client_ID = ?2)"));
        q.Bind(1, ProgID).Bind(2, ClientID).Run();
    }
    tx.Commit();
}

void TDBDataModule::GetProgramName(int ProgID, QString& PName, QString& PAlias) {
    PAlias.clear();
    if (ProgID == -1) {
        PName = Str(S::ProgramEmpty);
        return;
    }
    const auto row = GetTherapy(ProgID);
    if (!row) {
        PName = Str(S::ProgramUnknown);
        return;
    }
    PName = row->Name;
    PAlias = row->AliasTherapyName;
}

void TDBDataModule::SetProgramName(int ProgID, const QString& Name, const QString& Alias) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("UPDATE Therapy SET Name = ?1, AliasTherapyName = ?2 WHERE ID = ?3;"));
    q.Bind(1, Name).Bind(2, Alias).Bind(3, ProgID).Run();
}

void TDBDataModule::SetProgramPlayOptions(int ProgID, bool AutoPlay, bool AllowReplay) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("UPDATE Therapy SET AutoPlay = ?1, AllowReplay = ?2 WHERE ID = ?3;"));
    q.Bind(1, AutoPlay).Bind(2, AllowReplay).Bind(3, ProgID).Run();
}

// ================================================================ days and slots

int TDBDataModule::InsertDefaultSession() {
    auto q = FDb->Prepare(QString::fromLatin1(kInsertDefaultSession));
    q.Bind(1, DEFAULT_START_VOLUME).Run();
    return static_cast<int>(FDb->LastInsertRowId());
}

void TDBDataModule::InsertSlot(int TherapyID, int DayNr, int SessionNr, int SessionID) {
    auto q = FDb->Prepare(QString::fromLatin1(kInsertSlot));
    q.Bind(1, TherapyID).Bind(2, DayNr).Bind(3, SessionNr).Bind(4, SessionID).Run();
}

void TDBDataModule::InsertTherapyDays(int TherapyID, int StartDay, int EndDay,
                                      bool CreateAllSessions) {
    RequireConnection();
    if (EndDay <= StartDay) return;
    TTransaction tx(*FDb);
    for (int d = StartDay + 1; d <= EndDay; ++d)
        for (int n = 1; n <= (CreateAllSessions ? MAX_DAY_SESSIONS : 1); ++n)
            InsertSlot(TherapyID, d, n, InsertDefaultSession());
    tx.Commit();
}

std::vector<int> TDBDataModule::DaySessionIDs(int TherapyID, int DayNr) {
    auto q = FDb->Prepare(QString::fromLatin1(kDayQuery));
    q.Bind(1, TherapyID).Bind(2, DayNr);
    std::vector<int> ids;
    const int col = q.ColumnIndex("Session_ID");
    while (q.Step())
        if (!q.IsNull(col)) ids.push_back(static_cast<int>(q.Int(col)));
    return ids;
}

void TDBDataModule::DeleteTherapyDays(int TherapyID, int StartDay, int EndDay) {
    RequireConnection();
    if (EndDay <= StartDay) return;
    TTransaction tx(*FDb);
    auto del = FDb->Prepare(QStringLiteral("DELETE FROM Session WHERE ID = ?1;"));
    for (int d = StartDay + 1; d <= EndDay; ++d)
        for (int id : DaySessionIDs(TherapyID, d)) {
            del.Bind(1, id).Run();
            del.Reset();
        }
    tx.Commit();
}

void TDBDataModule::IncTherapyDayNr(int Inkrement, int TherapyID, int FromDayNr, int ToDayNr) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE TherapyDays SET Day_Nr = (Day_Nr + ?1)WHERE (Therapy_ID = ?2) AND (Day_Nr >= ?3) "
        "and ((Day_Nr <= ?4) or (?4 = -1));"));
    q.Bind(1, Inkrement).Bind(2, TherapyID).Bind(3, FromDayNr).Bind(4, ToDayNr).Run();
}

void TDBDataModule::MoveTherapyDay(int TherapyID, int FromDayNr, int ToDayNr) {
    RequireConnection();
    if (FromDayNr == ToDayNr) return;
    TTransaction tx(*FDb);
    std::vector<int> slotIDs;
    {
        auto q = FDb->Prepare(QStringLiteral(
            "SELECT ID FROM TherapyDays WHERE (Therapy_ID = ?1) and (Day_Nr = ?2);"));
        q.Bind(1, TherapyID).Bind(2, FromDayNr);
        while (q.Step()) slotIDs.push_back(static_cast<int>(q.Int(0)));
    }
    if (ToDayNr < FromDayNr)
        IncTherapyDayNr(+1, TherapyID, ToDayNr, FromDayNr - 1);
    else
        IncTherapyDayNr(-1, TherapyID, FromDayNr + 1, ToDayNr);
    auto upd = FDb->Prepare(QStringLiteral("UPDATE TherapyDays SET Day_Nr = ?1 WHERE (ID = ?2);"));
    for (int id : slotIDs) {
        upd.Bind(1, ToDayNr).Bind(2, id).Run();
        upd.Reset();
    }
    tx.Commit();
}

void TDBDataModule::ReorderTherapyDays(int TherapyID) {
    RequireConnection();
    TTransaction tx(*FDb);
    struct Slot {
        int Day, SessionID;
    };
    std::vector<Slot> daySlots;
    {
        auto q = FDb->Prepare(QString::fromLatin1(kProgramQuery));
        q.Bind(1, TherapyID);
        const int dayCol = q.ColumnIndex("Day_Nr"), sessCol = q.ColumnIndex("Session_ID");
        while (q.Step())
            daySlots.push_back({static_cast<int>(q.Int(dayCol)), static_cast<int>(q.Int(sessCol))});
    }
    auto upd = FDb->Prepare(QStringLiteral(
        "UPDATE TherapyDays SET Day_Nr = ?1 WHERE (Therapy_ID = ?2) AND (Session_ID = ?3);"));
    int running = 1;
    int previous = daySlots.empty() ? 0 : daySlots.front().Day;
    for (const Slot& s : daySlots) {
        if (s.Day != previous) ++running;
        previous = s.Day;
        if (s.Day != running) {
            upd.Bind(1, running).Bind(2, TherapyID).Bind(3, s.SessionID).Run();
            upd.Reset();
        }
    }
    tx.Commit();
}

void TDBDataModule::CopyTherapyDaySessions(int FromTherapyID, int FromDayNr, int ToTherapyID,
                                           int ToDayNr, const TSessionFlags& SessFlags) {
    RequireConnection();
    TTransaction tx(*FDb);
    struct Slot {
        int SessionNr, SessionID;
    };
    std::vector<Slot> daySlots;
    {
        auto q = FDb->Prepare(QString::fromLatin1(kDayQuery));
        q.Bind(1, FromTherapyID).Bind(2, FromDayNr);
        const int nrCol = q.ColumnIndex("Session_Nr"), sessCol = q.ColumnIndex("Session_ID");
        while (q.Step())
            daySlots.push_back({static_cast<int>(q.Int(nrCol)), static_cast<int>(q.Int(sessCol))});
    }
    auto copy = FDb->Prepare(QString::fromLatin1(kCopySession));
    auto slot = FDb->Prepare(QString::fromLatin1(kInsertSlot));
    for (const Slot& s : daySlots) {
        if (s.SessionNr < 1 || s.SessionNr > MAX_DAY_SESSIONS || !SessFlags[s.SessionNr - 1])
            continue;
        copy.Bind(1, s.SessionID).Run();
        copy.Reset();
        // A session gone since the slots were read (another workstation's deletion, or an
        // older file's lost row) copies nothing: the slot gets a new session of its own, never
        // the one the last copy made.
        const long long newID =
            FDb->Changes() > 0 ? FDb->LastInsertRowId() : InsertDefaultSession();
        slot.Bind(1, ToTherapyID).Bind(2, ToDayNr).Bind(3, s.SessionNr).Bind(4, newID).Run();
        slot.Reset();
    }
    tx.Commit();
}

void TDBDataModule::CopyTherapyDays(int FromTherapyID, int ToTherapyID, int DayCount) {
    RequireConnection();
    TTransaction tx(*FDb);
    for (int d = 1; d <= DayCount; ++d)
        CopyTherapyDaySessions(FromTherapyID, d, ToTherapyID, d, kAllSessions);
    tx.Commit();
}

int TDBDataModule::CopyProgramToCustom(int SourceID, const QString& Name, int DayCount) {
    RequireConnection();
    const int days = std::clamp(DayCount, 1, MAX_PROGRAM_DAYS);
    TTransaction tx(*FDb);
    int sourceDays = 0;
    {
        auto q = FDb->Prepare(QStringLiteral("SELECT DayCount FROM Therapy WHERE ID = ?1;"));
        q.Bind(1, SourceID);
        if (q.Step()) sourceDays = static_cast<int>(q.Int(0));
    }
    const int id = CreateNewTherapy(Name, days, QString(), true, 0, QString(), SourceID, false,
                                    false, QDateTime::currentDateTime(), true, 0);
    const int copied = std::min(days, sourceDays);
    for (int d = 1; d <= copied; ++d) CopyTherapyDaySessions(SourceID, d, id, d, kAllSessions);
    if (days > copied) InsertTherapyDays(id, copied, days, true);
    tx.Commit();
    return id;
}

int TDBDataModule::GetSessionID(int TherapyID, int DayNr, int SessionNr) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "SELECT Session.ID FROM TherapyDays JOIN Session ON (Session.ID = Session_ID) WHERE "
        "(Therapy_ID = ?1) AND (Day_Nr = ?2) AND (Session_Nr = ?3);"));
    q.Bind(1, TherapyID).Bind(2, DayNr).Bind(3, SessionNr);
    return q.Step() ? static_cast<int>(q.Int(0)) : -1;
}

// ================================================================ session values

int TDBDataModule::UpdateSessionColumn(const char* sql, int SessionID, int value) {
    RequireConnection();
    auto q = FDb->Prepare(QString::fromLatin1(sql));
    q.Bind(1, value).Bind(2, SessionID).Run();
    return 1;
}

int TDBDataModule::SetSessionDelay(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET Delay=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionTrackDur(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET TrackDur=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionBoneAir(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET BoneAir=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionPresession(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET Presession=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionBoneBoost(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET BoneBoost=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC11(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C1_1=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC12(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C1_2=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC21(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C2_1=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC22(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C2_2=?1 WHERE (ID = ?2);", id, v);
}

int TDBDataModule::SetSessionSource(int SessionID, const QString& Source) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("UPDATE Session SET Sourcepath=?1 WHERE (ID = ?2);"));
    q.Bind(1, Source).Bind(2, SessionID).Run();
    return 1;
}

int TDBDataModule::SetNewBalForSession(int SessionID, int NewBal) {
    try {
        return UpdateSessionColumn("UPDATE Session SET Balance = ?1 WHERE (ID = ?2);", SessionID,
                                   NewBal);
    } catch (const TDbError&) {
        return -1;
    }
}

int TDBDataModule::UpdateDayColumn(const char* sql, int TherapyID, int Day, int value) {
    RequireConnection();
    TTransaction tx(*FDb);
    auto q = FDb->Prepare(QString::fromLatin1(sql));
    for (int id : DaySessionIDs(TherapyID, Day)) {
        q.Bind(1, value).Bind(2, id).Run();
        q.Reset();
    }
    tx.Commit();
    return 1;
}

int TDBDataModule::SetNewBalValueForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET Balance = ?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetDelayForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET Delay=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionTrackDurValueForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET TrackDur=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetPresessionForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET Presession=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionBoneAirValueForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET BoneAir=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionBoneBoostForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET BoneBoost=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC11ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C1_1=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC12ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C1_2=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC21ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C2_1=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC22ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C2_2=?1 WHERE (ID = ?2);", t, d, v);
}

int TDBDataModule::SetMicParamsForSession(int TherapyID, int Day, int SessionNr, int MicTime_ID,
                                          bool MicFlag, bool RepeatFlag) {
    const int id = GetSessionID(TherapyID, Day, SessionNr);
    auto q = FDb->Prepare(QString::fromLatin1(kMicStatement));
    q.Bind(1, MicTime_ID).Bind(2, MicFlag ? 2 : 0).Bind(3, 1).Bind(4, MicFlag);
    q.Bind(5, RepeatFlag).Bind(6, id).Run();
    return 1;
}

int TDBDataModule::SetFilterParamsForSession(int TherapyID, int Day, int SessionNr,
                                             const TFilterValueInfo& Info) {
    const int id = GetSessionID(TherapyID, Day, SessionNr);
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET Filtering=?1,HPSlope=?2,HPFilter=?3,Start_f=?4,Stop_f=?5,"
        "ReverseSweep=?6,Predef_Filter=?7, FilterMode=?8,Peak=?9 WHERE (ID = ?10);"));
    q.Bind(1, Info.FiltMode != 0).Bind(2, Info.HPSlope).Bind(3, Info.HPFilter);
    q.Bind(4, Info.HPFilter).Bind(5, Info.Stop_f).Bind(6, Info.Reverse).Bind(7, Info.Predef);
    q.Bind(8, Info.FiltMode).Bind(9, Info.Peak).Bind(10, id).Run();
    return 1;
}

int TDBDataModule::SetVolumeForSession(int TherapyID, int Day, int SessionNr, int Vol) {
    const int id = GetSessionID(TherapyID, Day, SessionNr);
    return UpdateSessionColumn("UPDATE Session SET StartVol=?1 WHERE (ID = ?2);", id, Vol);
}

void TDBDataModule::SetVolumeForAll(int TherapyID, int Vol) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET StartVol=?1 WHERE ID IN (SELECT Session_ID FROM TherapyDays WHERE "
        "Therapy_ID = ?2);"));
    q.Bind(1, Vol).Bind(2, TherapyID).Run();
}

int TDBDataModule::SetAllValues4TherapyDaySession(int SessionID, const QString& SourcePath,
                                                  const QString& LangName, int C11, int C12,
                                                  int C21, int C22, int Delay, int Prec, int Dur,
                                                  int BoneAir, int Bone, int Balance, int Mic,
                                                  int Filter) {
    RequireConnection();
    if (Filter < 0 || Filter >= static_cast<int>(FDataDef.FilterList.size())) return -1;
    if (Mic < 0 || Mic >= static_cast<int>(MicValueTable.size())) return -1;
    const TFilterValueInfo& f = FDataDef.FilterList[static_cast<size_t>(Filter)];
    const TMicValueInfo& m = MicValueTable[static_cast<size_t>(Mic)];
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET Language=?1,Sourcepath=?2,C1_1=?3,C1_2=?4,C2_1=?5,C2_2=?6,Delay=?7,"
        "Presession=?8,Filtering=?9,HPSlope=?10,HPFilter=?11,Start_f=?12,Stop_f=?13,"
        "ReverseSweep=?14,MicOpen_ID=?15,MicTrigger_ID=?16,Predef_Filter=?17,FilterMode=?18,"
        "MicFlag=?19,Peak=?20,RepeatFlag=?21,MicTime_ID=?22,Gating=?23,TrackDur=?24,BoneAir=?25,"
        "BoneBoost=?26,Balance=?27 WHERE (ID = ?28);"));
    q.Bind(1, LangName).Bind(2, SourcePath).Bind(3, C11).Bind(4, C12).Bind(5, C21).Bind(6, C22);
    q.Bind(7, Delay).Bind(8, Prec).Bind(9, f.FiltMode > 0).Bind(10, f.HPSlope);
    q.Bind(11, f.HPFilter).Bind(12, f.HPFilter).Bind(13, f.Stop_f).Bind(14, f.Reverse);
    q.Bind(15, 1).Bind(16, 2).Bind(17, f.Predef).Bind(18, f.FiltMode).Bind(19, m.MicFlag);
    q.Bind(20, f.Peak).Bind(21, m.RepeatFlag).Bind(22, m.MicTime_ID).Bind(23, 0).Bind(24, Dur);
    q.Bind(25, BoneAir).Bind(26, Bone).Bind(27, Balance).Bind(28, SessionID).Run();
    return 1;
}

int TDBDataModule::SetLanguageDefaults(int SessionID, const QString& Lang, TAccessLevel level) {
    RequireConnection();
    const int i = LanguageIndex(Lang);
    if (i < 0) return -1;
    const TLanguageDefault& d = LanguageDefaults[static_cast<size_t>(i)];
    const bool mic = i >= 3 && i <= 9;
    TTransaction tx(*FDb);
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET Language=?1,C1_1=?2,C1_2=?3,C2_1=?4,C2_2=?5,Delay=?6,Presession=?7,"
        "MicFlag=?8 WHERE (ID = ?9);"));
    q.Bind(1, Lang).Bind(2, d.C1_1).Bind(3, d.C1_2).Bind(4, d.C2_1).Bind(5, d.C2_2);
    q.Bind(6, d.Delay).Bind(7, d.Presession).Bind(8, mic).Bind(9, SessionID).Run();
    auto micParams = [&](int micTime, bool repeat) {
        auto m = FDb->Prepare(QString::fromLatin1(kMicStatement));
        m.Bind(1, micTime).Bind(2, 2).Bind(3, 1).Bind(4, true).Bind(5, repeat).Bind(6, SessionID);
        m.Run();
    };
    if (i == 3 || i == 4)
        micParams(level > LEVEL_2 ? 2 : 1, true);  // "30R", or "20R" up to Level 2
    else if (i >= 5 && i <= 9)
        micParams(0, false);  // "10"
    tx.Commit();
    return 1;
}

// ================================================================ clients

int TDBDataModule::InsertClient(const QString& Name, const QString& FirstName,
                                const QString& ShortName) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("INSERT INTO Patient (Name,FirstName,ShortName) VALUES(?1,?2,?3);"));
    q.Bind(1, Name).Bind(2, FirstName).Bind(3, ShortName).Run();
    return static_cast<int>(FDb->LastInsertRowId());
}

void TDBDataModule::UpdateClient(const TPatientRow& r) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Patient SET Name=?1,FirstName=?2,Device_ID=?3,Pwd=?4,Street=?5,ZipCode=?6,"
        "City=?7,State=?8,Country=?9,TelNr=?10,Birthdate=?11,Gender=?12,Def_Balance=?13,"
        "Def_HeadsetType=?14,Def_MicTrigger=?15,ShortName=?16,Comment=?17 WHERE ID=?18;"));
    auto optional = [&](int index, const std::optional<int>& v) {
        if (v)
            q.Bind(index, *v);
        else
            q.BindNull(index);
    };
    q.Bind(1, r.Name).Bind(2, r.FirstName);
    optional(3, r.DeviceID < 0 ? std::nullopt : std::optional<int>(r.DeviceID));
    q.Bind(4, r.Pwd).Bind(5, r.Street).Bind(6, r.ZipCode).Bind(7, r.City).Bind(8, r.State);
    q.Bind(9, r.Country).Bind(10, r.TelNr).Bind(11, r.Birthdate).Bind(12, r.Gender);
    optional(13, r.Def_Balance);
    optional(14, r.Def_HeadsetType);
    optional(15, r.Def_MicTrigger);
    q.Bind(16, r.ShortName).Bind(17, r.Comment).Bind(18, r.ID).Run();
}

void TDBDataModule::SetClientDevice(int ClientID, int DeviceID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("UPDATE Patient SET Device_ID=?1 WHERE ID=?2;"));
    if (DeviceID < 0)
        q.BindNull(1);
    else
        q.Bind(1, DeviceID);
    q.Bind(2, ClientID).Run();
}

void TDBDataModule::DeleteClient(int ClientID) {
    RequireConnection();
    TTransaction tx(*FDb);
    std::vector<int> programs;
    {
        auto q = FDb->Prepare(QStringLiteral("SELECT ID FROM Therapy WHERE (Client_ID = ?1);"));
        q.Bind(1, ClientID);
        while (q.Step()) programs.push_back(static_cast<int>(q.Int(0)));
    }
    for (int id : programs) DeleteProgram(id, ClientID);
    auto del = FDb->Prepare(QStringLiteral("DELETE FROM Patient WHERE ID=?1"));
    del.Bind(1, ClientID).Run();
    tx.Commit();
}

int TDBDataModule::InsertClientProgram(int ProgID, int ClientID, const QString& Name,
                                       const QString& AliasName, const QDateTime& CreateDate) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "INSERT INTO Therapy (Client_ID,Source_ID,Name,Template,DayCount,Comment,Status,"
        "AliasTherapyName,AllowReplay,AutoPlay,CreateDate) SELECT "
        "?1,?2,?3,'0',DayCount,Comment,?4,?5,AllowReplay,AutoPlay,:CD FROM Therapy WHERE ID = ?7"));
    q.Bind(1, ClientID).Bind(2, ProgID).Bind(3, Name).Bind(4, 0).Bind(5, AliasName);
    q.Bind(":CD", CreateDate).Bind(7, ProgID).Run();
    if (FDb->Changes() == 0) return -1;  // no such template
    return static_cast<int>(FDb->LastInsertRowId());
}

// ================================================================ devices

int TDBDataModule::GetDeviceIDBySerial(const QString& Serial) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("SELECT ID FROM Device WHERE Serial = ?1;"));
    q.Bind(1, Serial);
    return q.Step() ? static_cast<int>(q.Int(0)) : -1;
}

int TDBDataModule::GetDeviceOwnerCount() {
    RequireConnection();
    // A device registered on connection gets an empty owner text: that is no owner, just
    // as a missing one, or two such devices would let the maker's last devices go.
    auto q = FDb->Prepare(QStringLiteral(
        "SELECT count(*) FROM Device WHERE (OwnerInfo1 <> ?1) AND (trim(OwnerInfo1) <> '');"));
    q.Bind(1, QString::fromLatin1(kMakerOwner));
    return q.Step() ? static_cast<int>(q.Int(0)) : 0;
}

int TDBDataModule::InsertDevice(const QString& Serial, const QString& Firmware,
                                const QString& Owner, const QString& Owner3) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "INSERT INTO Device (Serial,Firmware,OwnerInfo1,OwnerInfo3) VALUES (?1,?2,?3,?4);"));
    q.Bind(1, Serial).Bind(2, Firmware).Bind(3, Owner).Bind(4, Owner3).Run();
    return static_cast<int>(FDb->LastInsertRowId());
}

void TDBDataModule::UpdateDevice(int ID, const QString& Serial, const QString& Firmware,
                                 const QString& Owner, const QString& Owner3) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Device SET Serial=?1,Firmware=?2,OwnerInfo1=?3,OwnerInfo3=?4 WHERE ID=?5;"));
    q.Bind(1, Serial).Bind(2, Firmware).Bind(3, Owner).Bind(4, Owner3).Bind(5, ID).Run();
}

void TDBDataModule::DeleteDevice(int ID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("DELETE FROM Device WHERE ID=?1;"));
    q.Bind(1, ID).Run();
}

}  // namespace velquin
