#include "Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <chrono>

#include "Strings.h"

namespace velquin {

namespace {
bool IsBusyCode(int rc) {
    return (rc & 0xff) == SQLITE_BUSY;
}

[[noreturn]] void Throw(sqlite3* db, const QString& context) {
    QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database");
    if (!context.isEmpty()) text += QStringLiteral(" (") + context + u')';
    throw TDbError(text.toStdString(), db ? sqlite3_extended_errcode(db) : 0);
}

/// Creates a missing database file empty and private before SQLite opens it: SQLite would
/// make it readable by everyone the umask allows, and its journal files take the mode of the
/// database file. An existing file keeps its mode.
void CreatePrivateFile(const QByteArray& name) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;  // there already, or SQLite reports why it cannot be made
    ::fchmod(fd, 0600);  // a umask that takes the owner's bits does not make it unusable
    ::close(fd);
}
}  // namespace

bool TDbError::Busy() const {
    return IsBusyCode(FCode);
}

QString TDbError::Text() const {
    switch (FCode & 0xff) {
        case SQLITE_BUSY:
            return StrF(S::DatabaseBusyNow, {static_cast<long long>(BusyTimeoutSeconds())});
        case SQLITE_READONLY:
            return Str(S::DatabaseNotWritable);
        case SQLITE_FULL:
            return Str(S::DatabaseDiskFull);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return Str(S::DatabaseDamaged);
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
            return Str(S::DatabaseNotAccessible);
        default:
            return Detail();
    }
}

// ---------------------------------------------------------------- TSqliteStatement

namespace {

class TSqliteStatement final : public TStatementImpl {
public:
    TSqliteStatement(TSqliteDb& db, sqlite3_stmt* stmt) : FDb(db), FStmt(stmt) {}
    ~TSqliteStatement() override { sqlite3_finalize(FStmt); }
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    void BindInt(int index, long long value) override {
        Check(sqlite3_bind_int64(FStmt, index, value));
    }
    void BindDouble(int index, double value) override {
        Check(sqlite3_bind_double(FStmt, index, value));
    }
    void BindText(int index, const QString& value) override {
        const QByteArray utf8 = value.toUtf8();
        Check(sqlite3_bind_text(FStmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                                SQLITE_TRANSIENT));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(FStmt, index)); }
    void BindColumn(int index, const TStatementImpl& from, int column) override {
        // Between two SQLite statements the value goes over as stored, type and all.
        if (const auto* other = dynamic_cast<const TSqliteStatement*>(&from))
            Check(sqlite3_bind_value(FStmt, index, sqlite3_column_value(other->FStmt, column)));
        else
            TStatementImpl::BindColumn(index, from, column);
    }
    int ParameterIndex(const char* name) const override {
        return sqlite3_bind_parameter_index(FStmt, name);
    }
    bool Step() override {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Throw(FDb.Handle(), {});
    }
    void Reset() override {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    int ColumnCount() const override { return sqlite3_column_count(FStmt); }
    QString ColumnName(int column) const override {
        return QString::fromUtf8(sqlite3_column_name(FStmt, column));
    }
    bool IsNull(int column) const override {
        return sqlite3_column_type(FStmt, column) == SQLITE_NULL;
    }
    long long Int(int column) const override { return sqlite3_column_int64(FStmt, column); }
    QString Text(int column) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
        if (!text) return {};
        return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, column));
    }
    QVariant Value(int column) const override {
        switch (sqlite3_column_type(FStmt, column)) {
            case SQLITE_INTEGER:
                return QVariant(static_cast<qlonglong>(Int(column)));
            case SQLITE_FLOAT:
                return QVariant(sqlite3_column_double(FStmt, column));
            case SQLITE_NULL:
                return QVariant();
            default:
                return QVariant(Text(column));
        }
    }
    bool Bool(int column) const override {
        switch (sqlite3_column_type(FStmt, column)) {
            case SQLITE_INTEGER:
                return Int(column) != 0;
            case SQLITE_FLOAT:
                return sqlite3_column_double(FStmt, column) != 0.0;
            case SQLITE_NULL:
                return false;
            default: {
                const QString t = Text(column).trimmed();
                return t.compare(u"Y", Qt::CaseInsensitive) == 0 ||
                       t.compare(u"true", Qt::CaseInsensitive) == 0 || (t.toInt() != 0);
            }
        }
    }

private:
    void Check(int rc) const {
        if (rc != SQLITE_OK) Throw(FDb.Handle(), QStringLiteral("bind"));
    }
    TSqliteDb& FDb;
    sqlite3_stmt* FStmt;
};

}  // namespace

// ---------------------------------------------------------------- TSqliteDb

TSqliteDb::~TSqliteDb() {
    Close();
}

bool TSqliteDb::Open(const QString& path, OpenMode mode) {
    Close();
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
        case OpenMode::ReadWriteCreate:
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
            break;
        case OpenMode::ReadWrite:
            flags |= SQLITE_OPEN_READWRITE;
            break;
        case OpenMode::ReadOnly:
        case OpenMode::Immutable:
            flags |= SQLITE_OPEN_READONLY;
            break;
    }
    // A name is a plain file name, never anything SQLite would read as more: a NUL byte
    // would cut it short, and the library's URI names ("file:...") would open another file
    // than the one the caller looked at.
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        FLastError = QStringLiteral("invalid file name");
        FLastBusy = false;
        return false;
    }
    QByteArray name = path.toUtf8();
    if (!name.startsWith('/')) name.prepend("./");
    if (mode == OpenMode::Immutable) {
        flags |= SQLITE_OPEN_URI;
        name = QByteArrayLiteral("file:") + name.toPercentEncoding("/") +
               QByteArrayLiteral("?immutable=1");
    }
    if (mode == OpenMode::ReadWriteCreate) CreatePrivateFile(name);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        FLastError =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        FLastBusy = IsBusyCode(rc);
        sqlite3_close(db);
        return false;
    }
    FDb = db;
    sqlite3_extended_result_codes(FDb, 1);
    SetBusyTimeout(BusyTimeoutMs());
    FLastError.clear();
    FLastBusy = false;
    return true;
}

bool TSqliteDb::OpenAt(const QString& place, TDbAccess access) {
    if (access == TDbAccess::Read) return Open(place, OpenMode::ReadOnly);
    if (!Open(place, access == TDbAccess::Create ? OpenMode::ReadWriteCreate : OpenMode::ReadWrite))
        return false;
    try {
        // SQLite opens lazily: read the schema and take the write lock once, so a file
        // that is no database, is read-only or is locked by another process is refused
        // here instead of failing on the first edit.
        if (IsReadOnly()) throw TDbError("read-only");
        Exec(QStringLiteral("SELECT count(*) FROM sqlite_master;"));
        Exec(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;"));
        Exec(QStringLiteral("PRAGMA foreign_keys=ON;"));
    } catch (const TDbError& e) {
        Close();
        FLastError = e.Detail();
        FLastBusy = e.Busy();
        return false;
    }
    return true;
}

void TSqliteDb::AttachFile(const QString& file, const QString& schema) {
    const QByteArray uri = QByteArrayLiteral("file:") + file.toUtf8().toPercentEncoding("/") +
                           QByteArrayLiteral("?mode=ro");
    // A schema name cannot be bound: it is one word of the caller's own, never more.
    if (schema.isEmpty() || !std::all_of(schema.begin(), schema.end(),
                                         [](QChar c) { return c.isLetterOrNumber() || c == u'_'; }))
        throw TDbError("not a schema name");
    auto attach = Prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1;").arg(schema));
    attach.Bind(1, QString::fromUtf8(uri)).Run();
}

void TSqliteDb::DetachFile(const QString& schema) {
    TryExec(QStringLiteral("DETACH DATABASE %1;").arg(schema));
}

void TSqliteDb::SetBusyTimeout(int ms) {
    FBusyTimeoutMs = ms;
    if (FDb) sqlite3_busy_handler(FDb, ms > 0 ? &TSqliteDb::BusyWait : nullptr, this);
}

int TSqliteDb::BusyWait(void* self, int count) {
    // Asked again every 2 ms: a writer that commits in a loop lets go of its lock only for
    // moments, which SQLite's own waits (growing to 100 ms) keep missing.
    auto* db = static_cast<TSqliteDb*>(self);
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    if (count == 0) db->FBusySinceMs = now;
    if (now - db->FBusySinceMs >= db->FBusyTimeoutMs) return 0;
    ::usleep(2000);
    return 1;
}

void TSqliteDb::WatchFile(const QString& path) {
    struct stat st {};
    FWatchedPath = path;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        FWatchedDevice = st.st_dev;
        FWatchedInode = st.st_ino;
    } else {
        FWatchedDevice = FWatchedInode = 0;
    }
    FDataVersion = DataVersion().value_or(0);
}

std::optional<long long> TSqliteDb::DataVersion() {
    if (!FDb) return std::nullopt;
    // Asked from the window's timer: a writer's lock is not waited for, the next look sees it.
    const int timeout = FBusyTimeoutMs;
    SetBusyTimeout(0);
    std::optional<long long> version;
    try {
        auto q = Prepare(QStringLiteral("PRAGMA data_version;"));
        if (q.Step()) version = q.Int(0);
    } catch (const TDbError&) {
    }
    SetBusyTimeout(timeout);
    return version;
}

TExternalChange TSqliteDb::PollExternalChange() {
    if (!FDb || FWatchedPath.isEmpty()) return TExternalChange::None;
    struct stat st {};
    // No file under the name: a replacement is half way (renamed aside, not yet back).
    if (::stat(QFile::encodeName(FWatchedPath).constData(), &st) != 0) return TExternalChange::None;
    if (st.st_dev != FWatchedDevice || st.st_ino != FWatchedInode) return TExternalChange::Replaced;
    // Inside an own transaction the data version is this connection's own business.
    if (InTransaction()) return TExternalChange::None;
    const std::optional<long long> version = DataVersion();
    if (!version || *version == FDataVersion) return TExternalChange::None;
    FDataVersion = *version;
    return TExternalChange::Committed;
}

void TSqliteDb::Close() {
    FWatchedPath.clear();
    if (FDb) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
}

void TSqliteDb::Exec(const QString& sql) {
    if (!FDb) throw TDbError("no database");
    char* err = nullptr;
    const int rc = sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString text = err ? QString::fromUtf8(err) : QStringLiteral("error");
        sqlite3_free(err);
        FLastError = text;
        FLastBusy = IsBusyCode(rc);
        throw TDbError(text.toStdString(), rc);
    }
}

TStatement TSqliteDb::Prepare(const QString& sql) {
    if (!FDb) throw TDbError("no database");
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(FDb, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK)
        Throw(FDb, {});
    return TStatement(std::make_unique<TSqliteStatement>(*this, stmt));
}

void TSqliteDb::BeginWrite() {
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool TSqliteDb::HasAnyTable() {
    auto any = Prepare(QStringLiteral(
        "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\';"));
    any.Step();
    return any.Int(0) != 0;
}

bool TSqliteDb::HasTable(const QString& table) {
    auto q = Prepare(QStringLiteral(
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE;"));
    q.Bind(1, table);
    return q.Step();
}

bool TSqliteDb::HasColumn(const QString& table, const QString& column) {
    auto q = Prepare(
        QStringLiteral("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE;"));
    q.Bind(1, table).Bind(2, column);
    return q.Step();
}

std::vector<TDbColumn> TSqliteDb::Columns(const QString& table) {
    auto q = Prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1) ORDER BY cid;"));
    q.Bind(1, table);
    std::vector<TDbColumn> columns;
    while (q.Step()) columns.push_back({q.Text(0), TColumnKind::Any});
    return columns;
}

void TSqliteDb::BeginSnapshot() {
    // A deferred transaction keeps the state of its first read: SQLite's shared lock holds
    // writers off, or the log keeps that state for it.
    Exec(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master;"));
}

long long TSqliteDb::LastInsertRowId() const {
    return FDb ? sqlite3_last_insert_rowid(FDb) : 0;
}
int TSqliteDb::Changes() const {
    return FDb ? sqlite3_changes(FDb) : 0;
}
bool TSqliteDb::InTransaction() const {
    return FDb && !sqlite3_get_autocommit(FDb);
}
bool TSqliteDb::IsReadOnly() const {
    return FDb && sqlite3_db_readonly(FDb, "main") == 1;
}

}  // namespace velquin
