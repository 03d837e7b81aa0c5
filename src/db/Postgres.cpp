#include "Postgres.h"

#include <libpq-fe.h>

#include <QStringList>
#include <optional>
#include <vector>

#include "DB_Def.h"
#include "Strings.h"

namespace velquin {

namespace {

// Type numbers of the server's catalogue that the results are converted by.
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kOidOid = 26,
              kFloat4Oid = 700, kFloat8Oid = 701, kNumericOid = 1700;

bool IsIntegerType(Oid t) {
    return t == kInt2Oid || t == kInt4Oid || t == kInt8Oid || t == kOidOid;
}
bool IsFloatType(Oid t) {
    return t == kFloat4Oid || t == kFloat8Oid || t == kNumericOid;
}

/// libpq's texts run over several lines (the error, a hint, the socket); one line for the
/// user.
QString OneLine(const char* text) {
    return QString::fromUtf8(text).simplified();
}

/// The channel every committed write of the practice is announced on. The announcement is
/// sent inside the writing transaction: the server delivers it only if the commit succeeds,
/// and several in one transaction arrive as one.
constexpr const char* kChangeChannel = "velquin_changes";

/// The key of the advisory lock that schema set-up and upgrades of the practice hold.
constexpr long long kSchemaLockKey = 0x56514C4E;

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

/// Reads a text stored in a column as SQLite reads it as an integer: its leading number.
long long LeadingInteger(const QString& text) {
    bool ok = false;
    const long long n = text.trimmed().toLongLong(&ok);
    if (ok) return n;
    return static_cast<long long>(text.trimmed().toDouble());
}

/// The first word of a statement, in capitals.
QString FirstWord(const QString& sql) {
    const QString t = sql.trimmed();
    qsizetype end = 0;
    while (end < t.size() && t[end].isLetter()) ++end;
    return t.left(end).toUpper();
}

class TPgStatement final : public TStatementImpl {
public:
    TPgStatement(TPgDb& db, QString sql, std::shared_ptr<const TPgDb::TPrepared> prepared)
        : FDb(db),
          FSql(std::move(sql)),
          FShape(std::move(prepared)),
          FRead(FirstWord(FSql) == u"SELECT"),
          FParams(static_cast<size_t>(FShape->ParamCount)) {}
    ~TPgStatement() override { PQclear(FResult); }
    TPgStatement(const TPgStatement&) = delete;
    TPgStatement& operator=(const TPgStatement&) = delete;

    void BindInt(int index, long long value) override { Set(index, QByteArray::number(value)); }
    void BindDouble(int index, double value) override {
        Set(index, QByteArray::number(value, 'g', 17));
    }
    void BindText(int index, const QString& value) override {
        // Values travel as C strings: a NUL would silently cut the text short.
        if (value.contains(QChar(u'\0')))
            throw TDbError("a text with a NUL character cannot be stored");
        Set(index, value.toUtf8());
    }
    void BindNull(int index) override { Set(index, std::nullopt); }
    int ParameterIndex(const char* name) const override {
        return FShape->Names.value(QByteArray(name), 0);
    }

    bool Step() override {
        if (!FResult) Execute();
        if (FShape->Insert) return false;  // the rows RETURNING gave are the connection's
        ++FRow;
        return FRow < PQntuples(FResult);
    }
    void Reset() override {
        PQclear(FResult);
        FResult = nullptr;
        FRow = -1;
        for (auto& p : FParams) p.reset();
    }

    int ColumnCount() const override { return static_cast<int>(FShape->Columns.size()); }
    QString ColumnName(int column) const override {
        return InRange(column) ? FShape->Columns[static_cast<size_t>(column)] : QString();
    }
    bool IsNull(int column) const override {
        return !HasRow(column) || PQgetisnull(FResult, FRow, column);
    }
    long long Int(int column) const override {
        if (IsNull(column)) return 0;
        if (Type(column) == kBoolOid) return Raw(column)[0] == 't' ? 1 : 0;
        return LeadingInteger(Raw(column));
    }
    QString Text(int column) const override {
        if (IsNull(column)) return {};
        // A boolean reads as SQLite's stored 1 or 0.
        if (Type(column) == kBoolOid)
            return Raw(column)[0] == 't' ? QStringLiteral("1") : QStringLiteral("0");
        return Raw(column);
    }
    QVariant Value(int column) const override {
        if (IsNull(column)) return QVariant();
        const Oid t = Type(column);
        if (t == kBoolOid || IsIntegerType(t)) return QVariant(static_cast<qlonglong>(Int(column)));
        if (IsFloatType(t)) return QVariant(Raw(column).toDouble());
        return QVariant(Raw(column));
    }
    bool Bool(int column) const override {
        if (IsNull(column)) return false;
        const Oid t = Type(column);
        if (t == kBoolOid || IsIntegerType(t)) return Int(column) != 0;
        if (IsFloatType(t)) return Raw(column).toDouble() != 0.0;
        const QString v = Raw(column).trimmed();
        return v.compare(u"Y", Qt::CaseInsensitive) == 0 ||
               v.compare(u"true", Qt::CaseInsensitive) == 0 || v.toInt() != 0;
    }

private:
    void Set(int index, std::optional<QByteArray> value) {
        if (index < 1 || index > FShape->ParamCount)
            throw TDbError("bind: parameter " + std::to_string(index) + " out of range");
        FParams[static_cast<size_t>(index - 1)] = std::move(value);
    }
    void Execute() {
        if (FStale) {
            FShape = FDb.Prepared(FSql);
            FStale = false;
        }
        std::vector<const char*> values;
        values.reserve(FParams.size());
        for (const auto& p : FParams) values.push_back(p ? p->constData() : nullptr);
        for (int attempt = 0;; ++attempt) {
            // A write outside a transaction is announced like any other commit.
            const bool outside = !FDb.InTransaction();
            const bool implicit = !FRead && FDb.BeginImplicit();
            FResult = PQexecPrepared(FDb.Handle(), FShape->Name.constData(), FShape->ParamCount,
                                     values.data(), nullptr, nullptr, 0);
            const ExecStatusType status = PQresultStatus(FResult);
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
                const QString text = OneLine(PQresultErrorMessage(FResult));
                const bool stale = IsStalePlan(FResult);
                PQclear(FResult);
                FResult = nullptr;
                if (implicit) PQclear(PQexec(FDb.Handle(), "ROLLBACK"));
                if (stale) {
                    // Another workstation changed a table's columns since this statement was
                    // prepared: prepared anew it reads the table as it is now. It runs again
                    // at once only where nothing of a transaction was lost with the failure;
                    // inside one the caller learns of it, and the next run prepares anew.
                    FDb.ForgetPrepared();
                    FStale = true;
                    if (outside && attempt == 0) {
                        FShape = FDb.Prepared(FSql);
                        FStale = false;
                        continue;
                    }
                }
                FDb.Fail(text.isEmpty() ? OneLine(PQerrorMessage(FDb.Handle())) : text);
            }
            if (implicit) {
                try {
                    FDb.CommitAnnounced();
                } catch (const TDbError&) {
                    PQclear(FResult);
                    FResult = nullptr;
                    throw;
                }
            }
            break;
        }
        FDb.NoteChanges(QByteArray(PQcmdTuples(FResult)).toInt());
        if (FShape->Insert && PQntuples(FResult) > 0)
            FDb.NoteInsertId(
                QByteArray(PQgetvalue(FResult, PQntuples(FResult) - 1, 0)).toLongLong());
        FRow = -1;
    }
    /// The server's answer to a prepared statement whose table's columns have changed, or
    /// that was dropped from the server when another one found its table changed.
    static bool IsStalePlan(const PGresult* r) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const char* text = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (!state) return false;
        if (qstrcmp(state, "26000") == 0) return true;
        return qstrcmp(state, "0A000") == 0 && text &&
               QByteArray(text).contains("cached plan must not change result type");
    }
    bool InRange(int column) const { return column >= 0 && column < ColumnCount(); }
    bool HasRow(int column) const {
        return FResult && InRange(column) && FRow >= 0 && FRow < PQntuples(FResult);
    }
    Oid Type(int column) const { return FShape->Types[static_cast<size_t>(column)]; }
    QString Raw(int column) const {
        return QString::fromUtf8(PQgetvalue(FResult, FRow, column),
                                 PQgetlength(FResult, FRow, column));
    }

    TPgDb& FDb;
    QString FSql;
    std::shared_ptr<const TPgDb::TPrepared> FShape;
    bool FRead;
    /// The server no longer holds the statement as prepared: prepared anew before it runs.
    bool FStale = false;
    std::vector<std::optional<QByteArray>> FParams;
    PGresult* FResult = nullptr;
    int FRow = -1;
};

}  // namespace

bool IsServerConnectionString(const QString& path) {
    const QString t = path.trimmed();
    if (t.startsWith(u"postgresql://", Qt::CaseInsensitive) ||
        t.startsWith(u"postgres://", Qt::CaseInsensitive))
        return true;
    if (!t.contains(u'=')) return false;
    // libpq's own reader decides: a file name with '=' in it has no valid keyword before it.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(t.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options) return false;
    PQconninfoFree(options);
    return true;
}

bool ConnectionStringHasPassword(const QString& path) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(path.trimmed().toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options) return false;
    bool found = false;
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val) found = true;
    PQconninfoFree(options);
    return found;
}

QByteArray ServerPlaceholders(const QString& sql, QHash<QByteArray, int>* names, int* count) {
    QString out;
    out.reserve(sql.size() + 16);
    int highest = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A quoted text or name is copied as it stands; a doubled quote inside it closes
            // and reopens, which comes to the same.
            out += c;
            for (++i; i < n && sql[i] != c; ++i) out += sql[i];
            if (i < n) out += sql[i];
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            for (; i < n && sql[i] != u'\n'; ++i) out += sql[i];
            if (i < n) out += sql[i];
            continue;
        }
        if (c == u'?') {
            qsizetype j = i + 1;
            while (j < n && sql[j].isDigit()) ++j;
            const int number = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() : highest + 1;
            highest = std::max(highest, number);
            out += u'$' + QString::number(number);
            i = j - 1;
            continue;
        }
        if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_') &&
            (i == 0 || sql[i - 1] != u':')) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(sql[j])) ++j;
            const QByteArray name = sql.mid(i, j - i).toUtf8();
            int number = names ? names->value(name, 0) : 0;
            if (number == 0) {
                number = ++highest;
                if (names) names->insert(name, number);
            }
            out += u'$' + QString::number(number);
            i = j - 1;
            continue;
        }
        out += c;
    }
    if (count) *count = highest;
    return out.toUtf8();
}

// ---------------------------------------------------------------- TPgDb

TPgDb::~TPgDb() {
    Close();
}

bool TPgDb::Open(const QString& connectionString) {
    Close();
    const QByteArray conninfo = connectionString.trimmed().toUtf8();
    const char* keys[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {conninfo.constData(), "velquin", nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        FLastError = conn ? OneLine(PQerrorMessage(conn)) : QStringLiteral("out of memory");
        PQfinish(conn);
        return false;
    }
    FConn = conn;
    try {
        // Texts in UTF-8 and date-times in the ISO form that SQLite files hold too.
        Exec(
            QStringLiteral("SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; "
                           "SET client_min_messages = warning;"));
        // Other workstations' commits are announced to this connection from now on.
        Exec(QStringLiteral("LISTEN ") + QLatin1String(kChangeChannel));
        FBackendPid = PQbackendPID(FConn);
    } catch (const TDbError& e) {
        FLastError = e.Detail();
        Close();
        return false;
    }
    FLastError.clear();
    return true;
}

bool TPgDb::OpenAt(const QString& place, TDbAccess access) {
    if (ConnectionStringHasPassword(place)) {
        Close();
        FLastError = Str(S::PasswordInSettings);
        return false;
    }
    if (!Open(place)) return false;
    if (access != TDbAccess::Read) return true;
    try {
        Exec(QStringLiteral("SET default_transaction_read_only = on"));
    } catch (const TDbError& e) {
        Close();
        FLastError = e.Detail();
        return false;
    }
    return true;
}

void TPgDb::Close() {
    if (FConn) {
        PQfinish(FConn);
        FConn = nullptr;
    }
    FPrepared.clear();
}

void TPgDb::Fail(const QString& text) {
    FLastError = text;
    throw TDbError(text.toStdString(), 0);
}

void TPgDb::Exec(const QString& sql) {
    if (!FConn) throw TDbError("no database");
    const QString word = FirstWord(sql);
    if ((word == u"COMMIT" || word == u"END") && PQtransactionStatus(FConn) == PQTRANS_INTRANS) {
        CommitAnnounced();
        FChanges = 0;
        return;
    }
    // After a failed statement the server only rolls back, and answers the commit as if all
    // were well: the caller must learn that nothing of the change was saved.
    if ((word == u"COMMIT" || word == u"END") && PQtransactionStatus(FConn) == PQTRANS_INERROR) {
        PQclear(PQexec(FConn, "ROLLBACK"));
        FChanges = 0;
        Fail(Str(S::DbCommitAfterError));
    }
    // What may write outside a transaction gets one, so that its commit is announced.
    static const QStringList kNoTransaction = {
        QStringLiteral("SELECT"), QStringLiteral("BEGIN"),  QStringLiteral("START"),
        QStringLiteral("COMMIT"), QStringLiteral("END"),    QStringLiteral("ROLLBACK"),
        QStringLiteral("SET"),    QStringLiteral("LISTEN"), QStringLiteral("DEALLOCATE"),
        QStringLiteral("SHOW"),   QStringLiteral("VACUUM"), QStringLiteral("ANALYZE")};
    const bool implicit = !kNoTransaction.contains(word) && BeginImplicit();
    PGresult* r = PQexec(FConn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString text = OneLine(r ? PQresultErrorMessage(r) : PQerrorMessage(FConn));
        PQclear(r);
        if (implicit) PQclear(PQexec(FConn, "ROLLBACK"));
        Fail(text);
    }
    FChanges = QByteArray(PQcmdTuples(r)).toInt();
    PQclear(r);
    if (implicit) CommitAnnounced();
    // A changed or dropped table changes what a prepared "SELECT *" returns: prepare anew.
    // What is created is new to every statement prepared before: the cache stays.
    if (word == u"DROP" || (word == u"ALTER" && sql.trimmed().mid(5).trimmed().startsWith(
                                                    u"TABLE", Qt::CaseInsensitive)))
        ForgetPrepared();
}

void TPgDb::ForgetPrepared() {
    if (!FPrepared.isEmpty()) FDeallocatePending = true;
    FPrepared.clear();
    // A failed transaction takes nothing but its end; the server's statements are dropped
    // with the next one prepared.
    if (FDeallocatePending && FConn && PQtransactionStatus(FConn) != PQTRANS_INERROR) {
        PQclear(PQexec(FConn, "DEALLOCATE ALL"));
        FDeallocatePending = false;
    }
}

std::shared_ptr<const TPgDb::TPrepared> TPgDb::Prepared(const QString& sql) {
    if (!FConn) throw TDbError("no database");
    if (auto it = FPrepared.constFind(sql); it != FPrepared.constEnd()) return *it;
    if (FDeallocatePending) ForgetPrepared();
    auto p = std::make_shared<TPrepared>();
    QByteArray text = ServerPlaceholders(sql, &p->Names, &p->ParamCount);
    // The ID of a new row comes back with the row: every table's key is named ID.
    p->Insert = FirstWord(sql) == u"INSERT" && !text.toUpper().contains("RETURNING");
    if (p->Insert) {
        text = text.trimmed();
        while (text.endsWith(';')) text.chop(1);
        text += " RETURNING ID";
    }
    p->Name = "velquin_" + QByteArray::number(++FPreparedCount);
    PGresult* r = PQprepare(FConn, p->Name.constData(), text.constData(), p->ParamCount, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString error = ok ? QString() : OneLine(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok) Fail(error);
    // The result's columns are known before the statement runs, as SQLite's are; they are
    // asked for once, with the statement.
    PGresult* d = PQdescribePrepared(FConn, p->Name.constData());
    if (PQresultStatus(d) != PGRES_COMMAND_OK) {
        const QString describeError = OneLine(PQresultErrorMessage(d));
        PQclear(d);
        Fail(describeError);
    }
    if (!p->Insert)
        for (int i = 0; i < PQnfields(d); ++i) {
            p->Columns.push_back(QString::fromUtf8(PQfname(d, i)));
            p->Types.push_back(PQftype(d, i));
        }
    PQclear(d);
    std::shared_ptr<const TPrepared> shared = std::move(p);
    FPrepared.insert(sql, shared);
    return shared;
}

TStatement TPgDb::Prepare(const QString& sql) {
    return TStatement(std::make_unique<TPgStatement>(*this, sql, Prepared(sql)));
}

bool TPgDb::InTransaction() const {
    if (!FConn) return false;
    const PGTransactionStatusType s = PQtransactionStatus(FConn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

bool TPgDb::BeginImplicit() {
    if (PQtransactionStatus(FConn) != PQTRANS_IDLE) return false;
    PGresult* r = PQexec(FConn, "BEGIN");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString error = ok ? QString() : OneLine(PQresultErrorMessage(r));
    PQclear(r);
    if (!ok) Fail(error);
    return true;
}

void TPgDb::CommitAnnounced() {
    // A transaction that wrote has a transaction ID; one that only read has none and is
    // not announced. The announcement and the commit go to the server together.
    const QByteArray sql = QByteArrayLiteral("SELECT pg_notify('") + kChangeChannel +
                           QByteArrayLiteral(
                               "', '') WHERE pg_current_xact_id_if_assigned() IS NOT NULL; "
                               "COMMIT");
    PGresult* r = PQexec(FConn, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString error =
        ok ? QString() : OneLine(r ? PQresultErrorMessage(r) : PQerrorMessage(FConn));
    PQclear(r);
    if (!ok) {
        // The announcement failed: the transaction is not committed and is rolled back.
        if (PQtransactionStatus(FConn) != PQTRANS_IDLE) PQclear(PQexec(FConn, "ROLLBACK"));
        Fail(error);
    }
}

TExternalChange TPgDb::PollExternalChange() {
    if (!FConn || InTransaction()) return TExternalChange::None;
    // Reads what the socket holds; never waits for the server.
    if (!PQconsumeInput(FConn)) return TExternalChange::None;
    bool others = false;
    while (PGnotify* n = PQnotifies(FConn)) {
        if (n->be_pid != FBackendPid) others = true;
        PQfreemem(n);
    }
    return others ? TExternalChange::Committed : TExternalChange::None;
}

void TPgDb::BeginWrite() {
    Exec(QStringLiteral("BEGIN"));
}

void TPgDb::LockSchema() {
    Exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey));
}

bool TPgDb::HasAnyTable() {
    auto q = Prepare(QStringLiteral(
        "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
        "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN "
        "('r','p','v','m','f')"));
    q.Step();
    return q.Int(0) != 0;
}

bool TPgDb::HasTable(const QString& table) {
    auto q = Prepare(QStringLiteral(
        "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
        "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN ('r','p') AND "
        "lower(c.relname) = lower(?1)"));
    q.Bind(1, table);
    return q.Step();
}

bool TPgDb::HasColumn(const QString& table, const QString& column) {
    // The catalogue itself: information_schema's view of it costs milliseconds a look-up,
    // and every start looks up each column an upgrade may add.
    auto q = Prepare(QStringLiteral(
        "SELECT 1 FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = "
        "a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
        "current_schema() AND c.relkind IN ('r','p','v','m','f') AND lower(c.relname) = "
        "lower(?1) AND lower(a.attname) = lower(?2) AND a.attnum > 0 AND NOT a.attisdropped"));
    q.Bind(1, table).Bind(2, column);
    return q.Step();
}

std::vector<TDbColumn> TPgDb::Columns(const QString& table) {
    auto q = Prepare(QStringLiteral(
        "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = "
        "current_schema() AND lower(table_name) = lower(?1) ORDER BY ordinal_position"));
    q.Bind(1, table);
    std::vector<TDbColumn> columns;
    while (q.Step()) {
        const QString type = q.Text(1);
        columns.push_back({q.Text(0), type == u"boolean" ? TColumnKind::Boolean
                                      : type.startsWith(u"timestamp") || type == u"date"
                                          ? TColumnKind::DateTime
                                          : TColumnKind::Any});
    }
    return columns;
}

void TPgDb::GatherStatistics() {
    // Only the program's tables: others of the database may belong to other roles.
    QStringList tables;
    for (const char* table : dbdef::kTableNames) tables << QString::fromLatin1(table);
    Exec(QStringLiteral("ANALYZE ") + tables.join(u','));
}

void TPgDb::BeginSnapshot() {
    Exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
}

void TPgDb::ContinueIdsAfterHighest(const QString& table) {
    // The name comes from the program's own list of tables; it cannot be bound. setval is
    // not undone by a rollback: a restore or move that failed after it would leave the
    // sequence below the IDs the practice keeps, and every later insert would collide.
    // RESTART is part of the transaction and goes back with it, but only the sequence's
    // owner may run it; any other role's setval never takes the sequence back below where
    // it stands, so that whatever is rolled back keeps its IDs ahead.
    Exec(QStringLiteral(
             "DO $$ DECLARE s text := pg_get_serial_sequence('%1', 'id'); n bigint := "
             "coalesce((SELECT max(ID) FROM %1), 0) + 1; BEGIN IF s IS NULL THEN RETURN; END IF; "
             "IF pg_has_role((SELECT relowner FROM pg_catalog.pg_class WHERE oid = "
             "s::regclass), 'USAGE') THEN EXECUTE format('ALTER SEQUENCE %s RESTART WITH %s', s, "
             "n); ELSE PERFORM setval(s, greatest(n, coalesce(pg_sequence_last_value(s::regclass), "
             "0) + 1), false); END IF; END $$")
             .arg(table));
}

}  // namespace velquin
