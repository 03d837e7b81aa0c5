#pragma once
// A thin RAII layer over the SQLite C API: one connection, one statement per prepare,
// every value bound as a parameter, every failure raised as TDbError with SQLite's text.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velquin {

class TDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    /// `code`: SQLite's (extended) result code, 0 for a failure found by this layer.
    TDbError(const std::string& text, int code) : std::runtime_error(text), FCode(code) {}
    /// For the user: what went wrong with the file in the program's own words (busy, cannot
    /// be written, damaged, disk full); a failing statement keeps SQLite's text, which names
    /// the table or column.
    QString Text() const;
    /// SQLite's own text.
    QString Detail() const { return QString::fromUtf8(what()); }
    /// Another connection held its lock longer than the busy timeout: the file is sound.
    bool Busy() const;
    int Code() const { return FCode; }

private:
    int FCode = 0;
};

/// How long every connection waits for another connection's lock before it gives up: a
/// practice's other program window, a script or a backup may be writing right now.
inline constexpr int kDefaultBusyTimeoutMs = 10000;
/// The busy timeout of new connections: kDefaultBusyTimeoutMs, or the milliseconds of
/// $VELQUIN_DB_BUSY_TIMEOUT_MS (tests that hold a lock on purpose need not wait 10 s).
int BusyTimeoutMs();
/// The busy timeout in whole seconds, rounded up: what the busy message tells the user.
int BusyTimeoutSeconds();

class TStatement;

class TSqliteDb {
public:
    /// Immutable: read-only without taking locks or making side files, for a file that
    /// nobody else is writing.
    enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly, Immutable };

    TSqliteDb() = default;
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    /// Opens the file with the busy timeout set; on failure returns false and keeps the error
    /// text. A file that ReadWriteCreate makes is readable by its owner only: it holds
    /// clients' data.
    bool Open(const QString& path, OpenMode mode);
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    QString LastError() const { return FLastError; }
    /// The last failure was another connection's lock outlasting the busy timeout.
    bool LastErrorBusy() const { return FLastBusy; }
    /// How long a statement waits for another connection's lock (0: not at all).
    void SetBusyTimeout(int ms);
    sqlite3* Handle() const { return FDb; }

    /// Runs one or more statements without parameters; throws TDbError on failure.
    void Exec(const QString& sql);
    /// Like Exec, but reports failure as false instead of throwing.
    bool TryExec(const QString& sql);
    TStatement Prepare(const QString& sql);
    long long LastInsertRowId() const;
    int Changes() const;
    bool InTransaction() const;
    /// True when SQLite opened the file read-only although writing was asked for.
    bool IsReadOnly() const;

private:
    static int BusyWait(void* self, int count);
    sqlite3* FDb = nullptr;
    QString FLastError;
    bool FLastBusy = false;
    int FBusyTimeoutMs = 0;
    long long FBusySinceMs = 0;
};

/// A prepared statement. Parameters are numbered from 1 or named (":name").
class TStatement {
public:
    TStatement(TSqliteDb& db, sqlite3_stmt* stmt);
    ~TStatement();
    TStatement(TStatement&& other) noexcept;
    TStatement& operator=(TStatement&&) = delete;
    TStatement(const TStatement&) = delete;

    TStatement& Bind(int index, long long value);
    TStatement& Bind(int index, int value) { return Bind(index, static_cast<long long>(value)); }
    TStatement& Bind(int index, bool value) { return Bind(index, value ? 1LL : 0LL); }
    TStatement& Bind(int index, const QString& value);
    TStatement& Bind(int index, const char* value) { return Bind(index, QString::fromUtf8(value)); }
    TStatement& Bind(int index, const QDateTime& value);
    TStatement& Bind(int index, const QVariant& value);
    TStatement& BindNull(int index);
    /// Binds the value of `column` of another statement's current row as it is stored.
    TStatement& BindColumn(int index, const TStatement& from, int column);
    TStatement& Bind(const char* name, long long value);
    TStatement& Bind(const char* name, int value) {
        return Bind(name, static_cast<long long>(value));
    }
    TStatement& Bind(const char* name, const QString& value);
    TStatement& Bind(const char* name, const QDateTime& value);

    /// Advances to the next row; false when done. Throws TDbError on failure.
    bool Step();
    /// Runs a statement that returns no rows.
    void Run();
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int column) const;
    /// Index of a column by name (case-insensitive, last match wins like a joined row's
    /// later table), -1 when absent.
    int ColumnIndex(const QString& name) const;
    bool IsNull(int column) const;
    long long Int(int column) const;
    QString Text(int column) const;
    QVariant Value(int column) const;
    /// Reads a boolean stored as 0/1 or as the letters 'Y'/'N' of earlier releases.
    bool Bool(int column) const;
    /// Reads a date-time stored as text (ISO form) or as a day number.
    QDateTime DateTime(int column) const;

    long long Int(const QString& name) const;
    QString Text(const QString& name) const;
    bool Bool(const QString& name) const;
    bool IsNull(const QString& name) const;

private:
    int Require(const QString& name) const;
    TSqliteDb* FDb;
    sqlite3_stmt* FStmt;
};

/// A transaction that rolls back unless committed, so an error never leaves half an
/// operation behind. Nested scopes join the outer transaction.
class TTransaction {
public:
    explicit TTransaction(TSqliteDb& db);
    ~TTransaction();
    void Commit();

private:
    TSqliteDb& FDb;
    bool FOwner = false;
    bool FDone = false;
};

/// The stored text form of date-time values.
QString DateTimeToDb(const QDateTime& value);
QDateTime DateTimeFromDb(const QVariant& value);

}  // namespace velquin
