// Taking programs and clients over from another program database (another installation's
// file or one of this practice's backups). The source is opened read-only on the module's
// second connection and may come from any earlier release: columns added since are taken
// from their defaults and booleans may be stored as 'Y'/'N'. Everything is written into the
// working database, one transaction per step, so a failing step leaves nothing half done.

#include <sqlite3.h>

#include <QSet>
#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "DBData.h"
#include "Strings.h"

namespace velquin {

namespace {

/// The session columns in the order of the insert below.
constexpr const char* kSessionColumns[] = {
    "Duration",   "Sourcepath", "Language",      "C1_1",          "C1_2",       "C2_1",
    "C2_2",       "Delay",      "Presession",    "Filtering",     "HPSlope",    "HPFilter",
    "Start_f",    "Stop_f",     "ReverseSweep",  "MicOpen_ID",    "BoneBoost",  "Balance",
    "Trigger_ID", "StartVol",   "Predef_Filter", "MicTrigger_ID", "FilterMode", "MicFlag",
    "HSOffset",   "Peak",       "RepeatFlag",    "MicTime_ID",    "SessName",   "Gating",
    "TrackDur",   "BoneAir"};
constexpr int kSessionColumnCount = static_cast<int>(std::size(kSessionColumns));

bool IsBooleanColumn(const char* name) {
    for (const char* b : {"Filtering", "ReverseSweep", "MicFlag", "Peak", "RepeatFlag"})
        if (qstrcmp(name, b) == 0) return true;
    return false;
}

constexpr const char* kInsertSessionColumns =
    "INSERT INTO main.Session (Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,"
    "Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,"
    "Trigger_ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,"
    "MicTime_ID,SessName,Gating,TrackDur,BoneAir)";

constexpr const char* kPatientColumns[] = {
    "Name",    "FirstName",   "ShortName",       "Device_ID",      "Pwd",    "Street",
    "ZipCode", "City",        "State",           "Country",        "TelNr",  "Birthdate",
    "Gender",  "Def_Balance", "Def_HeadsetType", "Def_MicTrigger", "Comment"};

/// Client columns an older file may lack: the schema upgrade adds them to files of the
/// releases before them, so their absence is a file's age, not damage. Every other client
/// column is expected.
bool IsLaterPatientColumn(const char* name) {
    return qstrcmp(name, "ShortName") == 0 || qstrcmp(name, "Comment") == 0;
}

/// A source that lacks an expected column stops its step, in the words of SQLite's own
/// error, before anything of the step is written.
[[noreturn]] void MissingColumn(const char* table, const char* column) {
    throw TDbError(QStringLiteral("no such column: %1.%2")
                       .arg(QLatin1String(table), QLatin1String(column))
                       .toStdString());
}

bool SourceHasColumn(TSqliteDb& db, const char* table, const char* column) {
    auto q = db.Prepare(
        QStringLiteral("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE;"));
    q.Bind(1, QString::fromLatin1(table)).Bind(2, QString::fromLatin1(column));
    return q.Step();
}

int IntOr(const TStatement& q, int column, int fallback) {
    return column < 0 || q.IsNull(column) ? fallback : static_cast<int>(q.Int(column));
}

/// A source row of table Therapy, read by column name: older files lack later columns.
TTherapyRow ReadSourceTherapy(const TStatement& q) {
    auto col = [&](const char* name) { return q.ColumnIndex(QString::fromLatin1(name)); };
    auto text = [&](const char* name) {
        const int c = col(name);
        return c < 0 ? QString() : q.Text(c);
    };
    auto flag = [&](const char* name) {
        const int c = col(name);
        return c >= 0 && q.Bool(c);
    };
    TTherapyRow r;
    r.ID = IntOr(q, col("ID"), -1);
    r.Name = text("Name");
    r.ClientID = IntOr(q, col("Client_ID"), -1);
    r.DayCount = IntOr(q, col("DayCount"), 0);
    if (const int c = col("CreateDate"); c >= 0) r.CreateDate = q.DateTime(c);
    r.Comment = text("Comment");
    r.Template = flag("Template");
    r.Status = IntOr(q, col("Status"), 0);
    r.AliasTherapyName = text("AliasTherapyName");
    r.SourceID = IntOr(q, col("Source_ID"), -1);
    r.AutoPlay = flag("AutoPlay");
    r.AllowReplay = flag("AllowReplay");
    r.Customized = flag("Customized");
    r.CustomType = IntOr(q, col("CustomType"), 0);
    return r;
}

}  // namespace

/// The source as a read-only schema "ImportDB" of the working connection for one import
/// step, so that a program's sessions and slots are copied by two set statements instead of
/// row by row. Attached before the step's transaction and detached after it.
class TAttachedSource {
public:
    TAttachedSource(TDbConnection& target, TSqliteDb& source) : FTarget(target) {
        const char* file = sqlite3_db_filename(source.Handle(), "main");
        if (!file || !*file) throw TDbError("no import database");
        // Read only: whatever the step does, the source is never written.
        target.AttachFile(QString::fromUtf8(file), QStringLiteral("ImportDB"));
        // A step writes tens of megabytes in one transaction: with the default page cache
        // SQLite would write pages out and read them back several times before the commit.
        auto cache = target.Prepare(QStringLiteral("PRAGMA main.cache_size;"));
        if (cache.Step()) FCacheSize = cache.Int(0);
        target.TryExec(QStringLiteral("PRAGMA main.cache_size = -65536;"));
    }
    ~TAttachedSource() {
        FTarget.TryExec(QStringLiteral("PRAGMA main.cache_size = %1;").arg(FCacheSize));
        FTarget.DetachFile(QStringLiteral("ImportDB"));
    }
    TAttachedSource(const TAttachedSource&) = delete;
    TAttachedSource& operator=(const TAttachedSource&) = delete;

private:
    TDbConnection& FTarget;
    long long FCacheSize = -2000;
};

/// Attaches the source to a working database that is a file; a server reads it row by row.
void AttachSource(TDbConnection& target, TSqliteDb& source,
                  std::optional<TAttachedSource>& attached) {
    if (target.CanAttachFile()) attached.emplace(target, source);
}

/// Copies the slots of the source programs of one import step with their sessions. Each
/// program row is written at once; its slots wait in a map of source to new program until the
/// step ends. Into a file they are then copied by two set statements from the attached source,
/// however many programs the step takes over; a server cannot see the source file, so there
/// each slot and its session are written as a row of their own.
struct TDBDataModule::TImportSession {
    TStatement InsertTherapy;
    TStatement BadSlots;
    TDbConnection& Target;
    /// The target reads the attached source itself: the set statements.
    bool Attached = false;
    std::optional<TStatement> AddToMap, ListSlots, InsertSessions, InsertSlots;
    /// The target on a server: the source's slots of one program, and the rows written.
    std::optional<TStatement> SourceSlots, InsertSession, InsertSlot;
    std::vector<std::pair<int, int>> Mapped;  ///< new and source program, on a server
    bool Pending = false;

    /// The source program columns ImportTherapyRow reads, looked up by name once per source
    /// statement: older files lack some of them and have them in other places.
    enum TColumn {
        ID,
        Name,
        DayCount,
        Comment,
        AliasTherapyName,
        AllowReplay,
        AutoPlay,
        CreateDate,
        Customized,
        CustomType,
        ColumnCount
    };
    const TStatement* ColumnsOf = nullptr;
    int Columns[ColumnCount] = {};

    int Column(const TStatement& row, TColumn column) {
        if (ColumnsOf != &row) {
            static constexpr const char* kNames[ColumnCount] = {
                "ID",          "Name",     "DayCount",   "Comment",    "AliasTherapyName",
                "AllowReplay", "AutoPlay", "CreateDate", "Customized", "CustomType"};
            for (int i = 0; i < ColumnCount; ++i)
                Columns[i] = row.ColumnIndex(QString::fromLatin1(kNames[i]));
            ColumnsOf = &row;
        }
        return Columns[column];
    }

    static QString BoolOf(const QString& column) {
        // 0/1 as stored, and the 'Y'/'N' (or 'true'/'false') of earlier releases; null stays.
        // The stored 0/1 is tested first: it is nearly every row.
        return QStringLiteral(
                   "(CASE WHEN %1 IN (0, 1) THEN %1 WHEN %1 IS NULL THEN NULL WHEN typeof(%1) = "
                   "'text' THEN "
                   "(upper(trim(%1)) IN ('Y', 'TRUE') OR CAST(trim(%1) AS INTEGER) <> 0) ELSE "
                   "(%1 <> 0) END)")
            .arg(column);
    }

    static QString SessionSelect(TSqliteDb& source) {
        QStringList values;
        const bool hasMicFlag = SourceHasColumn(source, "Session", "MicFlag");
        const QString micFlag =
            hasMicFlag ? QStringLiteral("coalesce(%1, 0)").arg(BoolOf(QStringLiteral("s.MicFlag")))
                       : QStringLiteral("0");
        for (const char* name : kSessionColumns) {
            const QString column = QStringLiteral("s.") + QString::fromLatin1(name);
            if (SourceHasColumn(source, "Session", name)) {
                values << (IsBooleanColumn(name) ? BoolOf(column) : column);
                continue;
            }
            // Columns of later releases: what an upgraded file of that release holds.
            if (qstrcmp(name, "RepeatFlag") == 0)
                values << micFlag;
            else if (qstrcmp(name, "MicTime_ID") == 0)
                values << QStringLiteral("(CASE WHEN %1 THEN 2 ELSE 0 END)").arg(micFlag);
            else if (qstrcmp(name, "SessName") == 0)
                values << QStringLiteral("''");
            else if (qstrcmp(name, "TrackDur") == 0)
                values << QStringLiteral("20");
            else if (qstrcmp(name, "Gating") == 0 || qstrcmp(name, "BoneAir") == 0 ||
                     qstrcmp(name, "Peak") == 0)
                values << QStringLiteral("0");
            else
                MissingColumn("Session", name);
        }
        return values.join(u',');
    }

    /// Made before the statements below are prepared, since they name them.
    static TDbConnection& WithEmptyTables(TDbConnection& target) {
        if (!target.CanAttachFile()) return target;
        target.Exec(QStringLiteral(
            "CREATE TEMP TABLE IF NOT EXISTS ImportMap (ToID INTEGER PRIMARY KEY, FromID INTEGER "
            "NOT NULL); CREATE TEMP TABLE IF NOT EXISTS ImportSlots (Seq INTEGER PRIMARY KEY, "
            "ToID INTEGER, DayNr INTEGER, SessionNr INTEGER, SourceSession INTEGER); DELETE FROM "
            "temp.ImportMap; DELETE FROM temp.ImportSlots;"));
        return target;
    }

    TImportSession(TSqliteDb& source, TDbConnection& target)
        // CreateNewTherapy's row, with the creation date copied as the source stores it.
        : InsertTherapy(WithEmptyTables(target).Prepare(QStringLiteral(
              "INSERT INTO Therapy (Name,DayCount,Comment,Template,Status,AliasTherapyName,"
              "Source_ID,AllowReplay,AutoPlay,CreateDate,Customized,CustomType,Client_ID) VALUES "
              "(?1,?2,?3,?4,0,?5,-1,?6,?7,?8,?9,?10,?11);"))),
          // Slots of a source program that name no day of the program or no session place.
          BadSlots(source.Prepare(QStringLiteral(
              "SELECT 1 FROM TherapyDays WHERE (Therapy_ID = ?1) AND ((typeof(Day_Nr) <> "
              "'integer') OR (typeof(Session_Nr) <> 'integer') OR (Day_Nr < 1) OR (Day_Nr > ?2) "
              "OR (Session_Nr < 1) OR (Session_Nr > 4)) LIMIT 1;"))),
          Target(target),
          Attached(target.CanAttachFile()) {
        if (!Attached) {
            SourceSlots.emplace(source.Prepare(
                QStringLiteral("SELECT d.Day_Nr, d.Session_Nr, ") + SessionSelect(source) +
                QStringLiteral(" FROM TherapyDays d JOIN Session s ON (s.ID = d.Session_ID) "
                               "WHERE d.Therapy_ID = ?1 ORDER BY d.Day_Nr, d.Session_Nr, d.ID;")));
            QStringList values;
            for (int i = 1; i <= kSessionColumnCount; ++i) values << QStringLiteral("?%1").arg(i);
            InsertSession.emplace(target.Prepare(QString::fromLatin1(kInsertSessionColumns)
                                                     .replace(QStringLiteral("main."), QString()) +
                                                 QStringLiteral(" VALUES (") + values.join(u',') +
                                                 u')'));
            InsertSlot.emplace(target.Prepare(
                QStringLiteral("INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) "
                               "VALUES (?1,?2,?3,?4)")));
            return;
        }
        AddToMap.emplace(target.Prepare(
            QStringLiteral("INSERT INTO temp.ImportMap (ToID, FromID) VALUES (?1, ?2);")));
        // Every slot of the mapped programs numbered in the order of new program, day,
        // session and source slot; a slot whose session is missing is left out.
        ListSlots.emplace(target.Prepare(QStringLiteral(
            "INSERT INTO temp.ImportSlots (ToID, DayNr, SessionNr, SourceSession) SELECT "
            "m.ToID, d.Day_Nr, d.Session_Nr, d.Session_ID FROM temp.ImportMap m JOIN "
            "ImportDB.TherapyDays d ON (d.Therapy_ID = m.FromID) JOIN ImportDB.Session s ON "
            "(s.ID = d.Session_ID) ORDER BY m.ToID, d.Day_Nr, d.Session_Nr, d.ID;")));
        InsertSessions.emplace(target.Prepare(
            QString::fromLatin1(kInsertSessionColumns) + QStringLiteral(" SELECT ") +
            SessionSelect(source) +
            QStringLiteral(" FROM temp.ImportSlots t JOIN ImportDB.Session s ON (s.ID = "
                           "t.SourceSession) ORDER BY t.Seq;")));
        // The new sessions got consecutive IDs in slot order: slot Seq points at the
        // session ?1 + Seq.
        InsertSlots.emplace(target.Prepare(QStringLiteral(
            "INSERT INTO main.TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) SELECT "
            "ToID, DayNr, SessionNr, ?1 + Seq FROM temp.ImportSlots ORDER BY Seq;")));
    }

    ~TImportSession() {
        if (Attached)
            Target.TryExec(QStringLiteral(
                "DROP TABLE IF EXISTS temp.ImportMap; DROP TABLE IF EXISTS temp.ImportSlots;"));
    }

    /// A source program whose day count is missing or out of range, or whose slots are not
    /// numbered within its days and the four session places, would arrive here as a program
    /// the editors and the device cannot hold: its step stops before it is written.
    void RequireSound(const TStatement& row, int fromID, const QString& name) {
        const int c = Column(row, DayCount);
        const long long days = c < 0 || row.IsNull(c) ? 0 : row.Int(c);
        bool sound = days >= 1 && days <= MAX_PROGRAM_DAYS;
        if (sound) {
            BadSlots.Reset();
            BadSlots.Bind(1, fromID).Bind(2, static_cast<int>(days));
            sound = !BadSlots.Step();
            BadSlots.Reset();
        }
        if (!sound)
            throw TDbError(StrF(S::ImportProgramUnsound, {name, static_cast<long long>(fromID)})
                               .toStdString());
    }

    /// The slots of source program `fromID` go to the new program `toID` with the next Flush.
    void Add(int fromID, int toID) {
        if (Attached) {
            AddToMap->Reset();
            AddToMap->Bind(1, toID).Bind(2, fromID).Run();
        } else {
            Mapped.emplace_back(toID, fromID);
        }
        Pending = true;
    }

    void Flush() {
        if (!Pending) return;
        Pending = false;
        if (!Attached) {
            FlushRows();
            return;
        }
        ListSlots->Reset();
        ListSlots->Run();
        const int slotCount = Target.Changes();
        auto firstSeq = Target.Prepare(QStringLiteral("SELECT min(Seq) FROM temp.ImportSlots;"));
        if (firstSeq.Step() && !firstSeq.IsNull(0)) {
            const long long seq = firstSeq.Int(0);
            InsertSessions->Reset();
            InsertSessions->Run();
            // Every listed slot has its session: the step reads the source in one transaction.
            if (Target.Changes() != slotCount) throw TDbError("import: sessions and slots differ");
            const long long firstSession = Target.LastInsertRowId() - slotCount + 1;
            InsertSlots->Reset();
            InsertSlots->Bind(1, firstSession - seq).Run();
        }
        Target.Exec(QStringLiteral("DELETE FROM temp.ImportMap; DELETE FROM temp.ImportSlots;"));
    }

    /// Into a server: in the same order as into a file, by new program, day, session and
    /// source slot, each slot with a session of its own.
    void FlushRows() {
        std::sort(Mapped.begin(), Mapped.end());
        for (const auto& [toID, fromID] : Mapped) {
            SourceSlots->Reset();
            SourceSlots->Bind(1, fromID);
            while (SourceSlots->Step()) {
                InsertSession->Reset();
                for (int c = 0; c < kSessionColumnCount; ++c)
                    InsertSession->BindColumn(c + 1, *SourceSlots, c + 2);
                InsertSession->Run();
                const long long session = Target.LastInsertRowId();
                InsertSlot->Reset();
                InsertSlot->Bind(1, toID)
                    .BindColumn(2, *SourceSlots, 0)
                    .BindColumn(3, *SourceSlots, 1)
                    .Bind(4, session)
                    .Run();
            }
        }
        Mapped.clear();
    }
};

bool TDBDataModule::ConnectImportDB(const QString& path, QString* error) {
    DisconnectImportDB();
    auto fail = [&](const QString& text) {
        FImportDb.Close();
        if (error) *error = text;
        return false;
    };
    switch (ClassifyDatabaseFile(path)) {
        case TDbFileKind::Program:
            break;
        case TDbFileKind::Missing:
            return fail(StrF(S::DatabaseFileMissing, {path}));
        case TDbFileKind::Empty:
        case TDbFileKind::Foreign:
            return fail(StrF(S::NotAProgramDatabase, {path}));
        case TDbFileKind::Busy:
            return fail(BusyText(path));
        case TDbFileKind::Unreadable:
            return fail(Str(S::ImportCouldNotOpen));
    }
    if (!FImportDb.Open(path, TSqliteDb::OpenMode::ReadOnly))
        return fail(Str(S::ImportCouldNotOpen));
    return true;
}

void TDBDataModule::DisconnectImportDB() {
    FImportDb.Close();
}

std::vector<TTherapyRow> TDBDataModule::FillImportProgramList() {
    if (!FImportDb.IsOpen()) throw TDbError("no import database");
    QString sql = QStringLiteral("select * from Therapy where ((Template='Y') or (Template=1))");
    // A source without customized templates lists all its templates.
    if (SourceHasColumn(FImportDb, "Therapy", "Customized"))
        sql += QStringLiteral(" and ((Customized=0) or (Customized='N'))");
    auto q = FImportDb.Prepare(sql);
    std::vector<TTherapyRow> rows;
    while (q.Step()) rows.push_back(ReadSourceTherapy(q));
    return rows;
}

std::vector<TSessionRow> TDBDataModule::ImportSessions4Prog(int TherapyID, int DayNr) {
    if (!FImportDb.IsOpen()) throw TDbError("no import database");
    auto q = FImportDb.Prepare(QStringLiteral(
        "SELECT TherapyDays.Session_Nr AS Slot_Session, Session.* FROM TherapyDays JOIN Session "
        "ON (Session.ID = TherapyDays.Session_ID) WHERE (TherapyDays.Therapy_ID = ?1) AND "
        "(TherapyDays.Day_Nr = ?2) ORDER BY TherapyDays.Session_Nr ASC;"));
    q.Bind(1, TherapyID).Bind(2, DayNr);
    const int mic = q.ColumnIndex(QStringLiteral("MicFlag"));
    const int source = q.ColumnIndex(QStringLiteral("Sourcepath"));
    std::vector<TSessionRow> rows;
    while (q.Step()) {
        TSessionRow r;
        r.TherapyID = TherapyID;
        r.DayNr = DayNr;
        r.SessionNr = IntOr(q, 0, 0);
        r.SessionID = IntOr(q, q.ColumnIndex(QStringLiteral("ID")), -1);
        r.Sourcepath = source < 0 ? QString() : q.Text(source);
        r.MicFlag = mic >= 0 && q.Bool(mic);
        rows.push_back(r);
    }
    return rows;
}

int TDBDataModule::ImportTherapyRow(const TStatement& row, bool DeleteFlag, bool TemplateFlag,
                                    TImportSession& copier, int ClientID) {
    using C = TImportSession::TColumn;
    auto col = [&](C column) { return copier.Column(row, column); };
    const int customizedCol = col(C::Customized);
    const int customTypeCol = col(C::CustomType);
    const bool customized = customizedCol >= 0 && row.Bool(customizedCol);
    const int customType = IntOr(row, customTypeCol, 0);
    const QString name = row.Text(col(C::Name));
    const int fromID = IntOr(row, col(C::ID), -1);
    copier.RequireSound(row, fromID, name);
    if (DeleteFlag) {
        // Only templates are replaced by name: a client's program of the same name is the
        // client's own and stays.
        auto same = FDb->Prepare(
            QStringLiteral("SELECT ID, Customized, CustomType FROM Therapy WHERE (Name = ?1) AND "
                           "((Template = '1') OR (Template = 'Y')) ORDER BY ID;"));
        same.Bind(1, name);
        while (same.Step()) {
            if (customizedCol >= 0 && same.Bool(1) != customized) continue;
            if (customTypeCol >= 0 && IntOr(same, 2, 0) != customType) continue;
            const int id = static_cast<int>(same.Int(0));
            same.Reset();
            // A program of this step that waits for its slots could be the one deleted.
            copier.Flush();
            DeleteProgram(id, -1);
            break;
        }
    }
    auto& q = copier.InsertTherapy;
    q.Reset();
    auto copy = [&](int index, C column, auto fallback) {
        const int c = col(column);
        if (c >= 0 && !row.IsNull(c))
            q.BindColumn(index, row, c);
        else
            q.Bind(index, fallback);
    };
    auto flag = [&](C column) {
        const int c = col(column);
        return c >= 0 && row.Bool(c);
    };
    q.Bind(1, name);
    copy(2, C::DayCount, 0);
    copy(3, C::Comment, QString(""));
    q.Bind(4, TemplateFlag);
    copy(5, C::AliasTherapyName, QString(""));
    q.Bind(6, flag(C::AllowReplay)).Bind(7, flag(C::AutoPlay));
    if (const int c = col(C::CreateDate); c >= 0 && !row.IsNull(c))
        q.BindColumn(8, row, c);
    else
        q.BindNull(8);
    q.Bind(9, customized).Bind(10, customType);
    if (ClientID > 0)
        q.Bind(11, ClientID);
    else
        q.BindNull(11);
    q.Run();
    const int newID = static_cast<int>(FDb->LastInsertRowId());
    copier.Add(fromID, newID);
    return newID;
}

int TDBDataModule::ImportTherapy(int TherapyID, bool DeleteFlag, bool TemplateFlag) {
    RequireConnection();
    if (TherapyID == -1) return -1;
    if (!FImportDb.IsOpen()) throw TDbError("no import database");
    auto row = FImportDb.Prepare(QStringLiteral("SELECT * FROM Therapy WHERE (ID = ?1);"));
    row.Bind(1, TherapyID);
    if (!row.Step()) return -1;
    std::optional<TAttachedSource> attached;
    AttachSource(*FDb, FImportDb, attached);
    TTransaction tx(*FDb);
    TImportSession copier(FImportDb, *FDb);
    const int newID = ImportTherapyRow(row, DeleteFlag, TemplateFlag, copier);
    copier.Flush();
    tx.Commit();
    return newID;
}

int TDBDataModule::ImportCustomizedProgams() {
    RequireConnection();
    if (!FImportDb.IsOpen()) throw TDbError("no import database");
    // A source from before customized templates has none to give.
    if (!SourceHasColumn(FImportDb, "Therapy", "Customized")) return 0;
    const QString sql =
        FImportDb.TryExec(QStringLiteral("SELECT CustomType FROM Therapy;"))
            // CUSTOM templates only; ER templates stay where they are.
            ? QStringLiteral(
                  "select * from Therapy where (((Customized='Y') or (Customized=1)) "
                  "and (CustomType=0) and ((Template='Y') or (Template=1)))")
            : QStringLiteral(
                  "select * from Therapy where (((Customized='Y') or (Customized=1)) "
                  "and ((Template='Y') or (Template=1)))");
    std::optional<TAttachedSource> attached;
    AttachSource(*FDb, FImportDb, attached);
    TTransaction tx(*FDb);
    TImportSession copier(FImportDb, *FDb);
    auto q = FImportDb.Prepare(sql);
    QSet<QString> imported;
    while (q.Step()) {
        const QString key = q.Text(q.ColumnIndex(QStringLiteral("Name"))).toCaseFolded();
        if (imported.contains(key)) continue;
        ImportTherapyRow(q, true, true, copier);
        imported.insert(key);
    }
    copier.Flush();
    tx.Commit();
    return static_cast<int>(imported.size());
}

std::pair<int, int> TDBDataModule::ImportClientsAndPrograms() {
    RequireConnection();
    if (!FImportDb.IsOpen()) throw TDbError("no import database");
    std::optional<TAttachedSource> attached;
    AttachSource(*FDb, FImportDb, attached);
    TTransaction tx(*FDb);
    // TImportClientIds: a source client's ID and the ID it got here.
    std::unordered_map<long long, int> clientIds;
    int clientCount = 0;
    {
        auto clients = FImportDb.Prepare(QStringLiteral("select * from Patient"));
        int source[std::size(kPatientColumns)];
        for (size_t i = 0; i < std::size(kPatientColumns); ++i) {
            source[i] = clients.ColumnIndex(QString::fromLatin1(kPatientColumns[i]));
            if (source[i] < 0 && !IsLaterPatientColumn(kPatientColumns[i]))
                MissingColumn("Patient", kPatientColumns[i]);
        }
        const int idCol = clients.ColumnIndex(QStringLiteral("ID"));
        auto insert = FDb->Prepare(QStringLiteral(
            "INSERT INTO Patient (Name,FirstName,ShortName,Device_ID,Pwd,Street,ZipCode,City,"
            "State,Country,TelNr,Birthdate,Gender,Def_Balance,Def_HeadsetType,Def_MicTrigger,"
            "Comment) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17);"));
        while (clients.Step()) {
            for (size_t i = 0; i < std::size(kPatientColumns); ++i) {
                const int index = static_cast<int>(i) + 1;
                const int c = source[i];
                if (c < 0 || clients.IsNull(c))
                    insert.BindNull(index);
                else if (qstrcmp(kPatientColumns[i], "Birthdate") == 0)
                    insert.Bind(index, clients.DateTime(c));
                else
                    insert.BindColumn(index, clients, c);
            }
            insert.Run();
            insert.Reset();
            clientIds.emplace(clients.Int(idCol), static_cast<int>(FDb->LastInsertRowId()));
            ++clientCount;
        }
    }
    TImportSession copier(FImportDb, *FDb);
    auto programs =
        FImportDb.Prepare(QStringLiteral("select * from Therapy where (Client_ID > 0)"));
    const int clientCol = programs.ColumnIndex(QStringLiteral("Client_ID"));
    int programCount = 0;
    while (programs.Step()) {
        const auto client = clientIds.find(programs.Int(clientCol));
        ImportTherapyRow(programs, false, false, copier,
                         client != clientIds.end() ? client->second : -1);
        ++programCount;
    }
    copier.Flush();
    tx.Commit();
    return {clientCount, programCount};
}

TDBDataModule::TCustomImportReport TDBDataModule::ImportCustomAndClients(
    const std::function<void(int)>& beforeStep) {
    TCustomImportReport report;
    try {
        if (beforeStep) beforeStep(1);
        report.Templates = ImportCustomizedProgams();
    } catch (const TDbError& e) {
        report.Error = StrF(S::ImportCustomStepFailed, {e.Text()});
        return report;
    }
    try {
        if (beforeStep) beforeStep(2);
        std::tie(report.Clients, report.ClientPrograms) = ImportClientsAndPrograms();
    } catch (const TDbError& e) {
        // The templates of the first step are in the database: say so before the failure.
        report.Error = StrF(S::ImportCustomStepDone, {static_cast<long long>(report.Templates)}) +
                       u' ' + StrF(S::ImportClientsStepFailed, {e.Text()});
    }
    return report;
}

}  // namespace velquin
