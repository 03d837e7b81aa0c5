#pragma once
// A thin RAII layer over the SQLite C API: one connection, one statement per prepare,
// every value bound as a parameter, every failure raised as TDbError with SQLite's text.

#include <QString>
#include <optional>

#include "DbConnection.h"

struct sqlite3;

namespace velquin {

class TSqliteDb final : public TDbConnection {
public:
    /// Immutable: read-only without taking locks or making side files, for a file that
    /// nobody else is writing.
    enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly, Immutable };

    TSqliteDb() = default;
    ~TSqliteDb() override;
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    TDbEngine Engine() const override { return TDbEngine::SQLite; }
    /// Read: Open(ReadOnly). Write and Create: opened read-write (Create makes a missing
    /// file), then the schema read and the write lock taken once, so that a file that is no
    /// database, is read-only or is locked by another process is refused here instead of
    /// failing on the first edit; foreign keys are enforced.
    bool OpenAt(const QString& place, TDbAccess access) override;
    /// Opens the file with the busy timeout set; on failure returns false and keeps the error
    /// text. A file that ReadWriteCreate makes is readable by its owner only: it holds
    /// clients' data.
    bool Open(const QString& path, OpenMode mode);
    void Close() override;
    bool IsOpen() const override { return FDb != nullptr; }
    QString LastError() const override { return FLastError; }
    /// The last failure was another connection's lock outlasting the busy timeout.
    bool LastErrorBusy() const override { return FLastBusy; }
    bool IsOneFile() const override { return true; }
    void WatchForOtherWriters(const QString& place) override { WatchFile(place); }
    bool CanAttachFile() const override { return true; }
    /// Attached by a URI with mode=ro: whatever the statements do, `file` is never written.
    void AttachFile(const QString& file, const QString& schema) override;
    void DetachFile(const QString& schema) override;
    void SetBusyTimeout(int ms) override;
    sqlite3* Handle() const { return FDb; }

    void Exec(const QString& sql) override;
    TStatement Prepare(const QString& sql) override;
    long long LastInsertRowId() const override;
    int Changes() const override;
    bool InTransaction() const override;
    void BeginWrite() override;
    /// The write lock BeginWrite took already keeps every other connection out.
    void LockSchema() override {}
    bool HasAnyTable() override;
    bool HasTable(const QString& table) override;
    bool HasColumn(const QString& table, const QString& column) override;
    /// Every column of a file takes any value: Any.
    std::vector<TDbColumn> Columns(const QString& table) override;
    void BeginSnapshot() override;
    /// AUTOINCREMENT notes the highest ID ever inserted, given ones too: nothing to do.
    void ContinueIdsAfterHighest(const QString&) override {}
    /// True when SQLite opened the file read-only although writing was asked for.
    bool IsReadOnly() const;
    /// Notes the file the connection holds under `path` (device and inode) and its data
    /// version: from here on PollExternalChange tells of other connections' commits and of
    /// another file put in its place. Without it the poll sees nothing.
    void WatchFile(const QString& path);
    /// Compares the file under the watched name with the open one, then the data version.
    TExternalChange PollExternalChange() override;

private:
    static int BusyWait(void* self, int count);
    std::optional<long long> DataVersion();
    sqlite3* FDb = nullptr;
    QString FLastError;
    bool FLastBusy = false;
    int FBusyTimeoutMs = 0;
    long long FBusySinceMs = 0;
    QString FWatchedPath;
    unsigned long long FWatchedDevice = 0, FWatchedInode = 0;
    long long FDataVersion = 0;
};

}  // namespace velquin
