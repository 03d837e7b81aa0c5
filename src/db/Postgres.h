#pragma once
// The working database on a PostgreSQL server, through libpq: the second implementation of
// the connection interface, for a practice whose workstations share one database. Every
// statement is prepared on the server and every value bound; the system's `?1`, `?` and
// `:name` parameters become the server's `$n`, and results read as they do from SQLite.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "DbConnection.h"

struct pg_conn;

namespace velquin {

/// True when the settings file's database Path names a server rather than a file: a
/// `postgresql://` (or `postgres://`) address, or libpq's `key=value` form.
bool IsServerConnectionString(const QString& path);
/// A password written into the connection string: it belongs in ~/.pgpass, $PGPASSWORD or a
/// service file, never in the settings file.
bool ConnectionStringHasPassword(const QString& path);

/// The `?1` / `?` / `:name` parameters of the system's SQL as the server's `$n`, outside
/// quoted texts and names. `names` receives each named parameter's number, numbered as
/// SQLite numbers them (the next after the highest so far); `count` the highest number.
QByteArray ServerPlaceholders(const QString& sql, QHash<QByteArray, int>* names, int* count);

class TPgDb final : public TDbConnection {
public:
    TPgDb() = default;
    ~TPgDb() override;
    TPgDb(const TPgDb&) = delete;
    TPgDb& operator=(const TPgDb&) = delete;

    /// Connects; on failure returns false with libpq's reason (one line) in LastError().
    bool Open(const QString& connectionString);
    TDbEngine Engine() const override { return TDbEngine::PostgreSQL; }
    /// Open(place), refused before anything is sent when `place` holds a password. Read:
    /// every transaction of the connection is read-only.
    bool OpenAt(const QString& place, TDbAccess access) override;
    bool IsOneFile() const override { return false; }
    void Close() override;
    bool IsOpen() const override { return FConn != nullptr; }
    QString LastError() const override { return FLastError; }

    void Exec(const QString& sql) override;
    TStatement Prepare(const QString& sql) override;
    long long LastInsertRowId() const override { return FLastInsertId; }
    int Changes() const override { return FChanges; }
    bool InTransaction() const override;
    void BeginWrite() override;
    void LockSchema() override;
    void SetBusyTimeout(int) override {}
    /// Reads the announcements the server holds for this connection without waiting: another
    /// connection's committed write is Committed, once however many came in since.
    TExternalChange PollExternalChange() override;
    bool HasAnyTable() override;
    bool HasTable(const QString& table) override;
    bool HasColumn(const QString& table, const QString& column) override;
    std::vector<TDbColumn> Columns(const QString& table) override;
    void BeginSnapshot() override;
    /// ANALYZE of the program's tables.
    void GatherStatistics() override;
    /// Restarts the identity's sequence after the highest ID, within the transaction: a
    /// rollback takes the restart back with the rows. A role that does not own the sequence
    /// only ever moves it forward.
    void ContinueIdsAfterHighest(const QString& table) override;

    pg_conn* Handle() const { return FConn; }
    /// What the statements of this connection report back.
    void NoteInsertId(long long id) { FLastInsertId = id; }
    void NoteChanges(int rows) { FChanges = rows; }
    [[noreturn]] void Fail(const QString& text);
    /// Starts a transaction around a statement that runs outside one and may write, so that
    /// its commit is announced as every other is; false when a transaction is open already.
    bool BeginImplicit();
    /// Commits the open transaction and, when it wrote anything, announces the commit to the
    /// other connections of the practice.
    void CommitAnnounced();

    /// A statement prepared on the server, with what its result holds.
    struct TPrepared {
        QByteArray Name;
        int ParamCount = 0;
        QHash<QByteArray, int> Names;
        bool Insert = false;
        std::vector<QString> Columns;
        std::vector<unsigned int> Types;
    };
    /// The statement of `sql` prepared on the server: the one prepared before, or prepared
    /// and described now.
    std::shared_ptr<const TPrepared> Prepared(const QString& sql);
    /// Forgets every prepared statement, on the server too when the transaction allows it:
    /// a table whose columns changed changes what they return.
    void ForgetPrepared();

private:
    pg_conn* FConn = nullptr;
    QString FLastError;
    long long FLastInsertId = 0;
    int FChanges = 0;
    /// Statements prepared on the server, by their text: the same text is prepared once per
    /// connection and used again by every later Prepare.
    QHash<QString, std::shared_ptr<const TPrepared>> FPrepared;
    long long FPreparedCount = 0;
    /// Statements forgotten while the transaction could not drop them on the server.
    bool FDeallocatePending = false;
    int FBackendPid = 0;
};

}  // namespace velquin
