#include "Sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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

int BusyTimeoutMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VELQUIN_DB_BUSY_TIMEOUT_MS", &ok);
    return ok && ms >= 0 ? ms : kDefaultBusyTimeoutMs;
}

int BusyTimeoutSeconds() {
    return (BusyTimeoutMs() + 999) / 1000;
}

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

void TSqliteDb::Close() {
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

bool TSqliteDb::TryExec(const QString& sql) {
    try {
        Exec(sql);
        return true;
    } catch (const TDbError&) {
        return false;
    }
}

TStatement TSqliteDb::Prepare(const QString& sql) {
    if (!FDb) throw TDbError("no database");
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(FDb, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr) !=
        SQLITE_OK)
        Throw(FDb, {});
    return TStatement(*this, stmt);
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

// ---------------------------------------------------------------- TStatement

TStatement::TStatement(TSqliteDb& db, sqlite3_stmt* stmt) : FDb(&db), FStmt(stmt) {}
TStatement::~TStatement() {
    if (FStmt) sqlite3_finalize(FStmt);
}
TStatement::TStatement(TStatement&& other) noexcept : FDb(other.FDb), FStmt(other.FStmt) {
    other.FStmt = nullptr;
}

TStatement& TStatement::Bind(int index, long long value) {
    if (sqlite3_bind_int64(FStmt, index, value) != SQLITE_OK) Throw(FDb->Handle(), "bind");
    return *this;
}

TStatement& TStatement::Bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    if (sqlite3_bind_text(FStmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        Throw(FDb->Handle(), "bind");
    return *this;
}

TStatement& TStatement::Bind(int index, const QDateTime& value) {
    if (!value.isValid()) return BindNull(index);
    return Bind(index, DateTimeToDb(value));
}

TStatement& TStatement::Bind(int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return BindNull(index);
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return Bind(index, value.toLongLong());
        case QMetaType::Double:
            if (sqlite3_bind_double(FStmt, index, value.toDouble()) != SQLITE_OK)
                Throw(FDb->Handle(), "bind");
            return *this;
        case QMetaType::QDateTime:
            return Bind(index, value.toDateTime());
        default:
            return Bind(index, value.toString());
    }
}

TStatement& TStatement::BindColumn(int index, const TStatement& from, int column) {
    if (sqlite3_bind_value(FStmt, index, sqlite3_column_value(from.FStmt, column)) != SQLITE_OK)
        Throw(FDb->Handle(), "bind");
    return *this;
}

TStatement& TStatement::BindNull(int index) {
    if (sqlite3_bind_null(FStmt, index) != SQLITE_OK) Throw(FDb->Handle(), "bind");
    return *this;
}

namespace {
int NamedIndex(sqlite3_stmt* stmt, const char* name) {
    const int index = sqlite3_bind_parameter_index(stmt, name);
    if (index == 0) throw TDbError(std::string("unknown parameter ") + name);
    return index;
}
}  // namespace

TStatement& TStatement::Bind(const char* name, long long value) {
    return Bind(NamedIndex(FStmt, name), value);
}
TStatement& TStatement::Bind(const char* name, const QString& value) {
    return Bind(NamedIndex(FStmt, name), value);
}
TStatement& TStatement::Bind(const char* name, const QDateTime& value) {
    return Bind(NamedIndex(FStmt, name), value);
}

bool TStatement::Step() {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Throw(FDb->Handle(), {});
}

void TStatement::Run() {
    while (Step()) {
    }
}

void TStatement::Reset() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
}

int TStatement::ColumnCount() const {
    return sqlite3_column_count(FStmt);
}
QString TStatement::ColumnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(FStmt, column));
}

int TStatement::ColumnIndex(const QString& name) const {
    int found = -1;
    for (int i = 0; i < ColumnCount(); ++i)
        if (ColumnName(i).compare(name, Qt::CaseInsensitive) == 0) found = i;
    return found;
}

int TStatement::Require(const QString& name) const {
    const int i = ColumnIndex(name);
    if (i < 0) throw TDbError(("no column " + name).toStdString());
    return i;
}

bool TStatement::IsNull(int column) const {
    return sqlite3_column_type(FStmt, column) == SQLITE_NULL;
}
long long TStatement::Int(int column) const {
    return sqlite3_column_int64(FStmt, column);
}

QString TStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
    if (!text) return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, column));
}

QVariant TStatement::Value(int column) const {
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

bool TStatement::Bool(int column) const {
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

QDateTime TStatement::DateTime(int column) const {
    return DateTimeFromDb(Value(column));
}

long long TStatement::Int(const QString& name) const {
    return Int(Require(name));
}
QString TStatement::Text(const QString& name) const {
    return Text(Require(name));
}
bool TStatement::Bool(const QString& name) const {
    return Bool(Require(name));
}
bool TStatement::IsNull(const QString& name) const {
    return IsNull(Require(name));
}

// ---------------------------------------------------------------- TTransaction

TTransaction::TTransaction(TSqliteDb& db) : FDb(db) {
    if (!FDb.InTransaction()) {
        FDb.Exec(QStringLiteral("BEGIN IMMEDIATE"));
        FOwner = true;
    }
}

TTransaction::~TTransaction() {
    if (FOwner && !FDone) FDb.TryExec(QStringLiteral("ROLLBACK"));
}

void TTransaction::Commit() {
    if (FOwner && !FDone) FDb.Exec(QStringLiteral("COMMIT"));
    FDone = true;
}

// ---------------------------------------------------------------- date-time

QString DateTimeToDb(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

/// The number of `count` digits at `at`, or -1.
int DigitsAt(QStringView text, qsizetype at, int count) {
    if (at + count > text.size()) return -1;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

/// "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss", with 'T' for the space, and with ".zzz": the forms
/// every release has written, read without a format parser. Lists and imports read thousands
/// of these. Anything else is invalid here and goes to the general parser.
QDateTime DateTimeOfCommonForm(QStringView t) {
    if (t.size() != 10 && t.size() != 19 && t.size() != 23) return {};
    const int y = DigitsAt(t, 0, 4), mo = DigitsAt(t, 5, 2), d = DigitsAt(t, 8, 2);
    if (y < 0 || mo < 0 || d < 0 || t[4] != u'-' || t[7] != u'-') return {};
    const QDate date(y, mo, d);
    if (!date.isValid()) return {};
    QTime time(0, 0);
    if (t.size() > 10) {
        const int h = DigitsAt(t, 11, 2), mi = DigitsAt(t, 14, 2), s = DigitsAt(t, 17, 2);
        int ms = 0;
        if (t.size() == 23) {
            // The 'T' form never carried milliseconds.
            if (t[10] != u' ' || t[19] != u'.') return {};
            ms = DigitsAt(t, 20, 3);
        }
        if (h < 0 || mi < 0 || s < 0 || ms < 0 || (t[10] != u' ' && t[10] != u'T') ||
            t[13] != u':' || t[16] != u':')
            return {};
        time = QTime(h, mi, s, ms);
        if (!time.isValid()) return {};
    }
    const QDateTime result(date, time);
    // A local time the clock skipped is left to the general parser's rule.
    if (!result.isValid() || result.time() != time || result.date() != date) return {};
    return result;
}

}  // namespace

QDateTime DateTimeFromDb(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong) {
        // A day number counted from 1899-12-30, as earlier releases may have stored it.
        const double days = value.toDouble();
        const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
        return epoch.addMSecs(static_cast<qint64>(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5)));
    }
    const QString text = value.toString().trimmed();
    if (const QDateTime dt = DateTimeOfCommonForm(text); dt.isValid()) return dt;
    for (const char* format :
         {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (dt.isValid()) return dt;
    }
    return {};
}

}  // namespace velquin
