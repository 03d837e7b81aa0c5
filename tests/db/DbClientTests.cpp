// Clients, client programs and devices in storage.
#include "DbFixture.h"

using namespace velquin;
using namespace velquin::test;

using DbClient = EngineDbTest;
VELQUIN_ON_BOTH_ENGINES(DbClient);

// A client program takes the template's fields, is not a template, starts with status 0 and gets
// no sessions of its own.
TEST_P(DbClient, ClientProgramCopiesTemplateRowWithoutDays) {
    const int tmpl =
        Db.CreateNewTherapy("Tmpl", 3, "note", true, 0, "", -1, true, true, {}, false, 0);
    const int client = Db.InsertClient("Doe", "John", "JD");
    const QDateTime when(QDate(2026, 12, 1), QTime(9, 0));
    const int prog = Db.InsertClientProgram(tmpl, client, "Tmpl", "My program", when);
    const auto row = Db.GetTherapy(prog);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ClientID, client);
    EXPECT_EQ(row->SourceID, tmpl);
    EXPECT_FALSE(row->Template);
    EXPECT_EQ(row->Status, 0);
    EXPECT_TRUE(row->AutoPlay);
    EXPECT_TRUE(row->AllowReplay);
    EXPECT_EQ(row->DayCount, 3);
    EXPECT_EQ(row->Comment, "note");
    EXPECT_EQ(row->AliasTherapyName, "My program");
    EXPECT_EQ(row->CreateDate, when);
    EXPECT_EQ(ProgramKind(*row), TProgramKind::Client);
    EXPECT_TRUE(Db.ProgramSessions(prog).empty());
    EXPECT_EQ(Db.ClientPrograms(client).size(), 1u);
    // A template ID that does not exist yields -1.
    EXPECT_EQ(Db.InsertClientProgram(9999, client, "x", "y", when), -1);
}

TEST_P(DbClient, DeleteClientRemovesProgramsSessionsAndClientOnly) {
    const int tmpl =
        Db.CreateNewTherapy("Tmpl", 2, "", true, 0, "", -1, false, false, {}, false, 0);
    Db.InsertTherapyDays(tmpl, 0, 2, true);
    const int device = Db.InsertDevice("SER1", "1.0", "Practice", "");
    const int client = Db.InsertClient("Doe", "John", "");
    const int other = Db.InsertClient("Roe", "Ann", "");
    Db.SetClientDevice(client, device);
    for (int c : {client, client, other}) {
        const int p = Db.InsertClientProgram(tmpl, c, "Tmpl", "", {});
        Db.CopyTherapyDays(tmpl, p, 2);
    }
    // Four programs exist here: the template and three copies. Together with the 16 left after the
    // delete, 32 gives 8 sessions for each program.
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 32);
    Db.DeleteClient(client);
    EXPECT_FALSE(Db.GetPatient(client));
    EXPECT_TRUE(Db.ClientPrograms(client).empty());
    EXPECT_EQ(Db.ClientPrograms(other).size(), 1u);
    // Of the 32 sessions, the client's two programs took 16. The 16 left belong to the template
    // and to the other client's program.
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 16);
    EXPECT_EQ(Scalar("SELECT count(*) FROM TherapyDays"), 16);
    // Deleting a client does not delete the device assigned to it.
    EXPECT_TRUE(Db.GetDevice(device));
}

TEST_P(DbClient, DevicesBySerial) {
    EXPECT_EQ(Db.GetDeviceIDBySerial("nope"), -1);
    const int a = Db.InsertDevice("A-1", "2.1", "ORVANNE", "");
    EXPECT_EQ(Db.GetDeviceIDBySerial("A-1"), a);
    Db.UpdateDevice(a, "A-1", "3.0", "Practice", "");
    EXPECT_EQ(Db.GetDevice(a)->Firmware, "3.0");
    EXPECT_EQ(Db.GetDevice(a)->OwnerInfo1, "Practice");
    Db.DeleteDevice(a);
    // After a delete, a lookup by serial returns -1, just as it did before the insert.
    EXPECT_EQ(Db.GetDeviceIDBySerial("A-1"), -1);
}

TEST_P(DbClient, OwnerCountLeavesOutTheMakerAndDevicesWithoutOwner) {
    // null = no owner column value at all; "" is what registering a connected device writes.
    const std::optional<QString> none;
    const QString maker = "ORVANNE";
    struct Case {
        std::vector<std::optional<QString>> Owners;
        int Count;
    };
    // Each case lists owner values and the count expected. The maker, an empty value, blanks and a
    // missing value are not counted, but the maker with a trailing space is, so only blank owners
    // are trimmed.
    for (const Case& c : {
             Case{{}, 0},
             Case{{maker, maker, maker, QString("")}, 0},
             Case{{maker, QString(""), QString(""), none, QString("  ")}, 0},
             Case{{maker, QString(""), QString("Practice")}, 1},
             Case{{maker, QString("Practice"), QString("Clinic"), maker + " "}, 3},
         }) {
        // The table is emptied for each case, so counts do not carry over between cases.
        Db.Db().Exec("DELETE FROM Device");
        int n = 0;
        for (const auto& owner : c.Owners) {
            // Serials restart at "1" in each case and stay unique within it.
            const QString serial = QString::number(++n);
            if (owner)
                Db.InsertDevice(serial, "2.1", *owner, "");
            else
                Db.Db().Prepare("INSERT INTO Device (Serial) VALUES (?1)").Bind(1, serial).Run();
        }
        EXPECT_EQ(Db.GetDeviceOwnerCount(), c.Count) << c.Owners.size() << " devices";
    }
}

TEST_P(DbClient, ClientRowsRoundTripAndPickerOrder) {
    const int b = Db.InsertClient("Brown", "Zoe", "ZB");
    Db.InsertClient("Adams", "", "");
    auto row = *Db.GetPatient(b);
    row.City = QString::fromUtf8("Zürich");
    row.Birthdate = QDateTime(QDate(1990, 5, 6), QTime(0, 0));
    row.Def_Balance = 7;
    // The quotes check that stored text round trips unchanged, as the accented city name does.
    row.Comment = "a \"quoted\" comment";
    Db.UpdateClient(row);
    const auto back = *Db.GetPatient(b);
    EXPECT_EQ(back.City, row.City);
    EXPECT_EQ(back.Birthdate, row.Birthdate);
    EXPECT_EQ(back.Def_Balance, 7);
    // A field the update never set stays empty after it.
    EXPECT_FALSE(back.Def_HeadsetType);
    EXPECT_EQ(back.Comment, row.Comment);
    const auto names = Db.PatientNames();
    ASSERT_EQ(names.size(), 2u);
    // Adams comes first although inserted second. The full name is last name, a space and first
    // name, so an empty first name leaves a trailing space.
    EXPECT_EQ(names[0].FullName, "Adams ");
    EXPECT_EQ(names[1].FullName, "Brown Zoe");
}

// Stored dates come in the forms of every release; each reads as the general format parser
// reads it (the list and import code reads them through a faster path).
TEST(StoredDates, EveryFormReadsAsTheFormatParserReadsIt) {
    // Tries the four formats in order on the trimmed text; the first valid result wins, and an
    // invalid QDateTime comes back when none matches.
    auto general = [](const QString& stored) {
        for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                                   "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime dt =
                QDateTime::fromString(stored.trimmed(), QString::fromLatin1(format));
            if (dt.isValid()) return dt;
        }
        return QDateTime();
    };
    // Besides the four good forms, the list holds impossible days and times, unpadded fields,
    // wrong separators, a partial time, empty text and text that is not ASCII.
    for (const char* stored :
         {"2024-03-05 07:08:09", "2024-03-05 07:08:09.123", "2024-03-05T07:08:09", "2024-03-05",
          " 2024-03-05 07:08:09 ", "2024-02-29", "2023-02-29", "2024-13-01", "2024-3-5",
          "2024-03-05 24:00:00", "2024-03-05 07:60:00", "2024-03-05T07:08:09.123",
          "2024-03-05X07:08:09", "2024-03-05 07:08", "2024/03/05", "abcd-ef-gh", "",
          "2024-03-05 07:08:09.12x", "\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4-03-05"}) {
        const QString text = QString::fromUtf8(stored);
        const QDateTime read = DateTimeFromDb(text);
        EXPECT_EQ(read.isValid(), general(text).isValid()) << stored;
        // The value must match as well as the validity, so each form must land on the same time as
        // the parser's.
        EXPECT_EQ(read, general(text)) << stored;
    }
    // A null QVariant gives an invalid date.
    EXPECT_FALSE(DateTimeFromDb(QVariant()).isValid());
    // A day number of earlier releases, counted from 1899-12-30.
    EXPECT_EQ(DateTimeFromDb(45356.5), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
}
