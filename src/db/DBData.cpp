// The module's connection: finding, checking and opening the working database, the schema
// it gets or is brought up to, and reopening it when another file stands under its name.

#include "DBData.h"

#include <sqlite3.h>
#include <sys/vfs.h>

#include <QFile>
#include <QFileInfo>

#include "DB_Def.h"
#include "Data_def.h"
#include "MessageBox.h"
#include "Settings.h"
#include "Strings.h"

namespace velquin {

// ================================================================ connection

TDBDataModule::TDBDataModule(const TFolders& folders, TMessageBoxes& boxes, const TDataDef& dataDef)
    : FFolders(folders), FBoxes(boxes), FDataDef(dataDef), FDb(MakeDbConnection(FPath)) {}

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

// A network name is reached as a double-slash path here.
QString TDBDataModule::OpenPathOf(const QString& path) {
    return IsNetworkPath(path) ? QString(path).replace(u'\\', u'/') : path;
}

namespace {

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
    if (!FDb->OpenAt(path, mayCreate ? TDbAccess::Create : TDbAccess::Write)) {
        FOpenBusy = FDb->LastErrorBusy();
        return false;
    }
    FOpenBusy = false;
    RememberOpenFile(path);
    return true;
}

QString TDBDataModule::ConnectServer(bool readOnly) {
    TDbConnection& db = *FDb;
    if (!db.OpenAt(FPath, readOnly ? TDbAccess::Read : TDbAccess::Write)) return db.LastError();
    try {
        if (readOnly) {
            switch (KindOfOpenDatabase(db)) {
                case TDbFileKind::Program:
                    return {};
                // Reading never makes the schema: an empty database is said to be one.
                case TDbFileKind::Empty:
                    return Str(S::ServerHoldsNoPractice);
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
    FPath = ResolveDatabasePath(FFolders);
    Disconnect();
    if (!FDb->IsOneFile()) {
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
    FPath = ResolveDatabasePath(FFolders);
    Disconnect();
    const QString openPath = OpenPathOf(FPath);
    auto fail = [&](const QString& text) {
        Disconnect();
        if (error) *error = text;
        return false;
    };
    if (!FDb->IsOneFile()) {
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
    if (!FDb->OpenAt(openPath, TDbAccess::Read))
        return fail(Str(S::CouldNotOpenDatabase) + QStringLiteral(" (") + FPath + u')');
    RememberOpenFile(openPath);
    return true;
}

void TDBDataModule::Disconnect() {
    FDb = MakeDbConnection(FPath);
    FOpenedPath.clear();
}

void TDBDataModule::RememberOpenFile(const QString& path) {
    FOpenedPath = path;
    FDb->WatchForOtherWriters(path);
}

TDBDataModule::TExternalChange TDBDataModule::PollExternalChange() {
    if (!FDb->IsOpen()) return TExternalChange::None;
    return FDb->PollExternalChange();
}

bool TDBDataModule::ReopenDatabase(QString* error) {
    if (!FDb->IsOneFile()) {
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
        // Which of the filters are there, asked once: on a server each question is a round
        // trip.
        const int filters = static_cast<int>(PredefFilterNames.size());
        QStringList params;
        for (int nr = 1; nr <= filters; ++nr) params << QStringLiteral("?%1").arg(nr);
        auto have = FDb->Prepare(QStringLiteral("SELECT DISTINCT Nr FROM PredefinedFilter WHERE "
                                                "Nr IN (%1)")
                                     .arg(params.join(u',')));
        for (int nr = 0; nr < filters; ++nr) have.Bind(nr + 1, nr);
        std::vector<bool> present(static_cast<size_t>(filters), false);
        while (have.Step())
            if (const long long nr = have.Int(0); nr >= 0 && nr < filters)
                present[static_cast<size_t>(nr)] = true;
        auto add =
            FDb->Prepare(QStringLiteral("INSERT INTO PredefinedFilter (Nr,Name) VALUES (?1,?2)"));
        for (int nr = 0; nr < filters; ++nr) {
            if (!present[static_cast<size_t>(nr)]) {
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

}  // namespace velquin
