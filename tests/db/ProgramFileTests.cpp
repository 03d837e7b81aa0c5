// Program data files: the written bytes, the import rules by level and kind, broken files.
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "DbFixture.h"
#include "HostileFiles.h"
#include "PMData_u.h"
#include "ProgramFile.h"
#include "ProgramOrder.h"

using namespace velquin;
using namespace velquin::test;

namespace {

// The session columns in the order of the file's slot; texts are marked.
struct TColumn {
    // Column name in Session, used both to build the SELECT in SlotValues and to mark its position
    // in a slot.
    const char* Name;
    // Decides how SlotValues reads the column: texts come back as strings and a null as an empty
    // string; numbers come back through Value().toString() and a null as "0".
    bool Text;
};
// The order matters: SlotValues selects the columns in this order and reads result column i with
// kSessionColumns[i].Text, so a reordered entry would misread nulls and texts.
constexpr TColumn kSessionColumns[] = {
    {"Duration", false},   {"Sourcepath", true},     {"Language", true},
    {"C1_1", false},       {"C1_2", false},          {"C2_1", false},
    {"C2_2", false},       {"Delay", false},         {"Presession", false},
    {"Filtering", false},  {"HPSlope", false},       {"HPFilter", false},
    {"Start_f", false},    {"Stop_f", false},        {"ReverseSweep", false},
    {"MicOpen_ID", false}, {"BoneBoost", false},     {"Balance", false},
    {"Trigger_ID", false}, {"StartVol", false},      {"Predef_Filter", false},
    {"FilterMode", false}, {"MicTrigger_ID", false}, {"MicFlag", false},
    {"HSOffset", false},   {"Peak", false},          {"RepeatFlag", false},
    {"MicTime_ID", false}, {"SessName", true},       {"Gating", false},
    {"TrackDur", false},   {"BoneAir", false},
};

/// Every session value of one slot as text (booleans as 0 and 1), null read as 0 or empty;
/// empty list when the slot has no session.
QStringList SlotValues(TDbConnection& db, int programID, int day, int session) {
    // The SELECT list follows kSessionColumns, so the result columns keep the table's order.
    QStringList select;
    for (const auto& c : kSessionColumns) select << QStringLiteral("Session.") + c.Name;
    auto q = db.Prepare(QStringLiteral("SELECT %1 FROM TherapyDays JOIN Session ON Session.ID = "
                                       "Session_ID WHERE Therapy_ID = ?1 AND Day_Nr = ?2 AND "
                                       "Session_Nr = ?3")
                            .arg(select.join(',')));
    q.Bind(1, programID).Bind(2, day).Bind(3, session);
    QStringList values;
    // No row for the slot gives the empty list, which callers use to tell a missing session from
    // one that is all zero.
    if (!q.Step()) return values;
    for (int i = 0; i < q.ColumnCount(); ++i) {
        const bool text = kSessionColumns[i].Text;
        // Nulls become what the file carries for them, so a null Stop_f on one side compares equal
        // to the 0 it is imported as.
        if (q.IsNull(i))
            values << (text ? QString() : QStringLiteral("0"));
        else
            values << (text ? q.Text(i) : q.Value(i).toString());
    }
    return values;
}

// The values SlotValues returns for a session whose every number is 0 and every text empty; the
// round trip expects this wherever the source had no session.
QStringList ZeroSlot() {
    QStringList values;
    for (const auto& c : kSessionColumns) values << (c.Text ? QString() : QStringLiteral("0"));
    return values;
}

/// Distinct values in every column of a session, from a number k: the two flags that travel
/// side by side in the file (ReverseSweep, RepeatFlag) take all four combinations.
void FillSession(TDbConnection& db, int sessionID, int k) {
    // Thirty-three placeholders: the 32 columns in kSessionColumns order, then the session's ID.
    auto q = db.Prepare(QStringLiteral(
        "UPDATE Session SET Duration=?1,Sourcepath=?2,Language=?3,C1_1=?4,C1_2=?5,C2_1=?6,"
        "C2_2=?7,Delay=?8,Presession=?9,Filtering=?10,HPSlope=?11,HPFilter=?12,Start_f=?13,"
        "Stop_f=?14,ReverseSweep=?15,MicOpen_ID=?16,BoneBoost=?17,Balance=?18,Trigger_ID=?19,"
        "StartVol=?20,Predef_Filter=?21,FilterMode=?22,MicTrigger_ID=?23,MicFlag=?24,"
        "HSOffset=?25,Peak=?26,RepeatFlag=?27,MicTime_ID=?28,SessName=?29,Gating=?30,"
        "TrackDur=?31,BoneAir=?32 WHERE ID=?33"));
    // Every value is derived from k; for k = 7 this gives Duration 107, C1_1 -7, C2_2 21, Balance
    // 13, StartVol -33, HSOffset -7000 and TrackDur 17, the numbers the offset test reads back.
    q.Bind(1, 100 + k).Bind(2, QStringLiteral("MÜ_%1~Ä.wav \U0001F3B5").arg(k));
    q.Bind(3, QStringLiteral("Reading %1").arg(k % 5 + 1)).Bind(4, -k).Bind(5, k - 7);
    q.Bind(6, -2 * k).Bind(7, 3 * k).Bind(8, k % 11).Bind(9, 50 + k).Bind(10, (k & 4) != 0);
    q.Bind(11, 6 * (k % 4)).Bind(12, 250 + k).Bind(13, 300 + k);
    // Every third session (k = 3, 6, ...) gets a null Stop_f, so the null-to-zero case is always
    // present.
    if (k % 3 == 0)
        q.BindNull(14);  // travels as 0
    else
        q.Bind(14, 5000 + k);
    // ReverseSweep takes bit 0 of k and RepeatFlag bit 1, so k = 1 to 4 already give the pairs
    // (1,0), (0,1), (1,1) and (0,0).
    q.Bind(15, (k & 1) != 0).Bind(16, k % 3).Bind(17, k % 13).Bind(18, 20 - k).Bind(19, k % 7);
    q.Bind(20, -40 + k).Bind(21, k % 19).Bind(22, k % 6).Bind(23, k % 5).Bind(24, (k & 8) != 0);
    q.Bind(25, -k * 1000).Bind(26, (k & 16) != 0).Bind(27, (k & 2) != 0).Bind(28, k % 4);
    q.Bind(29, QStringLiteral("Sess %1").arg(k)).Bind(30, k % 2).Bind(31, 10 + k);
    q.Bind(32, k % 3).Bind(33, sessionID).Run();
}

}  // namespace

// Helpers over EngineDbTest: programs are built in Db, written into Dir, read back as bytes with
// the free helpers below, and Counts shows whether an import wrote anything.
class ProgramFileTest : public EngineDbTest {
protected:
    /// A template of the given kind whose every session carries distinct values.
    int MakeTemplate(const QString& name, int days, bool customized, int customType) {
        // customized and customType choose the program's kind: true with 0 is treated as CUSTOM,
        // true with 1 as ER, and false as SR by the import and export tests. The fixed date
        // 2024-03-05 14:30:15 is what the offset test decodes.
        const int id = Db.CreateNewTherapy(
            name, days, "Comment of " + name, true, 3, "Alias " + name, 17, true, false,
            QDateTime(QDate(2024, 3, 5), QTime(14, 30, 15)), customized, customType);
        Db.InsertTherapyDays(id, 0, days, true);
        int k = 0;
        // k counts the sessions in ProgramSessions order, which the offset test relies on being
        // day by day, then session by session: day 2, session 3 is the 7th, so k = 7.
        for (const auto& r : Db.ProgramSessions(id)) FillSession(Db.Db(), r.SessionID, ++k);
        return id;
    }

    // The 6 and 0 come back as the integers at offsets 0 and 4; tag is the level the file is
    // marked with, which decides who may import it. A failed write fails the test, but the path is
    // still returned.
    QString Export(int programID, TAccessLevel tag, const QString& name = "p.dat") {
        const QString path = Dir.File(name);
        EXPECT_TRUE(Db.WriteProgramFile(path, programID, 6, 0, tag));
        return path;
    }

    // The file is removed after reading because the writer asks before replacing an existing file,
    // and every export uses the same name.
    QByteArray ExportBytes(int programID, TAccessLevel tag) {
        const QString path = Export(programID, tag);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QFile::remove(path);
        return bytes;
    }

    /// Rows of the three program tables, to show that a refused import wrote nothing.
    QString Counts() {
        // All three counts are joined into one string, so a single comparison covers every table
        // an import writes.
        return QStringLiteral("%1/%2/%3")
            .arg(Scalar("SELECT count(*) FROM Therapy"))
            .arg(Scalar("SELECT count(*) FROM TherapyDays"))
            .arg(Scalar("SELECT count(*) FROM Session"));
    }
};

namespace {

// Reads a little-endian 32-bit integer at byte offset at; the caller keeps four bytes available
// there.
int32_t I32(const QByteArray& b, int at) {
    return qFromLittleEndian<int32_t>(b.constData() + at);
}

// Reads a text field of at most 256 little-endian UTF-16 units and stops at the first zero unit; a
// field without a zero gives all 256 units. Surrogate halves are appended one by one and form
// their character again.
QString Utf16(const QByteArray& b, int at) {
    QString s;
    for (int i = 0; i < 256; ++i) {
        const auto unit = qFromLittleEndian<uint16_t>(b.constData() + at + 2 * i);
        if (unit == 0) break;
        s += QChar(unit);
    }
    return s;
}

// Start of the slot of day d, session s.
int SlotAt(int d, int s) {
    // The header takes 1827 bytes, then there are four slots of 1637 bytes per day. Day 2, session
    // 3 is slot 6: 1827 + 6 * 1637 = 11649. Day 20, session 4 is slot 79 at 131150 and ends at
    // 132787, the file's size.
    return 1827 + ((d - 1) * 4 + (s - 1)) * 1637;
}

unsigned ByteSum(const QByteArray& b) {
    // Sum of all bytes modulo 256; a valid file sums to 0xFF.
    unsigned sum = 0;
    for (char c : b) sum += static_cast<uchar>(c);
    return sum & 0xFFu;
}

/// Puts a right checksum into bytes changed on purpose, so that only the layout is wrong.
QByteArray Resealed(QByteArray b) {
    // Zeroing byte 12 first removes the old checksum from the sum. If the other bytes sum to 0x37,
    // byte 12 becomes 0xC8 and the whole file sums to 0xFF.
    b[12] = 0;
    b[12] = static_cast<char>(0xFF - ByteSum(b));
    return b;
}

}  // namespace

VELQUIN_ON_BOTH_ENGINES(ProgramFileTest);

// ---------------------------------------------------------------- the written bytes

TEST_P(ProgramFileTest, WrittenFileHasTheFieldsAtTheirOffsets) {
    const int id = MakeTemplate("Offsets", 3, true, 0);
    const QByteArray b = ExportBytes(id, LEVEL_3);
    ASSERT_EQ(b.size(), 132787);
    EXPECT_EQ(I32(b, 0), 6);
    EXPECT_EQ(I32(b, 4), 0);
    EXPECT_EQ(static_cast<uint32_t>(I32(b, 8)), 0x08000000u);
    EXPECT_EQ(ByteSum(b), 0xFFu) << "checksum: the sum of all bytes is 0xFF";
    // Bytes 13 to 262 are reserved and written as zero; MalformedFilesAreRefusedAndChangeNothing
    // refuses a file with one of them set.
    EXPECT_EQ(b.mid(13, 250), QByteArray(250, '\0'));

    EXPECT_EQ(Utf16(b, 263), "Offsets");
    EXPECT_EQ(I32(b, 775), 3);
    // The date is a double counting days: 14:30:15 is 52215 s, and 52215 / 86400 ≈ 0.6043 of a day
    // is added to the whole day count.
    double date;
    std::memcpy(&date, b.constData() + 779, 8);  // little-endian machine
    EXPECT_DOUBLE_EQ(date, 45356.0 + (14 * 3600 + 30 * 60 + 15) / 86400.0);  // 2024-03-05
    EXPECT_EQ(Utf16(b, 787), "Comment of Offsets");
    EXPECT_EQ(b.at(1299), 1);  // Template
    EXPECT_EQ(I32(b, 1300), 3);
    EXPECT_EQ(Utf16(b, 1304), "Alias Offsets");
    EXPECT_EQ(I32(b, 1816), 17);
    EXPECT_EQ(b.at(1820), 0);  // AutoPlay
    EXPECT_EQ(b.at(1821), 1);  // AllowReplay
    EXPECT_EQ(b.at(1822), 1);  // Customized
    // CustomType is the last header field; its four bytes end at 1827, where the first slot
    // begins.
    EXPECT_EQ(I32(b, 1823), 0);

    // Slot of day 2, session 3: the 7th session made, k = 7.
    const int s = SlotAt(2, 3);
    // Slot index 6 = (2 - 1) * 4 + (3 - 1).
    EXPECT_EQ(s, 1827 + 6 * 1637);
    EXPECT_EQ(I32(b, s), 107);                            // Duration
    // Each text field spans 512 bytes (Sourcepath at s + 4, Language at s + 516), which is 256
    // UTF-16 units; the emoji at the end takes two of them.
    EXPECT_EQ(Utf16(b, s + 4), "MÜ_7~Ä.wav \U0001F3B5");  // Sourcepath
    EXPECT_EQ(Utf16(b, s + 516), "Reading 3");            // Language
    EXPECT_EQ(I32(b, s + 1028), -7);                      // C1_1
    EXPECT_EQ(I32(b, s + 1040), 21);                      // C2_2
    EXPECT_EQ(b.at(s + 1052), 1);                         // Filtering (k & 4)
    // 7 is not a multiple of 3, so Stop_f keeps 5000 + 7.
    EXPECT_EQ(I32(b, s + 1065), 5007);                    // Stop_f
    EXPECT_EQ(b.at(s + 1069), 1);                         // ReverseSweep (k & 1)
    EXPECT_EQ(I32(b, s + 1078), 13);                      // Balance
    EXPECT_EQ(I32(b, s + 1086), -33);                     // StartVol
    // 7 & 8 is 0, while 7 & 2 sets RepeatFlag below.
    EXPECT_EQ(b.at(s + 1102), 0);                         // MicFlag (k & 8)
    EXPECT_EQ(I32(b, s + 1103), -7000);                   // HSOffset
    EXPECT_EQ(b.at(s + 1108), 1);                         // RepeatFlag (k & 2)
    EXPECT_EQ(I32(b, s + 1109), 3);                       // MicTime_ID
    EXPECT_EQ(Utf16(b, s + 1113), "Sess 7");              // SessName
    EXPECT_EQ(I32(b, s + 1625), 1);                       // Gating
    EXPECT_EQ(I32(b, s + 1629), 17);                      // TrackDur
    EXPECT_EQ(I32(b, s + 1633), 1);                       // BoneAir
    // A null Stop_f (k = 3: day 1, session 3) travels as 0.
    EXPECT_EQ(I32(b, SlotAt(1, 3) + 1065), 0);
    // Days 4 to 20 are zero.
    EXPECT_EQ(b.mid(SlotAt(4, 1)), QByteArray(132787 - SlotAt(4, 1), '\0'));
}

TEST_P(ProgramFileTest, LongTextsAreCutInsideTheirFieldAndLongProgramsAtTwentyDays) {
    // The name and alias are replaced below; the template's other fields are those MakeTemplate
    // gives.
    const int id = MakeTemplate("P", 1, true, 0);
    // 300 units; and a name whose 255th unit would be the first half of a surrogate pair. A
    // server's name and alias hold 255 characters at most and refuse more: there the longest
    // texts it takes are written.
    const bool server = GetParam() == TDbEngine::PostgreSQL;
    if (server) {
        // On the server a 256-character name is refused with TDbError, so the test stays within
        // 255.
        EXPECT_THROW(Db.SetProgramName(id, QString(256, u'n'), QString()), TDbError);
    }
    // 254 'n' then a two-unit character would take units 255 and 256, but the field keeps 255
    // units plus a terminator. The writer drops the whole pair instead of its first half, and
    // everything after it.
    Db.SetProgramName(id,
                      QString(254, u'n') + QStringLiteral("\U0001F3B5") +
                          (server ? QString() : QStringLiteral("tail")),
                      QString(server ? 255 : 300, u'a'));
    // DayCount 25 is more than the file's 20 days: the writer writes 20 and fills up to the last
    // slot, day 20 session 4.
    Db.Db().Exec(QStringLiteral("UPDATE Therapy SET DayCount = 25"));
    Db.InsertTherapyDays(id, 1, 25, true);
    const QByteArray b = ExportBytes(id, LEVEL_4);
    ASSERT_EQ(b.size(), 132787);
    EXPECT_EQ(Utf16(b, 263), QString(254, u'n')) << "the pair is not split";
    EXPECT_EQ(Utf16(b, 1304), QString(255, u'a'));
    // Bytes 1814 and 1815 keep the alias's zero terminator, right before the field at 1816.
    EXPECT_EQ(b.mid(1304 + 510, 2), QByteArray(2, '\0')) << "terminating zero kept";
    EXPECT_EQ(I32(b, 1816), 17) << "the next field is intact";
    EXPECT_EQ(I32(b, 775), 20);
    EXPECT_NE(I32(b, SlotAt(20, 4)), 0);
    EXPECT_EQ(ByteSum(b), 0xFFu);
}

TEST(ProgramFileDates, DaysSince1899) {
    const struct {
        QDateTime Value;
        double Days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(12, 0)), 0.5},
        {QDateTime(QDate(2024, 1, 1), QTime(6, 0)), 45292.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(1800, 1, 1), QTime(18, 0)), -36522.75},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeToFileDays(c.Value), c.Days) << c.Days;
        const QDateTime back = FileDaysToDateTime(c.Days);
        EXPECT_EQ(back.date(), c.Value.date()) << c.Days;
        EXPECT_EQ(back.time(), c.Value.time()) << c.Days;
    }
    // An invalid date is written as 0.0, and 0.0 reads back as invalid, so 1899-12-30 00:00 cannot
    // be carried as a date.
    EXPECT_EQ(DateTimeToFileDays(QDateTime()), 0.0);
    EXPECT_FALSE(FileDaysToDateTime(0.0).isValid());
    // NaN and a day count far out of range both read back as invalid instead of as some date.
    EXPECT_FALSE(FileDaysToDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(FileDaysToDateTime(1e12).isValid());
}

// ---------------------------------------------------------------- round trip

TEST_P(ProgramFileTest, ExportAndImportKeepEverySessionField) {
    const int id = MakeTemplate("Round trip", 3, true, 0);
    // Day 2 keeps only its session 2.
    for (int s : {1, 3, 4})
        Db.Db().Exec(
            QStringLiteral("DELETE FROM Session WHERE ID = %1").arg(Db.GetSessionID(id, 2, s)));
    const QString file = Export(id, LEVEL_4);

    // The import goes into a second practice in its own folder, so the source program and its rows
    // stay apart from the imported ones.
    TempDir other;
    TModuleOn practice(other.Path());
    ASSERT_TRUE(practice.Db.DataModuleCreate());
    const TProgramImportResult r = practice.Db.ReadProgramFile(file, LEVEL_4);
    ASSERT_EQ(r.Outcome, TProgramImport::Imported) << r.Message.toStdString();
    EXPECT_EQ(r.List, TProgramKind::CUSTOM);
    EXPECT_TRUE(r.Customized);
    EXPECT_EQ(r.CustomType, 0);
    // A successful import shows no message box.
    EXPECT_TRUE(practice.Boxes.Shown.empty());

    const auto row = practice.Db.GetTherapy(r.ProgramID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Name, "Round trip");
    EXPECT_EQ(row->DayCount, 3);
    EXPECT_EQ(row->Comment, "Comment of Round trip");
    EXPECT_TRUE(row->Template);
    EXPECT_EQ(row->Status, 3);
    EXPECT_EQ(row->AliasTherapyName, "Alias Round trip");
    // The source ID is not carried: the imported program gets -1.
    EXPECT_EQ(row->SourceID, -1);
    EXPECT_FALSE(row->AutoPlay);
    EXPECT_TRUE(row->AllowReplay);
    EXPECT_TRUE(row->Customized);
    // The creation time survives to the second through the day fraction.
    EXPECT_EQ(row->CreateDate.toString(Qt::ISODate), "2024-03-05T14:30:15");

    for (int d = 1; d <= 3; ++d)
        for (int s = 1; s <= 4; ++s) {
            QStringList expected = SlotValues(Db.Db(), id, d, s);
            // Slots the source had no session for travel as zeros and are imported as all-zero
            // sessions, which is why 12 sessions exist at the end, not 9.
            if (expected.isEmpty()) expected = ZeroSlot();
            EXPECT_EQ(SlotValues(practice.Db.Db(), r.ProgramID, d, s), expected)
                << "day " << d << " session " << s;
        }
    EXPECT_EQ(practice.Db.ProgramSessions(r.ProgramID).size(), 12u);
}

TEST_P(ProgramFileTest, NullProgramValuesTravelAsZero) {
    // Every column is null except Template and Customized, which are set to '1' and checked below.
    Db.Db()
        .Prepare(QStringLiteral(
            "INSERT INTO Therapy (Name,DayCount,CreateDate,Comment,Template,Status,"
            "AliasTherapyName,Source_ID,AutoPlay,AllowReplay,Customized,CustomType) VALUES "
            "(NULL,NULL,NULL,NULL,'1',NULL,NULL,NULL,NULL,NULL,'1',NULL)"))
        .Run();
    const int id = static_cast<int>(Db.Db().LastInsertRowId());
    const QByteArray b = ExportBytes(id, LEVEL_1);
    ASSERT_EQ(b.size(), 132787);
    // Offsets 263 to 1826 hold the program's own fields from the name to CustomType; once the two
    // flags are cleared the block must be all zero, so null numbers, texts and the date all travel
    // as 0.
    QByteArray block = b.mid(263, 1827 - 263);
    EXPECT_EQ(block.at(1299 - 263), 1);  // Template
    EXPECT_EQ(block.at(1822 - 263), 1);  // Customized
    block[1299 - 263] = block[1822 - 263] = 0;
    EXPECT_EQ(block, QByteArray(1827 - 263, '\0'));
}

// ---------------------------------------------------------------- import rules

TEST_P(ProgramFileTest, ImportFollowsTheLevelTagAndTheKindRules) {
    // The letter gives the kind (C CUSTOM, E ER with type 1, S SR from customized false, X type 7)
    // and the digit gives the level the file is tagged with.
    const QByteArray custom4 = ExportBytes(MakeTemplate("C4", 2, true, 0), LEVEL_4);
    const QByteArray custom1 = ExportBytes(MakeTemplate("C1", 2, true, 0), LEVEL_1);
    const QByteArray er1 = ExportBytes(MakeTemplate("E1", 2, true, 1), LEVEL_1);
    const QByteArray sr1 = ExportBytes(MakeTemplate("S1", 2, false, 0), LEVEL_1);
    const QByteArray other1 = ExportBytes(MakeTemplate("X1", 2, true, 7), LEVEL_1);
    // Only the Template byte is cleared, and the file is resealed so that the checksum does not
    // refuse it first.
    QByteArray noTemplate1 = custom1;
    noTemplate1[1299] = 0;
    noTemplate1 = Resealed(noTemplate1);

    const struct {
        const char* Name;
        const QByteArray& File;
        TAccessLevel Level;
        TProgramImport Outcome;
        QString Message;
        TProgramKind List;
    } cases[] = {
        {"CUSTOM@L4 at L1",
         custom4,
         LEVEL_1,
         TProgramImport::LevelRefused,
         "Importing this program is not allowed for Level 1!",
         {}},
        {"CUSTOM@L4 at L2",
         custom4,
         LEVEL_2,
         TProgramImport::LevelRefused,
         "Importing this program is not allowed for Level 2!",
         {}},
        {"CUSTOM@L4 at L3",
         custom4,
         LEVEL_3,
         TProgramImport::LevelRefused,
         "Importing this program is not allowed for Level 3!",
         {}},
        {"CUSTOM@L4 at L4", custom4, LEVEL_4, TProgramImport::Imported, "", TProgramKind::CUSTOM},
        {"CUSTOM@L4 at Admin", custom4, LEVEL_ADMIN, TProgramImport::NotImported, "", {}},
        {"CUSTOM@L1 at L0",
         custom1,
         LEVEL_0,
         TProgramImport::LevelRefused,
         "Importing this program is not allowed for Level 0!",
         {}},
        {"CUSTOM@L1 at L1", custom1, LEVEL_1, TProgramImport::Imported, "", TProgramKind::CUSTOM},
        {"ER@L1 at L1",
         er1,
         LEVEL_1,
         TProgramImport::KindRefused,
         "Importing ER programs is not allowed!",
         {}},
        {"ER@L1 at L2", er1, LEVEL_2, TProgramImport::Imported, "", TProgramKind::ER},
        {"ER@L1 at L4", er1, LEVEL_4, TProgramImport::Imported, "", TProgramKind::ER},
        {"ER@L1 at Admin", er1, LEVEL_ADMIN, TProgramImport::NotImported, "", {}},
        {"SR@L1 at L1",
         sr1,
         LEVEL_1,
         TProgramImport::KindRefused,
         "Importing SR programs is not allowed!",
         {}},
        {"SR@L1 at L3",
         sr1,
         LEVEL_3,
         TProgramImport::KindRefused,
         "Importing SR programs is not allowed!",
         {}},
        {"SR@L1 at Admin", sr1, LEVEL_ADMIN, TProgramImport::NotImported, "", {}},
        // A customized type no list shows arrives as CUSTOM, not as a program nobody sees.
        {"type 7 at L1", other1, LEVEL_1, TProgramImport::Imported, "", TProgramKind::CUSTOM},
        // Likewise a file whose Template flag is off arrives as a template, not without list.
        {"no template at L1", noTemplate1, LEVEL_1, TProgramImport::Imported, "",
         TProgramKind::CUSTOM},
    };
    // Across the cases: a file tagged L4 needs level 4, ER needs level 2 or more, SR is refused at
    // levels 1 and 3, and at Admin every file ends as NotImported with no message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case writes in.dat over the previous case's file.
        const QString file = Dir.Write("in.dat", c.File);
        Boxes.Clear();
        const QString before = Counts();
        const TProgramImportResult r = Db.ReadProgramFile(file, c.Level);
        EXPECT_EQ(r.Outcome, c.Outcome);
        EXPECT_EQ(r.Message, c.Message);
        // An empty Message means no box at all; otherwise exactly one Information box shows the
        // same text as the result.
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(Boxes.Shown.empty());
        } else {
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Information);
            EXPECT_EQ(Boxes.Shown[0].Text, c.Message);
        }
        // A refusal leaves every count unchanged, ProgramID -1 and Customized false.
        if (c.Outcome != TProgramImport::Imported) {
            EXPECT_EQ(Counts(), before) << "nothing may be written";
            EXPECT_EQ(r.ProgramID, -1);
            EXPECT_FALSE(r.Customized);
            continue;
        }
        EXPECT_EQ(r.List, c.List);
        const auto row = Db.GetTherapy(r.ProgramID);
        ASSERT_TRUE(row);
        // It shows in that list's tree.
        const auto listed =
            c.List == TProgramKind::ER ? Db.CRProgramList() : Db.CustomProgramList();
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                [&](const TTherapyRow& t) { return t.ID == r.ProgramID; }));
        EXPECT_EQ(row->DayCount, 2);
        // Layout lists each slot as day.session, so two days give all eight slots.
        EXPECT_EQ(Layout(r.ProgramID),
                  QStringList({"1.1", "1.2", "1.3", "1.4", "2.1", "2.2", "2.3", "2.4"}));
    }
}

TEST_P(ProgramFileTest, LevelOneImportsWithoutMicrophone) {
    const int id = MakeTemplate("Mic", 1, true, 0);
    // Afterwards day 1, session 2 reads MicFlag 1, MicTime_ID 2 and RepeatFlag 1, as the first
    // expectation shows.
    Db.SetMicParamsForSession(id, 1, 2, 2, true, true);  // "30R"
    const QString file = Export(id, LEVEL_1);
    // Each import of the same file creates a program of its own.
    const auto r1 = Db.ReadProgramFile(file, LEVEL_1);
    const auto r2 = Db.ReadProgramFile(file, LEVEL_2);
    ASSERT_EQ(r1.Outcome, TProgramImport::Imported);
    ASSERT_EQ(r2.Outcome, TProgramImport::Imported);
    // Formats each session of day 1 as MicFlag:MicTime_ID:RepeatFlag.
    auto mic = [&](int program) {
        QStringList out;
        for (const TSessionRow& r : Db.Sessions4Prog(program, 1))
            out << QStringLiteral("%1:%2:%3")
                       .arg(int(r.MicFlag))
                       .arg(r.MicTime_ID)
                       .arg(int(r.RepeatFlag));
        return out.join(u' ');
    };
    // Session 2 had the microphone on; sessions 1, 3, 4 as MakeTemplate left them (k & 8 is 0).
    EXPECT_EQ(mic(id), "0:1:0 1:2:1 0:3:1 0:0:0");
    // At level 1 the session that had the microphone on loses MicFlag and MicTime_ID (2 becomes 0)
    // but keeps RepeatFlag; sessions 1 and 3, whose flag was off, keep their MicTime_ID.
    EXPECT_EQ(mic(r1.ProgramID), "0:1:0 0:0:1 0:3:1 0:0:0");
    // Level 2 keeps every microphone value.
    EXPECT_EQ(mic(r2.ProgramID), mic(id));
}

// ---------------------------------------------------------------- broken files

TEST_P(ProgramFileTest, AnyChangedByteIsReportedAsCorrupt) {
    const QByteArray good = ExportBytes(MakeTemplate("Good", 3, true, 0), LEVEL_1);
    // The offsets reach the level tag, the checksum byte itself, the reserved area, name,
    // DayCount, Template, CustomType, the first slot, the last byte of day 3 session 4, the first
    // unused slot and the file's last byte.
    for (int at : {0, 8, 12, 13, 263, 775, 1299, 1823, SlotAt(1, 1), SlotAt(3, 4) + 1636,
                   SlotAt(4, 1), 132786}) {
        SCOPED_TRACE(at);
        QByteArray bad = good;
        // Adding 1 changes the byte sum by exactly 1 modulo 256, even when 0xFF wraps to 0x00, so
        // the checksum fails whatever the byte was.
        bad[at] = static_cast<char>(bad[at] + 1);
        const QString file = Dir.Write("bad.dat", bad);
        Boxes.Clear();
        const QString before = Counts();
        const auto r = Db.ReadProgramFile(file, LEVEL_4);
        EXPECT_EQ(r.Outcome, TProgramImport::Corrupt);
        EXPECT_EQ(Boxes.Texts(), QStringList{"Could not import program, data corrupt!"});
        EXPECT_EQ(Counts(), before);
    }
}

TEST_P(ProgramFileTest, MalformedFilesAreRefusedAndChangeNothing) {
    const QByteArray good = ExportBytes(MakeTemplate("Good", 3, true, 0), LEVEL_1);
    // Both builders reseal the file, so only the changed field is wrong and the checksum does not
    // refuse it first.
    auto withInt = [&](int at, int32_t v) {
        QByteArray b = good;
        qToLittleEndian<int32_t>(v, b.data() + at);
        return Resealed(b);
    };
    auto withByte = [&](int at, char v) {
        QByteArray b = good;
        b[at] = v;
        return Resealed(b);
    };
    const QString corrupt = "Could not import program, data corrupt!";
    // Shown after the file's path, which the loop puts in front of it.
    const QString wrongSize =
        " is not a program data file: it holds %1 bytes, a program data "
        "file 132787.";
    // All 256 units of the name field are 'x', so no terminator lies inside the field.
    QByteArray unterminated = good;
    for (int i = 0; i < 256; ++i)
        qToLittleEndian<uint16_t>(u'x', unterminated.data() + 263 + 2 * i);
    QByteArray noise(132787, '\0');
    // A fixed pattern of the right size: after resealing, only the layout can refuse it.
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) >> 3);
    double nan = std::numeric_limits<double>::quiet_NaN();
    QByteArray nanDate = good;
    // NaN placed where the creation date is stored.
    std::memcpy(nanDate.data() + 779, &nan, 8);

    const struct {
        const char* Name;
        QByteArray Bytes;
        TProgramImport Outcome;
        QString Message;  // a leading blank: after the file's name
    } cases[] = {
        {"empty", {}, TProgramImport::NotDataFile, wrongSize.arg(0)},
        {"short by one", Resealed(good.left(132786)), TProgramImport::NotDataFile,
         wrongSize.arg(132786)},
        {"all zero", QByteArray(132787, '\0'), TProgramImport::Corrupt, corrupt},
        {"another layout", Resealed(noise), TProgramImport::Corrupt, corrupt},
        {"21 days", withInt(775, 21), TProgramImport::Corrupt, corrupt},
        {"-1 days", withInt(775, -1), TProgramImport::Corrupt, corrupt},
        {"fewer days than slots", withInt(775, 2), TProgramImport::Corrupt, corrupt},
        {"unterminated name", Resealed(unterminated), TProgramImport::Corrupt, corrupt},
        {"data after a text's end", withByte(263 + 300, 'x'), TProgramImport::Corrupt, corrupt},
        {"flag 2", withByte(1822, 2), TProgramImport::Corrupt, corrupt},
        {"reserved header byte", withByte(100, 1), TProgramImport::Corrupt, corrupt},
        {"unknown level tag", withInt(8, 0x1234), TProgramImport::Corrupt, corrupt},
        {"date no number", Resealed(nanDate), TProgramImport::Corrupt, corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Dir.Write("bad.dat", c.Bytes);
        Boxes.Clear();
        const QString before = Counts();
        const auto r = Db.ReadProgramFile(file, LEVEL_4);
        EXPECT_EQ(r.Outcome, c.Outcome);
        // Size messages begin with a blank and get the file's path in front; the other messages
        // are compared as they are.
        const QString expected = c.Message.startsWith(u' ') ? file + c.Message : c.Message;
        EXPECT_EQ(Boxes.Texts(), QStringList{expected});
        EXPECT_EQ(r.Message, expected);
        EXPECT_EQ(Counts(), before);
    }
    // The unchanged file still imports: the cases above fail for their one fault.
    EXPECT_EQ(Db.ReadProgramFile(Dir.Write("good.dat", good), LEVEL_4).Outcome,
              TProgramImport::Imported);
}

TEST_P(ProgramFileTest, EveryAcceptedFileIsExactlyWhatTheWriterWouldWrite) {
    // Damaged files with a right checksum: whatever the reader accepts, it has read whole, so
    // writing it again gives the same bytes; everything else is refused. Never a crash.
    const QByteArray good = ExportBytes(MakeTemplate("Fuzz", 2, true, 0), LEVEL_2);
    // Fixed seed, so every run tries the same 3000 files.
    std::mt19937 random(20240305);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray b = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Mostly the used part of the file, where a change can still be a valid value.
            const int at = static_cast<int>(random() % (random() % 4 ? SlotAt(3, 1) : 132787));
            // Usually a random byte; otherwise 0 or 1, which keeps flag bytes valid often enough
            // for many files to pass.
            b[at] = static_cast<char>(random() % 3 ? random() : random() % 2);
        }
        // Resealing makes the checksum correct, so acceptance depends on the layout alone.
        b = Resealed(b);
        const TProgramFileDecoded d = DecodeProgramFile(b);
        // Decoding gives an image exactly when it reports no fault.
        ASSERT_EQ(d.Image.has_value(), d.Fault == TProgramFileFault::None);
        if (!d.Image) continue;
        ++accepted;
        // Re-encoding has to give back the very same bytes: the reader neither drops nor alters
        // anything it accepts.
        ASSERT_TRUE(EncodeProgramFile(*d.Image) == b) << "round " << round;
    }
    // More than 100 accepted files means the round trip has been checked on many changed files,
    // not just on a few.
    EXPECT_GT(accepted, 100);
}

TEST_P(ProgramFileTest, MissingOrUnreadableFiles) {
    // A missing file gives FileMissing and shows no box.
    Boxes.Clear();
    EXPECT_EQ(Db.ReadProgramFile(Dir.File("none.dat"), LEVEL_4).Outcome,
              TProgramImport::FileMissing);
    EXPECT_TRUE(Boxes.Shown.empty());
    // Only a regular file of sane size is opened: none of these is read or waited for.
    TempDir other;
    ASSERT_TRUE(MakeFifo(other.File("fifo.dat")));
    ASSERT_TRUE(MakeEndlessDevice(other.File("zero.dat")));
    {
        QFile huge(other.File("huge.dat"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte past PROGRAM_FILE_READ_LIMIT, which the expected message shows to be 16777216.
        ASSERT_TRUE(huge.resize(PROGRAM_FILE_READ_LIMIT + 1));  // sparse: costs no disk
    }
    const struct {
        QString Path;
        QString Text;
    } cases[] = {
        {Dir.Path(), Dir.Path() + " is not a regular file."},
        {other.File("fifo.dat"), other.File("fifo.dat") + " is not a regular file."},
        {other.File("zero.dat"), other.File("zero.dat") + " is not a regular file."},
        {other.File("huge.dat"), other.File("huge.dat") + " is larger than 16777216 bytes."},
    };
    for (const auto& c : cases) {
        Boxes.Clear();
        TProgramImportResult r;
        // Each read has to finish within EndsWithin's 5000 bound, which is given the FIFO's path.
        EXPECT_TRUE(EndsWithin([&] { r = Db.ReadProgramFile(c.Path, LEVEL_4); }, 5000,
                               {other.File("fifo.dat")}));
        // All four cases end as Unreadable with exactly one Error box naming the path.
        EXPECT_EQ(r.Outcome, TProgramImport::Unreadable);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Error);
        EXPECT_EQ(Boxes.Shown[0].Text, c.Text);
    }
}

// Bytes beyond the file's 132787 are ignored: a padded file imports as the program it holds.
TEST_P(ProgramFileTest, BytesBeyondTheImageAreIgnored) {
    // A two-day program tagged L1, imported at L4.
    const QByteArray good = ExportBytes(MakeTemplate("Padded", 2, true, 0), LEVEL_1);
    for (const QByteArray& tail :
         {QByteArray(1, '\0'), QByteArray(1, 'x'), QByteArray(200000, '\x5a')}) {
        SCOPED_TRACE(tail.size());
        Boxes.Clear();
        const auto r = Db.ReadProgramFile(Dir.Write("padded.dat", good + tail), LEVEL_4);
        ASSERT_EQ(r.Outcome, TProgramImport::Imported) << Boxes.Texts().join('|').toStdString();
        EXPECT_TRUE(Boxes.Shown.empty());
        EXPECT_EQ(Db.GetTherapy(r.ProgramID)->Name, "Padded");
        // Two days of four slots give 8 sessions.
        EXPECT_EQ(Db.ProgramSessions(r.ProgramID).size(), 8u);
    }
}

TEST_P(ProgramFileTest, AnImportThatFailsHalfwayLeavesNothingBehind) {
    const QString file = Export(MakeTemplate("Half", 3, true, 0), LEVEL_1);
    // On both engines, inserting the TherapyDays row of day 3 fails after days 1 and 2 have been
    // inserted.
    if (GetParam() == TDbEngine::PostgreSQL)
        Db.Db().Exec(QStringLiteral(
            "CREATE FUNCTION fail_day3() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN IF "
            "NEW.Day_Nr = 3 THEN RAISE EXCEPTION 'disk full'; END IF; RETURN NEW; END $f$; "
            "CREATE TRIGGER fail_day3 AFTER INSERT ON TherapyDays FOR EACH ROW EXECUTE FUNCTION "
            "fail_day3();"));
    else
        Db.Db().Exec(QStringLiteral(
            "CREATE TRIGGER fail_day3 AFTER INSERT ON TherapyDays WHEN NEW.Day_Nr = 3 BEGIN "
            "SELECT RAISE(ABORT, 'disk full'); END;"));
    const QString before = Counts();
    // The TDbError reaches the caller; equal counts afterwards show that the program row, days 1
    // and 2 and their sessions were all taken back.
    EXPECT_THROW(Db.ReadProgramFile(file, LEVEL_4), TDbError);
    EXPECT_EQ(Counts(), before);
    // No transaction is left open after the failure.
    EXPECT_FALSE(Db.Db().InTransaction());
}

// ---------------------------------------------------------------- writer and export check

TEST_P(ProgramFileTest, WriterAsksBeforeReplacingAndNeverLeavesAHalfFile) {
    const int id = MakeTemplate("W", 1, true, 0);
    const QString path = Dir.Write("p.dat", "old");
    // Answers supplies the reply to the overwrite question.
    Boxes.Answers = {MB_No};
    EXPECT_FALSE(Db.WriteProgramFile(path, id, 6, 0, LEVEL_4));
    EXPECT_EQ(Boxes.Texts(), QStringList{"File already exists! Overwrite (y/n)"});
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Confirmation);
    // Declined: the file keeps its old contents.
    EXPECT_EQ(Dir.Read("p.dat"), "old");

    Boxes.Clear();
    Boxes.Answers = {MB_Yes};
    EXPECT_TRUE(Db.WriteProgramFile(path, id, 6, 0, LEVEL_4));
    // Accepted: the file is replaced by a full image.
    EXPECT_EQ(QFileInfo(path).size(), 132787);

    Boxes.Clear();
    // There is no program 999: the call returns false, shows nothing and creates no file.
    EXPECT_FALSE(Db.WriteProgramFile(Dir.File("q.dat"), 999, 6, 0, LEVEL_4));
    EXPECT_TRUE(Boxes.Shown.empty()) << "no program: nothing written, nothing said";
    EXPECT_FALSE(QFileInfo::exists(Dir.File("q.dat")));

    const QString unwritable = Dir.File("no/such/folder/p.dat");
    EXPECT_FALSE(Db.WriteProgramFile(unwritable, id, 6, 0, LEVEL_4));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].Kind, MsgKind::Error);
    // The error text is "Could not write", the path, a colon, then a reason.
    EXPECT_TRUE(Boxes.Shown[0].Text.startsWith("Could not write " + unwritable + ": "));
}

TEST_P(ProgramFileTest, OnlyCustomTemplatesMayBeExported) {
    // A client for the client's copy of the custom program below.
    const int client = Db.InsertClient("Doe", "Jane", "");
    const int custom = MakeTemplate("C", 1, true, 0);
    const struct {
        int ID;
        bool Allowed;
        QString Refusal;
    } cases[] = {
        {custom, true, ""},
        {MakeTemplate("S", 1, false, 0), false, "Export of SR programs is not allowed!"},
        {MakeTemplate("E", 1, true, 1), false, "Export of ER programs is not allowed!"},
        {Db.InsertClientProgram(custom, client, "Own", "", QDateTime::currentDateTime()), false,
         "Only CUSTOM programs can be exported."},
        {4711, false, "There is no program with ID 4711."},
    };
    for (const auto& c : cases) {
        const TProgramExportCheck check = Db.CheckProgramExport(c.ID);
        EXPECT_EQ(check.Allowed, c.Allowed) << c.ID;
        EXPECT_EQ(check.Refusal, c.Refusal) << c.ID;
        // Program is filled for any existing ID, refused or not; only the unknown ID 4711 leaves
        // it empty.
        EXPECT_EQ(check.Program.has_value(), c.ID != 4711);
    }
    EXPECT_EQ(Db.CheckProgramExport(custom).Program->Name, "C");
    // The check shows no box: refusals only come back in Refusal.
    EXPECT_TRUE(Boxes.Shown.empty());
}

// ---------------------------------------------------------------- list order

TEST_P(ProgramFileTest, TemplateListsSortAsTheTreesShowThem) {
    auto rows = [](std::initializer_list<std::pair<int, const char*>> list) {
        std::vector<TTherapyRow> out;
        for (const auto& [id, name] : list) {
            TTherapyRow r;
            r.ID = id;
            r.Name = QString::fromUtf8(name);
            out.push_back(r);
        }
        return out;
    };
    auto ids = [](const std::vector<TTherapyRow>& list) {
        QList<int> out;
        for (const auto& r : list) out << r.ID;
        return out;
    };
    // SR rows with empty names, so only StandardSort.txt can order them.
    auto sr = rows({{1, ""}, {2, ""}, {3, ""}, {4, ""}});
    // The sort file lists IDs 3 and then 1, one per CRLF-ended line.
    LoadStandardSort(DataDef, Dir.Write("StandardSort.txt", "3\r\n1\r\n"));
    SortTemplateList(sr, TProgramKind::SR, DataDef);
    // IDs 2 and 4 are missing from the file and come first in their input order, then 3 and 1 in
    // the file's order.
    EXPECT_EQ(ids(sr), QList<int>({2, 4, 3, 1})) << "unlisted first, in query order";

    auto custom = rows({{1, "beta"}, {2, "Alpha"}, {3, "alpha"}, {4, "Gamma"}});
    SortTemplateList(custom, TProgramKind::CUSTOM, DataDef);
    // Names compare without case: Gamma comes after beta, and Alpha comes before alpha as the
    // expected order shows.
    EXPECT_EQ(ids(custom), QList<int>({2, 3, 1, 4}));
}
