// The module's programs: the template and client program lists, a program's days and
// slots, and the values of its sessions, one at a time, a whole day or by slot.

#include <algorithm>

#include "DBData.h"
#include "Data_def.h"
#include "Strings.h"

namespace velquin {

namespace {

constexpr const char* kDayQuery =
    "SELECT * FROM TherapyDays WHERE ((Therapy_ID = ?1) AND (Day_Nr = ?2)) ORDER BY Session_Nr "
    "ASC;";
constexpr const char* kProgramQuery =
    "SELECT * FROM TherapyDays WHERE (Therapy_ID = ?1) ORDER BY Day_Nr,Session_Nr ASC;";

// A new session receives exactly these values; ?1 is the default start volume. The booleans
// are written '0': SQLite's numeric column affinity stores 0, a server reads false.
constexpr const char* kInsertDefaultSession =
    "INSERT INTO Session (Duration,Sourcepath,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,"
    "Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_"
    "ID,StartVol,Predef_Filter,MicTrigger_ID,FilterMode,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_"
    "ID,SessName,Gating,TrackDur,BoneAir) VALUES "
    "(30,'','Pedagogic',5,-5,-5,5,10,100,'0',24,500,500,null,'0',1,6,10,3,?1,0,2,0,'0',0,'0','0',"
    "0,'',0,20,0)";

constexpr const char* kCopySession =
    "INSERT INTO Session (Sourcepath,Duration,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,"
    "Filtering,HPSlope,HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_"
    "ID,StartVol,Predef_Filter,FilterMode,MicTrigger_ID,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_"
    "ID,SessName,Gating,TrackDur,BoneAir) SELECT "
    "Sourcepath,Duration,Language,C1_1,C1_2,C2_1,C2_2,Delay,Presession,Filtering,HPSlope,"
    "HPFilter,Start_f,Stop_f,ReverseSweep,MicOpen_ID,BoneBoost,Balance,Trigger_ID,StartVol,"
    "Predef_Filter,FilterMode,MicTrigger_ID,MicFlag,HSOffset,Peak,RepeatFlag,MicTime_ID,SessName,"
    "Gating,TrackDur,BoneAir FROM Session WHERE (ID = ?1);";

constexpr const char* kInsertSlot =
    "INSERT INTO TherapyDays (Therapy_ID,Day_Nr,Session_Nr,Session_ID) VALUES (?1,?2,?3,?4)";

constexpr const char* kMicStatement =
    "UPDATE Session SET MicTime_ID=?1, MicTrigger_ID=?2, MicOpen_ID=?3, MicFlag=?4, "
    "RepeatFlag=?5  WHERE (ID = ?6);";

constexpr const char* kTherapyColumns =
    "ID,Name,Client_ID,DayCount,CreateDate,Comment,Template,Status,AliasTherapyName,Source_ID,"
    "AutoPlay,AllowReplay,Customized,CustomType";

// Turns a NULL column into the caller's default; any other value is narrowed from the statement's
// integer to int.
int IntOr(const TStatement& q, int column, int def) {
    return q.IsNull(column) ? def : static_cast<int>(q.Int(column));
}

// Holds column positions for one result set, looked up once and reused for every row. ReadSession
// treats a negative position as a column the result does not have and uses its default instead.
struct SessionColumns {
    int SlotID = -1, TherapyID, DayNr, SessionNr, SessionID, Duration, Sourcepath, Language, C11,
        C12, C21, C22, Delay, Presession, Filtering, HPSlope, HPFilter, Start_f, Stop_f,
        ReverseSweep, MicOpen_ID, BoneBoost, Balance, Trigger_ID, StartVol, Predef_Filter,
        FilterMode, MicTrigger_ID, MicFlag, HSOffset, Peak, RepeatFlag, MicTime_ID, SessName,
        Gating, TrackDur, BoneAir;
    // Runs on the first row of a result, so the positions match the statement's own column layout,
    // whether it is a join or a single table.
    explicit SessionColumns(const TStatement& q) {
        // The joined row has two ID columns; the first is the slot's.
        for (int i = 0; i < q.ColumnCount(); ++i)
            if (q.ColumnName(i).compare(u"ID", Qt::CaseInsensitive) == 0) {
                // Stopping at the first match matters: the later ID column belongs to Session, and
                // using it would give every row the session's ID as its slot ID.
                SlotID = i;
                break;
            }
        TherapyID = q.ColumnIndex("Therapy_ID");
        DayNr = q.ColumnIndex("Day_Nr");
        SessionNr = q.ColumnIndex("Session_Nr");
        SessionID = q.ColumnIndex("Session_ID");
        Duration = q.ColumnIndex("Duration");
        Sourcepath = q.ColumnIndex("Sourcepath");
        Language = q.ColumnIndex("Language");
        C11 = q.ColumnIndex("C1_1");
        C12 = q.ColumnIndex("C1_2");
        C21 = q.ColumnIndex("C2_1");
        C22 = q.ColumnIndex("C2_2");
        Delay = q.ColumnIndex("Delay");
        Presession = q.ColumnIndex("Presession");
        Filtering = q.ColumnIndex("Filtering");
        HPSlope = q.ColumnIndex("HPSlope");
        HPFilter = q.ColumnIndex("HPFilter");
        Start_f = q.ColumnIndex("Start_f");
        Stop_f = q.ColumnIndex("Stop_f");
        ReverseSweep = q.ColumnIndex("ReverseSweep");
        MicOpen_ID = q.ColumnIndex("MicOpen_ID");
        BoneBoost = q.ColumnIndex("BoneBoost");
        Balance = q.ColumnIndex("Balance");
        Trigger_ID = q.ColumnIndex("Trigger_ID");
        StartVol = q.ColumnIndex("StartVol");
        Predef_Filter = q.ColumnIndex("Predef_Filter");
        FilterMode = q.ColumnIndex("FilterMode");
        MicTrigger_ID = q.ColumnIndex("MicTrigger_ID");
        MicFlag = q.ColumnIndex("MicFlag");
        HSOffset = q.ColumnIndex("HSOffset");
        Peak = q.ColumnIndex("Peak");
        RepeatFlag = q.ColumnIndex("RepeatFlag");
        MicTime_ID = q.ColumnIndex("MicTime_ID");
        SessName = q.ColumnIndex("SessName");
        Gating = q.ColumnIndex("Gating");
        TrackDur = q.ColumnIndex("TrackDur");
        BoneAir = q.ColumnIndex("BoneAir");
    }
};

// Builds one row from the cached positions. i, b and t fall back to a default when a column is
// missing, and i also does so when the value is NULL. Because of that, a row read from a bare
// TherapyDays query still gets full session defaults, such as a Duration of 30 and a Balance of
// 10.
TSessionRow ReadSession(const TStatement& q, const SessionColumns& c) {
    auto i = [&](int col, int def) { return col < 0 ? def : IntOr(q, col, def); };
    // A missing boolean column reads as false, never as an error.
    auto b = [&](int col) { return col >= 0 && q.Bool(col); };
    auto t = [&](int col) { return col < 0 ? QString() : q.Text(col); };
    TSessionRow r;
    r.SlotID = i(c.SlotID, -1);
    r.TherapyID = i(c.TherapyID, -1);
    r.DayNr = i(c.DayNr, 0);
    r.SessionNr = i(c.SessionNr, 0);
    r.SessionID = i(c.SessionID, -1);
    r.Duration = i(c.Duration, 30);
    r.Sourcepath = t(c.Sourcepath);
    r.Language = t(c.Language);
    r.C1_1 = i(c.C11, 0);
    r.C1_2 = i(c.C12, 0);
    r.C2_1 = i(c.C21, 0);
    r.C2_2 = i(c.C22, 0);
    r.Delay = i(c.Delay, 0);
    r.Presession = i(c.Presession, 0);
    r.Filtering = b(c.Filtering);
    r.HPSlope = i(c.HPSlope, 0);
    r.HPFilter = i(c.HPFilter, 0);
    r.Start_f = i(c.Start_f, 0);
    r.Stop_f = i(c.Stop_f, -1);
    // Stop_fStored keeps the stored value exactly as it is, 0 included, and is left unset when the
    // column is NULL or missing.
    if (c.Stop_f >= 0 && !q.IsNull(c.Stop_f)) r.Stop_fStored = static_cast<int>(q.Int(c.Stop_f));
    // Stop_f uses -1 for "no stop frequency". A stored 0 gives Stop_f -1 and Stop_fStored 0, and a
    // NULL gives Stop_f -1 with Stop_fStored untouched.
    if (r.Stop_f == 0) r.Stop_f = -1;
    r.ReverseSweep = b(c.ReverseSweep);
    r.MicOpen_ID = i(c.MicOpen_ID, 1);
    r.BoneBoost = i(c.BoneBoost, 0);
    r.Balance = i(c.Balance, 10);
    r.Trigger_ID = i(c.Trigger_ID, 0);
    r.StartVol = i(c.StartVol, DEFAULT_START_VOLUME);
    r.Predef_Filter = i(c.Predef_Filter, 0);
    r.FilterMode = i(c.FilterMode, 0);
    r.MicTrigger_ID = i(c.MicTrigger_ID, 0);
    r.MicFlag = b(c.MicFlag);
    r.HSOffset = i(c.HSOffset, 0);
    r.Peak = b(c.Peak);
    r.RepeatFlag = b(c.RepeatFlag);
    r.MicTime_ID = i(c.MicTime_ID, -1);
    r.SessName = t(c.SessName);
    r.Gating = i(c.Gating, 0);
    r.TrackDur = i(c.TrackDur, 20);
    r.BoneAir = i(c.BoneAir, 0);
    return r;
}

// Reads by position, not by name, so the query must select exactly kTherapyColumns in that order.
// Adding or reordering a name there shifts every index below.
TTherapyRow ReadTherapy(const TStatement& q) {
    TTherapyRow r;
    r.ID = IntOr(q, 0, -1);
    r.Name = q.Text(1);
    r.ClientID = IntOr(q, 2, -1);
    r.DayCount = IntOr(q, 3, 0);
    r.CreateDate = q.DateTime(4);
    r.Comment = q.Text(5);
    r.Template = q.Bool(6);
    r.Status = IntOr(q, 7, 0);
    r.AliasTherapyName = q.Text(8);
    r.SourceID = IntOr(q, 9, -1);
    r.AutoPlay = q.Bool(10);
    r.AllowReplay = q.Bool(11);
    r.Customized = q.Bool(12);
    r.CustomType = IntOr(q, 13, 0);
    return r;
}

}  // namespace

// Returns Client for every non-template program. A template that is not customized is SR. A
// customized template is ER only when CustomType is 1, so a CustomType of 0, 2 or any other value
// gives CUSTOM.
TProgramKind ProgramKind(const TTherapyRow& row) {
    if (!row.Template) return TProgramKind::Client;
    if (!row.Customized) return TProgramKind::SR;
    return row.CustomType == 1 ? TProgramKind::ER : TProgramKind::CUSTOM;
}

// Copies only the filter-related fields. Stop_f arrives already normalised, so a stored 0 reaches
// the filter as -1. Start_f and Filtering are not carried over.
TFilterParams FilterParamsOf(const TSessionRow& row) {
    TFilterParams params;
    params.FilterMode = row.FilterMode;
    params.HPSlope = row.HPSlope;
    params.HPFilter = row.HPFilter;
    params.Stop_f = row.Stop_f;
    params.Reverse = row.ReverseSweep;
    params.Peak = row.Peak;
    params.Predef = row.Predef_Filter;
    return params;
}

// ================================================================ lists

std::vector<TTherapyRow> TDBDataModule::TherapyRows(const QString& sql, std::optional<int> clid) {
    // Shared reader for the program lists; it returns an empty vector when no row matches.
    RequireConnection();
    auto q = FDb->Prepare(sql);
    // The :clid parameter is bound only when a client ID is given, so SQL that contains :clid must
    // always be passed a clid.
    if (clid) q.Bind(":clid", *clid);
    std::vector<TTherapyRow> rows;
    while (q.Step()) rows.push_back(ReadTherapy(q));
    return rows;
}

// Template programs that are not customized. Both 'Y' and '1' are accepted because the flags are
// stored as text or as numbers, and a NULL Customized counts as not customized.
std::vector<TTherapyRow> TDBDataModule::ProgramList() {
    return TherapyRows(QStringLiteral("select %1 from Therapy where ((Template='Y') or (Template = "
                                      "'1')) and ((Customized='N') or (Customized='0') or "
                                      "(Customized is null));")
                           .arg(kTherapyColumns));
}

// Customized templates with CustomType 0, the same kind of program CopyProgramToCustom creates.
std::vector<TTherapyRow> TDBDataModule::CustomProgramList() {
    return TherapyRows(QStringLiteral("select %1 from Therapy where ((Template='Y') or (Template = "
                                      "'1')) and ((Customized='Y') or (Customized='1')) and "
                                      "(CustomType=0);")
                           .arg(kTherapyColumns));
}

// Customized templates with CustomType 1, which ProgramKind reports as ER.
std::vector<TTherapyRow> TDBDataModule::CRProgramList() {
    return TherapyRows(QStringLiteral("select %1 from Therapy where ((Template='Y') or (Template = "
                                      "'1')) and ((Customized='Y') or (Customized='1')) and "
                                      "(CustomType=1);")
                           .arg(kTherapyColumns));
}

// Every program whose Client_ID matches, whether or not it is a template.
std::vector<TTherapyRow> TDBDataModule::ClientPrograms(int ClientID) {
    return TherapyRows(
        QStringLiteral("select %1 from Therapy where (Client_ID = :clid);").arg(kTherapyColumns),
        ClientID);
}

// Returns nullopt when no Therapy row has this ID.
std::optional<TTherapyRow> TDBDataModule::GetTherapy(int TherapyID) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("SELECT %1 FROM Therapy WHERE (ID = ?1);").arg(kTherapyColumns));
    q.Bind(1, TherapyID);
    if (!q.Step()) return std::nullopt;
    return ReadTherapy(q);
}

// A DayNr below 0 leaves ?2 unbound, so it must only be paired with SQL that has no ?2, as in
// ProgramSessions.
std::vector<TSessionRow> TDBDataModule::SessionRows(const QString& sql, int TherapyID, int DayNr) {
    RequireConnection();
    auto q = FDb->Prepare(sql);
    q.Bind(1, TherapyID);
    if (DayNr >= 0) q.Bind(2, DayNr);
    std::vector<TSessionRow> rows;
    std::optional<SessionColumns> cols;
    while (q.Step()) {
        // Column positions are resolved from the first row, so an empty result never looks up
        // names.
        if (!cols) cols.emplace(q);
        rows.push_back(ReadSession(q, *cols));
    }
    return rows;
}

// The day's sessions with their slot data, in slot order.
std::vector<TSessionRow> TDBDataModule::Sessions4Prog(int TherapyID, int DayNr) {
    return SessionRows(QStringLiteral("SELECT * FROM TherapyDays JOIN Session ON (Session_ID = "
                                      "Session.ID) WHERE ((Therapy_ID = ?1) AND (Day_Nr = ?2)) "
                                      "ORDER BY TherapyDays.Session_Nr;"),
                       TherapyID, DayNr);
}

// The same join as Sessions4Prog but with no ORDER BY, so SQL does not fix the order of the rows.
std::vector<TSessionRow> TDBDataModule::ProgData4Download(int TherapyID, int DayNr) {
    return SessionRows(QStringLiteral("SELECT * FROM TherapyDays JOIN Session ON (Session_ID = "
                                      "Session.ID) WHERE ((Therapy_ID = ?1) AND (Day_Nr = ?2));"),
                       TherapyID, DayNr);
}

std::vector<TSessionRow> TDBDataModule::DayInfo(int TherapyID, int DayNr) {
    // Day numbers outside 1..MAX_PROGRAM_DAYS return an empty list without touching the database.
    if (DayNr < 1 || DayNr > MAX_PROGRAM_DAYS) return {};
    return ProgData4Download(TherapyID, DayNr);
}

// Passing -1 as the day selects the whole program, ordered day by day and then by slot.
std::vector<TSessionRow> TDBDataModule::ProgramSessions(int TherapyID) {
    return SessionRows(QStringLiteral("SELECT * FROM TherapyDays JOIN Session ON (Session_ID = "
                                      "Session.ID) WHERE (Therapy_ID = ?1) ORDER BY "
                                      "TherapyDays.Day_Nr, TherapyDays.Session_Nr;"),
                       TherapyID, -1);
}

// ================================================================ programs

int TDBDataModule::CreateNewTherapy(const QString& Name, int DayCount, const QString& Comment,
                                    bool Template, int Status, const QString& Alias, int SourceID,
                                    bool AllowReplay, bool AutoPlay, const QDateTime& CreateDate,
                                    bool Customized, int CustomType) {
    RequireConnection();
    // The date is bound by the name :CD in the tenth place. Client_ID is not set here;
    // UpdateTherapyClientID assigns it afterwards.
    auto q = FDb->Prepare(QStringLiteral(
        "INSERT INTO Therapy (Name,DayCount,Comment,Template,Status,AliasTherapyName,Source_ID,"
        "AllowReplay,AutoPlay,CreateDate,Customized,CustomType) VALUES "
        "(?1,?2,?3,?4,?5,?6,?7,?8,?9,:CD,?11,?12);"));
    q.Bind(1, Name).Bind(2, DayCount).Bind(3, Comment).Bind(4, Template).Bind(5, Status);
    q.Bind(6, Alias).Bind(7, SourceID).Bind(8, AllowReplay).Bind(9, AutoPlay);
    q.Bind(":CD", CreateDate).Bind(11, Customized).Bind(12, CustomType);
    q.Run();
    // The new program's ID; callers such as CopyProgramToCustom hang the new days on it.
    return static_cast<int>(FDb->LastInsertRowId());
}

void TDBDataModule::UpdateTherapyDayCount(int TherapyID) {
    RequireConnection();
    // A day is counted by its slot number 1. For example, days 1 to 3 with four slots each give 3,
    // and a day that has no slot 1 is not counted.
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Therapy SET DayCount = (SELECT count(*) FROM TherapyDays WHERE (Therapy_ID = ?1) "
        "and (Session_Nr = 1)) WHERE ID = ?1;"));
    q.Bind(1, TherapyID).Run();
}

void TDBDataModule::UpdateTherapyClientID(int TherapyID, int ClientID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("UPDATE Therapy SET Client_ID = ?1 WHERE ID = ?2;"));
    q.Bind(1, ClientID).Bind(2, TherapyID).Run();
}

// Removes only the Therapy row; the program's sessions are left alone here. DeleteProgram deletes
// them before it calls this.
void TDBDataModule::DeleteTherapy(int TherapyID) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("DELETE FROM Therapy WHERE ID = ?1;"));
    q.Bind(1, TherapyID).Run();
}

// A ClientID below 0 deletes the program whatever its owner. Otherwise nothing is deleted unless
// the program belongs to that client.
void TDBDataModule::DeleteProgram(int ProgID, int ClientID) {
    RequireConnection();
    TTransaction tx(*FDb);
    if (ClientID >= 0) {
        // A program of another client is left whole: deleting its sessions alone would
        // leave that client a program without content.
        auto owner =
            FDb->Prepare(QStringLiteral("SELECT 1 FROM Therapy WHERE ID = ?1 AND Client_ID = ?2"));
        owner.Bind(1, ProgID).Bind(2, ClientID);
        // Returns before Commit, so none of the deletes below run.
        if (!owner.Step()) return;
    }
    // The sessions go first; their slots follow by cascade.
    auto del = FDb->Prepare(QStringLiteral(
        "DELETE FROM Session WHERE ID IN (SELECT Session_ID FROM TherapyDays WHERE Therapy_ID = "
        "?1);"));
    del.Bind(1, ProgID).Run();
    // Without a client there is no ownership condition to keep, so the plain delete is used.
    if (ClientID < 0) {
        DeleteTherapy(ProgID);
    } else {
        auto q = FDb->Prepare(
            QStringLiteral("DELETE FROM Therapy WHERE (ID = ?1) and (Client_ID = ?2)"));
        q.Bind(1, ProgID).Bind(2, ClientID).Run();
    }
    tx.Commit();
}

// PAlias is cleared first, so both early exits leave it empty. A ProgID of -1 names the empty
// program, and an ID with no row names an unknown one.
void TDBDataModule::GetProgramName(int ProgID, QString& PName, QString& PAlias) {
    PAlias.clear();
    if (ProgID == -1) {
        PName = Str(S::ProgramEmpty);
        return;
    }
    const auto row = GetTherapy(ProgID);
    if (!row) {
        PName = Str(S::ProgramUnknown);
        return;
    }
    PName = row->Name;
    PAlias = row->AliasTherapyName;
}

void TDBDataModule::SetProgramName(int ProgID, const QString& Name, const QString& Alias) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("UPDATE Therapy SET Name = ?1, AliasTherapyName = ?2 WHERE ID = ?3;"));
    q.Bind(1, Name).Bind(2, Alias).Bind(3, ProgID).Run();
}

void TDBDataModule::SetProgramPlayOptions(int ProgID, bool AutoPlay, bool AllowReplay) {
    RequireConnection();
    auto q = FDb->Prepare(
        QStringLiteral("UPDATE Therapy SET AutoPlay = ?1, AllowReplay = ?2 WHERE ID = ?3;"));
    q.Bind(1, AutoPlay).Bind(2, AllowReplay).Bind(3, ProgID).Run();
}

// ================================================================ days and slots

int TDBDataModule::InsertDefaultSession() {
    // Has no connection check and no transaction of its own; the callers open both. It returns the
    // new session's row ID, which the caller links into a slot.
    auto q = FDb->Prepare(QString::fromLatin1(kInsertDefaultSession));
    q.Bind(1, DEFAULT_START_VOLUME).Run();
    return static_cast<int>(FDb->LastInsertRowId());
}

// Links an existing session to a program day and slot number. Like InsertDefaultSession, it relies
// on the caller's connection and transaction.
void TDBDataModule::InsertSlot(int TherapyID, int DayNr, int SessionNr, int SessionID) {
    auto q = FDb->Prepare(QString::fromLatin1(kInsertSlot));
    q.Bind(1, TherapyID).Bind(2, DayNr).Bind(3, SessionNr).Bind(4, SessionID).Run();
}

void TDBDataModule::InsertTherapyDays(int TherapyID, int StartDay, int EndDay,
                                      bool CreateAllSessions) {
    RequireConnection();
    // StartDay is the last existing day, so an EndDay that is not after it adds nothing.
    if (EndDay <= StartDay) return;
    TTransaction tx(*FDb);
    // Creates days StartDay+1 through EndDay. For example, StartDay 3 and EndDay 5 add days 4 and
    // 5, each with MAX_DAY_SESSIONS slots, or with only slot 1 when CreateAllSessions is false.
    for (int d = StartDay + 1; d <= EndDay; ++d)
        for (int n = 1; n <= (CreateAllSessions ? MAX_DAY_SESSIONS : 1); ++n)
            InsertSlot(TherapyID, d, n, InsertDefaultSession());
    tx.Commit();
}

// Returns the day's session IDs in slot order and skips slots whose Session_ID is NULL.
std::vector<int> TDBDataModule::DaySessionIDs(int TherapyID, int DayNr) {
    auto q = FDb->Prepare(QString::fromLatin1(kDayQuery));
    q.Bind(1, TherapyID).Bind(2, DayNr);
    std::vector<int> ids;
    const int col = q.ColumnIndex("Session_ID");
    while (q.Step())
        if (!q.IsNull(col)) ids.push_back(static_cast<int>(q.Int(col)));
    return ids;
}

void TDBDataModule::DeleteTherapyDays(int TherapyID, int StartDay, int EndDay) {
    RequireConnection();
    // As in InsertTherapyDays, the range is the days after StartDay up to EndDay. For example, 2
    // and 4 clear days 3 and 4.
    if (EndDay <= StartDay) return;
    TTransaction tx(*FDb);
    auto del = FDb->Prepare(QStringLiteral("DELETE FROM Session WHERE ID = ?1;"));
    // Only Session rows are deleted here; the slots go with them, as in DeleteProgram.
    for (int d = StartDay + 1; d <= EndDay; ++d)
        for (int id : DaySessionIDs(TherapyID, d)) {
            del.Bind(1, id).Run();
            // Reset lets the one prepared statement be bound again for the next session ID.
            del.Reset();
        }
    tx.Commit();
}

// A ToDayNr of -1 lifts the upper bound. For example, +1 from day 3 with -1 moves every day from 3
// on up by one. It runs inside whatever transaction the caller holds.
void TDBDataModule::IncTherapyDayNr(int Inkrement, int TherapyID, int FromDayNr, int ToDayNr) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE TherapyDays SET Day_Nr = (Day_Nr + ?1)WHERE (Therapy_ID = ?2) AND (Day_Nr >= ?3) "
        "and ((Day_Nr <= ?4) or (?4 = -1));"));
    q.Bind(1, Inkrement).Bind(2, TherapyID).Bind(3, FromDayNr).Bind(4, ToDayNr).Run();
}

void TDBDataModule::MoveTherapyDay(int TherapyID, int FromDayNr, int ToDayNr) {
    RequireConnection();
    if (FromDayNr == ToDayNr) return;
    TTransaction tx(*FDb);
    std::vector<int> slotIDs;
    {
        auto q = FDb->Prepare(QStringLiteral(
            "SELECT ID FROM TherapyDays WHERE (Therapy_ID = ?1) and (Day_Nr = ?2);"));
        q.Bind(1, TherapyID).Bind(2, FromDayNr);
        while (q.Step()) slotIDs.push_back(static_cast<int>(q.Int(0)));
    }
    // Moving day 5 to 2 shifts days 2–4 up to 3–5. Moving day 2 to 5 shifts days 3–5 down to 2–4.
    // Either way, ToDayNr is free for the saved slots.
    if (ToDayNr < FromDayNr)
        IncTherapyDayNr(+1, TherapyID, ToDayNr, FromDayNr - 1);
    else
        IncTherapyDayNr(-1, TherapyID, FromDayNr + 1, ToDayNr);
    auto upd = FDb->Prepare(QStringLiteral("UPDATE TherapyDays SET Day_Nr = ?1 WHERE (ID = ?2);"));
    for (int id : slotIDs) {
        upd.Bind(1, ToDayNr).Bind(2, id).Run();
        upd.Reset();
    }
    tx.Commit();
}

// Renumbers the days to 1, 2, 3 and so on without gaps, keeping their order. For example, slots on
// days 1, 3, 3 and 7 end up on 1, 2, 2 and 3.
void TDBDataModule::ReorderTherapyDays(int TherapyID) {
    RequireConnection();
    TTransaction tx(*FDb);
    struct Slot {
        int Day, SessionID;
    };
    std::vector<Slot> daySlots;
    {
        // The ordering by day in kProgramQuery is what lets a single pass spot each change of day.
        auto q = FDb->Prepare(QString::fromLatin1(kProgramQuery));
        q.Bind(1, TherapyID);
        const int dayCol = q.ColumnIndex("Day_Nr"), sessCol = q.ColumnIndex("Session_ID");
        while (q.Step())
            daySlots.push_back({static_cast<int>(q.Int(dayCol)), static_cast<int>(q.Int(sessCol))});
    }
    auto upd = FDb->Prepare(QStringLiteral(
        "UPDATE TherapyDays SET Day_Nr = ?1 WHERE (Therapy_ID = ?2) AND (Session_ID = ?3);"));
    int running = 1;
    // Starting previous at the first slot's day keeps the first day from advancing running, so a
    // program that starts on day 2 becomes day 1.
    int previous = daySlots.empty() ? 0 : daySlots.front().Day;
    for (const Slot& s : daySlots) {
        if (s.Day != previous) ++running;
        previous = s.Day;
        // Only slots whose number actually changes are written. The update finds a slot by program
        // and Session_ID.
        if (s.Day != running) {
            upd.Bind(1, running).Bind(2, TherapyID).Bind(3, s.SessionID).Run();
            upd.Reset();
        }
    }
    tx.Commit();
}

// Copies the chosen slots of one day into another program's day. Each copied slot gets a fresh
// copy of its session, so editing the target never changes the source.
void TDBDataModule::CopyTherapyDaySessions(int FromTherapyID, int FromDayNr, int ToTherapyID,
                                           int ToDayNr, const TSessionFlags& SessFlags) {
    RequireConnection();
    TTransaction tx(*FDb);
    struct Slot {
        int SessionNr, SessionID;
    };
    std::vector<Slot> daySlots;
    {
        auto q = FDb->Prepare(QString::fromLatin1(kDayQuery));
        q.Bind(1, FromTherapyID).Bind(2, FromDayNr);
        const int nrCol = q.ColumnIndex("Session_Nr"), sessCol = q.ColumnIndex("Session_ID");
        while (q.Step())
            daySlots.push_back({static_cast<int>(q.Int(nrCol)), static_cast<int>(q.Int(sessCol))});
    }
    auto copy = FDb->Prepare(QString::fromLatin1(kCopySession));
    auto slot = FDb->Prepare(QString::fromLatin1(kInsertSlot));
    for (const Slot& s : daySlots) {
        // SessFlags is indexed by slot number minus one. A slot number outside 1..MAX_DAY_SESSIONS
        // is skipped rather than used to read outside the flags.
        if (s.SessionNr < 1 || s.SessionNr > MAX_DAY_SESSIONS || !SessFlags[s.SessionNr - 1])
            continue;
        copy.Bind(1, s.SessionID).Run();
        copy.Reset();
        // A session gone since the slots were read (another workstation's deletion, or an
        // older file's lost row) copies nothing: the slot gets a new session of its own, never
        // the one the last copy made.
        const long long newID =
            FDb->Changes() > 0 ? FDb->LastInsertRowId() : InsertDefaultSession();
        slot.Bind(1, ToTherapyID).Bind(2, ToDayNr).Bind(3, s.SessionNr).Bind(4, newID).Run();
        slot.Reset();
    }
    tx.Commit();
}

// Copies days 1..DayCount one for one onto the same day numbers, with every slot of each day.
void TDBDataModule::CopyTherapyDays(int FromTherapyID, int ToTherapyID, int DayCount) {
    RequireConnection();
    TTransaction tx(*FDb);
    for (int d = 1; d <= DayCount; ++d)
        CopyTherapyDaySessions(FromTherapyID, d, ToTherapyID, d, kAllSessions);
    tx.Commit();
}

int TDBDataModule::CopyProgramToCustom(int SourceID, const QString& Name, int DayCount) {
    RequireConnection();
    // The day count is clamped first. For example, 0 becomes 1, and a value above MAX_PROGRAM_DAYS
    // becomes MAX_PROGRAM_DAYS.
    const int days = std::clamp(DayCount, 1, MAX_PROGRAM_DAYS);
    TTransaction tx(*FDb);
    int sourceDays = 0;
    {
        auto q = FDb->Prepare(QStringLiteral("SELECT DayCount FROM Therapy WHERE ID = ?1;"));
        q.Bind(1, SourceID);
        // If the source program is missing, sourceDays stays 0, and the new program is built
        // entirely from default days.
        if (q.Step()) sourceDays = static_cast<int>(q.Int(0));
    }
    // Creates a customized template with CustomType 0 that remembers its source, which is the kind
    // CustomProgramList lists.
    const int id = CreateNewTherapy(Name, days, QString(), true, 0, QString(), SourceID, false,
                                    false, QDateTime::currentDateTime(), true, 0);
    const int copied = std::min(days, sourceDays);
    for (int d = 1; d <= copied; ++d) CopyTherapyDaySessions(SourceID, d, id, d, kAllSessions);
    // Pads the program with default days. For example, 10 requested days from a 6-day source copy
    // days 1–6 and then create days 7–10 with all their slots.
    if (days > copied) InsertTherapyDays(id, copied, days, true);
    tx.Commit();
    return id;
}

int TDBDataModule::GetSessionID(int TherapyID, int DayNr, int SessionNr) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "SELECT Session.ID FROM TherapyDays JOIN Session ON (Session.ID = Session_ID) WHERE "
        "(Therapy_ID = ?1) AND (Day_Nr = ?2) AND (Session_Nr = ?3);"));
    q.Bind(1, TherapyID).Bind(2, DayNr).Bind(3, SessionNr);
    // Returns -1 when there is no slot or when its session row is gone, since the join drops the
    // slot.
    return q.Step() ? static_cast<int>(q.Int(0)) : -1;
}

// ================================================================ session values

int TDBDataModule::UpdateSessionColumn(const char* sql, int SessionID, int value) {
    // The SQL must take the value as ?1 and the session ID as ?2. The result is 1 whenever the
    // method returns, so failures only arrive as exceptions.
    RequireConnection();
    auto q = FDb->Prepare(QString::fromLatin1(sql));
    q.Bind(1, value).Bind(2, SessionID).Run();
    return 1;
}

// Each of these setters writes one column of one session through UpdateSessionColumn.
int TDBDataModule::SetSessionDelay(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET Delay=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionTrackDur(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET TrackDur=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionBoneAir(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET BoneAir=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionPresession(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET Presession=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionBoneBoost(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET BoneBoost=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC11(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C1_1=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC12(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C1_2=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC21(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C2_1=?1 WHERE (ID = ?2);", id, v);
}
int TDBDataModule::SetSessionC22(int id, int v) {
    return UpdateSessionColumn("UPDATE Session SET C2_2=?1 WHERE (ID = ?2);", id, v);
}

int TDBDataModule::SetSessionSource(int SessionID, const QString& Source) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral("UPDATE Session SET Sourcepath=?1 WHERE (ID = ?2);"));
    q.Bind(1, Source).Bind(2, SessionID).Run();
    return 1;
}

// The only setter that turns a TDbError into a return value, -1, instead of letting it propagate.
int TDBDataModule::SetNewBalForSession(int SessionID, int NewBal) {
    try {
        return UpdateSessionColumn("UPDATE Session SET Balance = ?1 WHERE (ID = ?2);", SessionID,
                                   NewBal);
    } catch (const TDbError&) {
        return -1;
    }
}

// Writes the value into every session of the day inside one transaction. A day with no slots
// changes nothing and still returns 1.
int TDBDataModule::UpdateDayColumn(const char* sql, int TherapyID, int Day, int value) {
    RequireConnection();
    TTransaction tx(*FDb);
    auto q = FDb->Prepare(QString::fromLatin1(sql));
    for (int id : DaySessionIDs(TherapyID, Day)) {
        q.Bind(1, value).Bind(2, id).Run();
        q.Reset();
    }
    tx.Commit();
    return 1;
}

int TDBDataModule::SetNewBalValueForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET Balance = ?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetDelayForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET Delay=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionTrackDurValueForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET TrackDur=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetPresessionForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET Presession=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionBoneAirValueForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET BoneAir=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionBoneBoostForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET BoneBoost=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC11ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C1_1=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC12ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C1_2=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC21ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C2_1=?1 WHERE (ID = ?2);", t, d, v);
}
int TDBDataModule::SetSessionC22ForTherapyDay(int t, int d, int v) {
    return UpdateDayColumn("UPDATE Session SET C2_2=?1 WHERE (ID = ?2);", t, d, v);
}

int TDBDataModule::SetMicParamsForSession(int TherapyID, int Day, int SessionNr, int MicTime_ID,
                                          bool MicFlag, bool RepeatFlag) {
    // If the slot does not exist, id is -1 and the update matches no row.
    const int id = GetSessionID(TherapyID, Day, SessionNr);
    auto q = FDb->Prepare(QString::fromLatin1(kMicStatement));
    // MicOpen_ID is always 1. MicTrigger_ID is 2 when the microphone flag is set and 0 when it is
    // not.
    q.Bind(1, MicTime_ID).Bind(2, MicFlag ? 2 : 0).Bind(3, 1).Bind(4, MicFlag);
    q.Bind(5, RepeatFlag).Bind(6, id).Run();
    return 1;
}

int TDBDataModule::SetFilterParamsForSession(int TherapyID, int Day, int SessionNr,
                                             const TFilterValueInfo& Info) {
    // As with the mic parameters, a missing slot makes the update a no-op.
    const int id = GetSessionID(TherapyID, Day, SessionNr);
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET Filtering=?1,HPSlope=?2,HPFilter=?3,Start_f=?4,Stop_f=?5,"
        "ReverseSweep=?6,Predef_Filter=?7, FilterMode=?8,Peak=?9 WHERE (ID = ?10);"));
    q.Bind(1, Info.FiltMode != 0).Bind(2, Info.HPSlope).Bind(3, Info.HPFilter);
    // Start_f receives HPFilter. SetAllValues4TherapyDaySession does the same, and the default
    // session also sets both to 500.
    q.Bind(4, Info.HPFilter).Bind(5, Info.Stop_f).Bind(6, Info.Reverse).Bind(7, Info.Predef);
    q.Bind(8, Info.FiltMode).Bind(9, Info.Peak).Bind(10, id).Run();
    return 1;
}

int TDBDataModule::SetVolumeForSession(int TherapyID, int Day, int SessionNr, int Vol) {
    const int id = GetSessionID(TherapyID, Day, SessionNr);
    return UpdateSessionColumn("UPDATE Session SET StartVol=?1 WHERE (ID = ?2);", id, Vol);
}

// Sets one start volume on every session linked to the program, in a single statement.
void TDBDataModule::SetVolumeForAll(int TherapyID, int Vol) {
    RequireConnection();
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET StartVol=?1 WHERE ID IN (SELECT Session_ID FROM TherapyDays WHERE "
        "Therapy_ID = ?2);"));
    q.Bind(1, Vol).Bind(2, TherapyID).Run();
}

int TDBDataModule::SetAllValues4TherapyDaySession(int SessionID, const QString& SourcePath,
                                                  const QString& LangName, int C11, int C12,
                                                  int C21, int C22, int Delay, int Prec, int Dur,
                                                  int BoneAir, int Bone, int Balance, int Mic,
                                                  int Filter) {
    RequireConnection();
    // Filter and Mic are indexes into FilterList and MicValueTable. An index out of range returns
    // -1 before anything is written.
    if (Filter < 0 || Filter >= static_cast<int>(FDataDef.FilterList.size())) return -1;
    if (Mic < 0 || Mic >= static_cast<int>(MicValueTable.size())) return -1;
    const TFilterValueInfo& f = FDataDef.FilterList[static_cast<size_t>(Filter)];
    const TMicValueInfo& m = MicValueTable[static_cast<size_t>(Mic)];
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET Language=?1,Sourcepath=?2,C1_1=?3,C1_2=?4,C2_1=?5,C2_2=?6,Delay=?7,"
        "Presession=?8,Filtering=?9,HPSlope=?10,HPFilter=?11,Start_f=?12,Stop_f=?13,"
        "ReverseSweep=?14,MicOpen_ID=?15,MicTrigger_ID=?16,Predef_Filter=?17,FilterMode=?18,"
        "MicFlag=?19,Peak=?20,RepeatFlag=?21,MicTime_ID=?22,Gating=?23,TrackDur=?24,BoneAir=?25,"
        "BoneBoost=?26,Balance=?27 WHERE (ID = ?28);"));
    q.Bind(1, LangName).Bind(2, SourcePath).Bind(3, C11).Bind(4, C12).Bind(5, C21).Bind(6, C22);
    q.Bind(7, Delay).Bind(8, Prec).Bind(9, f.FiltMode > 0).Bind(10, f.HPSlope);
    q.Bind(11, f.HPFilter).Bind(12, f.HPFilter).Bind(13, f.Stop_f).Bind(14, f.Reverse);
    // Besides the looked-up values, this pins MicOpen_ID to 1, MicTrigger_ID to 2 and Gating to 0.
    // StartVol, SessName and Trigger_ID are left unchanged.
    q.Bind(15, 1).Bind(16, 2).Bind(17, f.Predef).Bind(18, f.FiltMode).Bind(19, m.MicFlag);
    q.Bind(20, f.Peak).Bind(21, m.RepeatFlag).Bind(22, m.MicTime_ID).Bind(23, 0).Bind(24, Dur);
    q.Bind(25, BoneAir).Bind(26, Bone).Bind(27, Balance).Bind(28, SessionID).Run();
    return 1;
}

int TDBDataModule::SetLanguageDefaults(int SessionID, const QString& Lang, TAccessLevel level) {
    RequireConnection();
    const int i = LanguageIndex(Lang);
    // An unknown language returns -1, and the session is not touched.
    if (i < 0) return -1;
    const TLanguageDefault& d = LanguageDefaults[static_cast<size_t>(i)];
    // Only language indexes 3 to 9 set MicFlag. For the others, the flag is cleared and the
    // remaining mic columns keep their values.
    const bool mic = i >= 3 && i <= 9;
    TTransaction tx(*FDb);
    auto q = FDb->Prepare(QStringLiteral(
        "UPDATE Session SET Language=?1,C1_1=?2,C1_2=?3,C2_1=?4,C2_2=?5,Delay=?6,Presession=?7,"
        "MicFlag=?8 WHERE (ID = ?9);"));
    q.Bind(1, Lang).Bind(2, d.C1_1).Bind(3, d.C1_2).Bind(4, d.C2_1).Bind(5, d.C2_2);
    q.Bind(6, d.Delay).Bind(7, d.Presession).Bind(8, mic).Bind(9, SessionID).Run();
    auto micParams = [&](int micTime, bool repeat) {
        auto m = FDb->Prepare(QString::fromLatin1(kMicStatement));
        m.Bind(1, micTime).Bind(2, 2).Bind(3, 1).Bind(4, true).Bind(5, repeat).Bind(6, SessionID);
        m.Run();
    };
    // Indexes 3 and 4 take a mic time that depends on the user's level and have repeat on. Indexes
    // 5 to 9 take mic time 0 with no repeat. In both cases the trigger is 2 and MicOpen_ID is 1.
    if (i == 3 || i == 4)
        micParams(level > LEVEL_2 ? 2 : 1, true);  // "30R", or "20R" up to Level 2
    else if (i >= 5 && i <= 9)
        micParams(0, false);  // "10"
    tx.Commit();
    return 1;
}

}  // namespace velquin
