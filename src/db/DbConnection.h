#pragma once
// One connection interface for the two database engines: SQLite, the embedded default, and
// PostgreSQL for a practice whose workstations share one database server. Callers prepare
// the system's own SQL with `?1` / `:name` parameters, bind every value and read ints, texts
// and booleans alike from both engines; what differs between the dialects (the catalogue,
// how a transaction takes its lock, the ID of a new row) lives in the implementations.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin {

class TDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    /// `code`: SQLite's (extended) result code, 0 for a failure found by this layer or by the
    /// database server (whose text says what went wrong).
    TDbError(const std::string& text, int code) : std::runtime_error(text), FCode(code) {}
    /// For the user: what went wrong with the file in the program's own words (busy, cannot
    /// be written, damaged, disk full); a failing statement keeps the engine's text, which
    /// names the table or column.
    QString Text() const;
    /// The engine's own text.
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

enum class TDbEngine { SQLite, PostgreSQL };

/// What a connection is opened for.
enum class TDbAccess {
    Create,  ///< reading and writing; a database that is not there yet is made
    Write,   ///< reading and writing a database that exists
    Read,    ///< reading only: nothing is ever written
};

/// What other connections did to the open database since the last look.
enum class TExternalChange {
    None,       ///< nothing, or nothing that can be seen yet
    Committed,  ///< another connection committed to the same database
    Replaced,   ///< another file now stands under the database's name (a restore)
};

/// What values a column takes as they are given. A file's columns keep any value as it comes;
/// a server's boolean and date-time columns take only a value of their own kind.
enum class TColumnKind { Any, Boolean, DateTime };

struct TDbColumn {
    QString Name;
    TColumnKind Kind = TColumnKind::Any;
};

/// One engine's prepared statement; callers hold it through TStatement.
class TStatementImpl {
public:
    virtual ~TStatementImpl() = default;
    virtual void BindInt(int index, long long value) = 0;
    virtual void BindDouble(int index, double value) = 0;
    virtual void BindText(int index, const QString& value) = 0;
    virtual void BindNull(int index) = 0;
    /// Binds the value of `column` of another statement's current row as it is stored.
    virtual void BindColumn(int index, const TStatementImpl& from, int column);
    /// The number of a named parameter (":name"), 0 when the statement has none of that name.
    virtual int ParameterIndex(const char* name) const = 0;
    virtual bool Step() = 0;
    virtual void Reset() = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    virtual long long Int(int column) const = 0;
    virtual QString Text(int column) const = 0;
    /// An integer (booleans as 0/1), a double, a text or null.
    virtual QVariant Value(int column) const = 0;
    virtual bool Bool(int column) const = 0;
};

/// A prepared statement. Parameters are numbered from 1 or named (":name").
class TStatement {
public:
    explicit TStatement(std::unique_ptr<TStatementImpl> impl);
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

    TStatementImpl& Impl() const { return *FImpl; }

private:
    int Require(const QString& name) const;
    int NamedIndex(const char* name) const;
    std::unique_ptr<TStatementImpl> FImpl;
};

/// A connection to the working database, whichever engine holds it.
class TDbConnection {
public:
    virtual ~TDbConnection() = default;
    virtual TDbEngine Engine() const = 0;
    /// Opens the database `place` names, a file name or a server's connection string as the
    /// connection was made for (MakeDbConnection), ready for the program's work: one that
    /// cannot be written is refused for Write and Create. False with the reason in
    /// LastError().
    virtual bool OpenAt(const QString& place, TDbAccess access) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    virtual QString LastError() const = 0;
    /// The last failure was another connection's lock outlasting the busy timeout.
    virtual bool LastErrorBusy() const { return false; }

    // What the engine can do besides running statements: callers ask for these instead of
    // asking which engine it is.
    /// The database is one file that the program names: it is looked at before it is
    /// opened, a missing one is made by opening it, a backup copies it and a restore puts a
    /// checked copy in its place. Otherwise it lives on a server, reached by a connection
    /// string, and a restore writes the backup's rows into it.
    virtual bool IsOneFile() const = 0;
    /// From now on PollExternalChange tells of other connections' commits to the database
    /// opened under `place`, and of another file put in its place. A server announces
    /// commits by itself, so there is nothing to note.
    virtual void WatchForOtherWriters(const QString& place) { (void)place; }
    /// Another database file can be attached to this connection, read only, as a schema of
    /// its own, so that one statement reads from it and writes here.
    virtual bool CanAttachFile() const { return false; }
    /// Attaches the database file `file` read-only as `schema`; throws TDbError.
    virtual void AttachFile(const QString& file, const QString& schema);
    /// Detaches what AttachFile attached; reports nothing.
    virtual void DetachFile(const QString& schema) { (void)schema; }
    /// After the whole practice was written at once: the engine's planner learns what the
    /// tables hold now, outside any transaction. A server plans from statistics that are
    /// empty until it gathers them; a file is planned without them.
    virtual void GatherStatistics() {}

    /// Runs one or more statements without parameters; throws TDbError on failure.
    virtual void Exec(const QString& sql) = 0;
    /// Like Exec, but reports failure as false instead of throwing.
    bool TryExec(const QString& sql);
    virtual TStatement Prepare(const QString& sql) = 0;
    /// The ID of the row the last INSERT of this connection made.
    virtual long long LastInsertRowId() const = 0;
    /// Rows the last statement changed.
    virtual int Changes() const = 0;
    virtual bool InTransaction() const = 0;
    /// Begins a transaction that writes: on SQLite it takes the write lock at once, so two
    /// writers queue up instead of one failing half way.
    virtual void BeginWrite() = 0;
    /// Inside a transaction: waits until no other connection is setting up or upgrading the
    /// schema, so that only one of several starting workstations creates it.
    virtual void LockSchema() = 0;
    /// How long a statement waits for another connection's lock (0: not at all).
    virtual void SetBusyTimeout(int ms) = 0;
    /// What other connections (other windows, workstations, scripts) committed since the
    /// last look; this connection's own commits do not count. Asked from the window's timer:
    /// it never waits for a lock or for the server. Inside an own transaction: None.
    virtual TExternalChange PollExternalChange() = 0;

    // The catalogue of the database (of the schema in use on a server); names compare
    // without regard to case.
    /// Any table of anyone's (the engine's own bookkeeping tables not counted).
    virtual bool HasAnyTable() = 0;
    virtual bool HasTable(const QString& table) = 0;
    virtual bool HasColumn(const QString& table, const QString& column) = 0;
    /// The columns of `table` in their order; none when there is no such table.
    virtual std::vector<TDbColumn> Columns(const QString& table) = 0;

    /// Begins a transaction that only reads and sees one state of the database from its
    /// first read to its end, while other connections go on writing.
    virtual void BeginSnapshot() = 0;
    /// Inside a transaction that wrote rows of `table` with their IDs: rows added later get
    /// IDs past the highest one there.
    virtual void ContinueIdsAfterHighest(const QString& table) = 0;
};

/// A connection, not yet open, for the database that a settings file's Path names: a
/// PostgreSQL server for a connection string (a `postgresql://` address or libpq's
/// `key=value` form), an SQLite file for any other name. The one place that tells the two
/// apart; everything after asks the connection what it can do.
std::unique_ptr<TDbConnection> MakeDbConnection(const QString& place);

/// A transaction that rolls back unless committed, so an error never leaves half an
/// operation behind. Nested scopes join the outer transaction.
class TTransaction {
public:
    explicit TTransaction(TDbConnection& db);
    ~TTransaction();
    void Commit();

private:
    TDbConnection& FDb;
    bool FOwner = false;
    bool FDone = false;
};

/// The stored text form of date-time values.
QString DateTimeToDb(const QDateTime& value);
QDateTime DateTimeFromDb(const QVariant& value);

}  // namespace velquin
