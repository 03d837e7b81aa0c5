#include "PracticeCopy.h"

#include <QStringList>

#include "Strings.h"

namespace velquin {

namespace {

/// Referenced tables before those that refer to them: a server checks each reference as the
/// row comes in.
constexpr const char* kCopyOrder[] = {"Patient",     "Device",      "Therapy",         "Session",
                                      "TherapyDays", "HeadsetType", "PredefinedFilter"};
/// Rows that refer to others go first, so that no reference is left dangling meanwhile.
constexpr const char* kDeleteOrder[] = {"TherapyDays", "Therapy",     "Session",         "Patient",
                                        "Device",      "HeadsetType", "PredefinedFilter"};
/// What a practice keeps beyond the reference lists of a new database.
constexpr const char* kPracticeTables[] = {"Patient", "Device", "Therapy", "TherapyDays",
                                           "Session"};

// Table names come from the program's own lists above; they cannot be bound as parameters.

long long CountRows(TDbConnection& db, const QString& table) {
    auto q = db.Prepare(QStringLiteral("SELECT count(*) FROM ") + table);
    q.Step();
    return q.Int(0);
}

/// Binds the value of `column` of the current row as the target's column of `kind` takes it.
void BindAs(TStatement& insert, int index, const TStatement& rows, int column, TColumnKind kind) {
    if (rows.IsNull(column)) {
        insert.BindNull(index);
        return;
    }
    switch (kind) {
        case TColumnKind::Boolean:
            // 0/1 as stored, and the 'Y'/'N' of earlier releases.
            insert.Bind(index, rows.Bool(column));
            return;
        case TColumnKind::DateTime:
            // Any form a release wrote, a day number too; what reads as no date stays empty.
            if (const QDateTime value = rows.DateTime(column); value.isValid())
                insert.Bind(index, value);
            else
                insert.BindNull(index);
            return;
        case TColumnKind::Any:
            insert.BindColumn(index, rows, column);
            return;
    }
}

/// Copies the rows of one table; the columns are those both sides have, in the target's order.
void CopyTable(TDbConnection& source, TDbConnection& target, const QString& table) {
    const std::vector<TDbColumn> sourceColumns = source.Columns(table);
    QStringList names;
    std::vector<TColumnKind> kinds;
    for (const TDbColumn& column : target.Columns(table))
        for (const TDbColumn& from : sourceColumns)
            if (from.Name.compare(column.Name, Qt::CaseInsensitive) == 0) {
                names << column.Name;
                kinds.push_back(column.Kind);
                break;
            }
    if (names.isEmpty()) return;
    QStringList params;
    for (int i = 1; i <= names.size(); ++i) params << QStringLiteral("?%1").arg(i);
    auto rows = source.Prepare(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(names.join(u','), table));
    auto insert = target.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(table, names.join(u','), params.join(u',')));
    while (rows.Step()) {
        for (int c = 0; c < names.size(); ++c)
            BindAs(insert, c + 1, rows, c, kinds[static_cast<size_t>(c)]);
        insert.Run();
        insert.Reset();
    }
}

/// A read snapshot of the source for the copy's length, unless the caller holds one.
class TSnapshot {
public:
    explicit TSnapshot(TDbConnection& db) : FDb(db), FOwner(!db.InTransaction()) {
        if (FOwner) FDb.BeginSnapshot();
    }
    ~TSnapshot() {
        if (FOwner) FDb.TryExec(QStringLiteral("ROLLBACK"));
    }
    TSnapshot(const TSnapshot&) = delete;
    TSnapshot& operator=(const TSnapshot&) = delete;

private:
    TDbConnection& FDb;
    bool FOwner;
};

}  // namespace

TTableCounts CopyPracticeRows(TDbConnection& source, TDbConnection& target) {
    TSnapshot snapshot(source);
    TTransaction tx(target);
    for (const char* table : kCopyOrder) CopyTable(source, target, QString::fromLatin1(table));
    // A row lost on the way (a trigger, a rule of the server) would go unnoticed otherwise.
    TTableCounts counts;
    for (const char* name : kCopyOrder) {
        const QString table = QString::fromLatin1(name);
        const long long rows = source.HasTable(table) ? CountRows(source, table) : 0;
        const long long copied = target.HasTable(table) ? CountRows(target, table) : 0;
        if (copied != rows)
            throw TDbError(StrF(S::RowsCopiedDiffer, {table, copied, rows}).toStdString());
        counts.emplace_back(table, rows);
    }
    // New rows of any workstation continue after the highest copied ID.
    for (const char* name : kCopyOrder)
        if (const QString table = QString::fromLatin1(name); target.HasTable(table))
            target.ContinueIdsAfterHighest(table);
    tx.Commit();
    return counts;
}

void ClearPracticeTables(TDbConnection& db) {
    TTransaction tx(db);
    for (const char* table : kDeleteOrder)
        db.Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    tx.Commit();
}

bool HoldsPracticeRows(TDbConnection& db) {
    for (const char* name : kPracticeTables)
        if (const QString table = QString::fromLatin1(name);
            db.HasTable(table) && CountRows(db, table) > 0)
            return true;
    return false;
}

}  // namespace velquin
