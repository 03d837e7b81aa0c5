/*
 * Implements the engine-independent part of the database layer: the busy timeout taken from the
 * environment, a value-copying default for TStatementImpl::BindColumn, TryExec, TStatement,
 * TTransaction and the stored date-time form. TStatement holds only its implementation and
 * forwards each bind and read to it, after turning parameter and column names into numbers and
 * QVariant or QDateTime values into integers, doubles, texts or null. TTransaction begins a write
 * only when none is open and commits or rolls back only what it began. Date-times are written as
 * text to the second, and read from that text, other ISO forms or a day number.
 */
#include "DbConnection.h"

namespace velquin {

int BusyTimeoutMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VELQUIN_DB_BUSY_TIMEOUT_MS", &ok);
    // An unset or non-numeric variable leaves ok false, and a negative value is refused too. So
    // "250" gives 250, "0" gives 0 (no waiting), and unset or "-5" gives 10000.
    return ok && ms >= 0 ? ms : kDefaultBusyTimeoutMs;
}

int BusyTimeoutSeconds() {
    // The result rounds up: 10000 ms gives 10, 1500 gives 2, 1 gives 1 and 0 gives 0.
    return (BusyTimeoutMs() + 999) / 1000;
}

void TStatementImpl::BindColumn(int index, const TStatementImpl& from, int column) {
    const QVariant v = from.Value(column);
    // The default copies through Value, whose integers, doubles and texts keep their kind; null
    // and any other type bind null.
    switch (v.typeId()) {
        case QMetaType::LongLong:
            BindInt(index, v.toLongLong());
            break;
        case QMetaType::Double:
            BindDouble(index, v.toDouble());
            break;
        case QMetaType::QString:
            BindText(index, v.toString());
            break;
        default:
            BindNull(index);
    }
}

void TDbConnection::AttachFile(const QString& file, const QString& schema) {
    (void)file;
    (void)schema;
    // This matches CanAttachFile's default of false: without an override, every attach fails with
    // TDbError.
    throw TDbError("this database cannot attach a database file");
}

bool TDbConnection::TryExec(const QString& sql) {
    // Only TDbError turns into false, and any other exception still propagates. TTransaction's
    // destructor relies on this, so a ROLLBACK failing with TDbError does not throw out of it.
    try {
        Exec(sql);
        return true;
    } catch (const TDbError&) {
        return false;
    }
}

// ---------------------------------------------------------------- TStatement

TStatement::TStatement(std::unique_ptr<TStatementImpl> impl) : FImpl(std::move(impl)) {}
TStatement::~TStatement() = default;
TStatement::TStatement(TStatement&& other) noexcept = default;

TStatement& TStatement::Bind(int index, long long value) {
    FImpl->BindInt(index, value);
    return *this;
}

TStatement& TStatement::Bind(int index, const QString& value) {
    FImpl->BindText(index, value);
    return *this;
}

TStatement& TStatement::Bind(int index, const QDateTime& value) {
    // An invalid QDateTime binds null rather than text. A valid one is stored in DateTimeToDb's
    // form, so its milliseconds are lost.
    if (!value.isValid()) return BindNull(index);
    return Bind(index, DateTimeToDb(value));
}

TStatement& TStatement::Bind(int index, const QVariant& value) {
    // An empty or null variant binds null. Integer kinds and Bool go in as long long (true as 1),
    // a QDateTime goes in the stored text form, and any other type goes in as its toString text.
    if (!value.isValid() || value.isNull()) return BindNull(index);
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return Bind(index, value.toLongLong());
        case QMetaType::Double:
            FImpl->BindDouble(index, value.toDouble());
            return *this;
        case QMetaType::QDateTime:
            return Bind(index, value.toDateTime());
        default:
            return Bind(index, value.toString());
    }
}

TStatement& TStatement::BindColumn(int index, const TStatement& from, int column) {
    FImpl->BindColumn(index, *from.FImpl, column);
    return *this;
}

TStatement& TStatement::BindNull(int index) {
    FImpl->BindNull(index);
    return *this;
}

int TStatement::NamedIndex(const char* name) const {
    const int index = FImpl->ParameterIndex(name);
    // ParameterIndex's 0 means no parameter of that name, so throwing here makes a misspelt name
    // fail at once instead of binding nothing.
    if (index == 0) throw TDbError(std::string("unknown parameter ") + name);
    return index;
}

TStatement& TStatement::Bind(const char* name, long long value) {
    return Bind(NamedIndex(name), value);
}
TStatement& TStatement::Bind(const char* name, const QString& value) {
    return Bind(NamedIndex(name), value);
}
TStatement& TStatement::Bind(const char* name, const QDateTime& value) {
    return Bind(NamedIndex(name), value);
}

bool TStatement::Step() {
    return FImpl->Step();
}

void TStatement::Run() {
    // This steps until Step reports no more rows. Any rows are discarded, and a failure throws out
    // of Step.
    while (Step()) {
    }
}

void TStatement::Reset() {
    FImpl->Reset();
}

int TStatement::ColumnCount() const {
    return FImpl->ColumnCount();
}
QString TStatement::ColumnName(int column) const {
    return FImpl->ColumnName(column);
}

int TStatement::ColumnIndex(const QString& name) const {
    int found = -1;
    // The loop has no break, so a later match overwrites an earlier one: for columns ID, Name, ID,
    // the name "id" gives 2. Each call walks every column, and each read by name repeats that
    // walk.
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
    return FImpl->IsNull(column);
}
long long TStatement::Int(int column) const {
    return FImpl->Int(column);
}
QString TStatement::Text(int column) const {
    return FImpl->Text(column);
}
QVariant TStatement::Value(int column) const {
    return FImpl->Value(column);
}
bool TStatement::Bool(int column) const {
    return FImpl->Bool(column);
}

QDateTime TStatement::DateTime(int column) const {
    // The read goes through Value, so a column holding a day number is read as well as one holding
    // text, and an empty value gives an invalid QDateTime.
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

TTransaction::TTransaction(TDbConnection& db) : FDb(db) {
    // A nested TTransaction finds the outer one open and stays a non-owner, so its Commit and
    // destructor leave the transaction to the outer one.
    if (!FDb.InTransaction()) {
        FDb.BeginWrite();
        FOwner = true;
    }
}

TTransaction::~TTransaction() {
    // A server ends the transaction of a failed COMMIT itself; a file's may still be open.
    if (FOwner && !FDone && FDb.InTransaction()) FDb.TryExec(QStringLiteral("ROLLBACK"));
}

void TTransaction::Commit() {
    // FDone is set even for a non-owner. If COMMIT throws, FDone stays false, and the destructor
    // rolls back.
    if (FOwner && !FDone) FDb.Exec(QStringLiteral("COMMIT"));
    FDone = true;
}

// ---------------------------------------------------------------- date-time

QString DateTimeToDb(const QDateTime& value) {
    // This writes local time to the second, with no zone or milliseconds; DateTimeOfCommonForm
    // reads this 19-character form back without a format parser.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

/// The number of `count` digits at `at`, or -1.
int DigitsAt(QStringView text, qsizetype at, int count) {
    // Running past the end counts as a non-digit. The callers here read at most four digits, so n
    // cannot overflow, and -1 never collides with a real value.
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
    // Lengths 10, 19 and 23 are a date, a date and time, and a date-time with milliseconds. Any
    // other length goes to the general parser.
    if (t.size() != 10 && t.size() != 19 && t.size() != 23) return {};
    const int y = DigitsAt(t, 0, 4), mo = DigitsAt(t, 5, 2), d = DigitsAt(t, 8, 2);
    if (y < 0 || mo < 0 || d < 0 || t[4] != u'-' || t[7] != u'-') return {};
    const QDate date(y, mo, d);
    // A date that does not exist, such as month 13, is refused here and fails the general parser's
    // formats as well.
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
        // ms stays 0 for the 19-character form. A failed millisecond read gives -1 and is caught
        // here with the other fields, and QTime below refuses an hour of 24 or a minute or second
        // of 60.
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
    // An integer is also read as days, not seconds: 2 is midnight two days after the epoch.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong) {
        // A day number counted from 1899-12-30, as earlier releases may have stored it.
        const double days = value.toDouble();
        const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
        // This rounds to the nearest millisecond, away from zero: 1.5 days gives the epoch plus
        // 129600000 ms.
        return epoch.addMSecs(static_cast<qint64>(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5)));
    }
    const QString text = value.toString().trimmed();
    if (const QDateTime dt = DateTimeOfCommonForm(text); dt.isValid()) return dt;
    // The general parser tries these formats in order, and the first valid result wins; any other
    // text gives an invalid QDateTime.
    for (const char* format :
         {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(format));
        if (dt.isValid()) return dt;
    }
    return {};
}

}  // namespace velquin
