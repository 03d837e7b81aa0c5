// Programs, days and sessions in storage.
#include "DbFixture.h"

using namespace velquin;
using namespace velquin::test;

using DbProgram = EngineDbTest;
VELQUIN_ON_BOTH_ENGINES(DbProgram);

TEST_P(DbProgram, InsertTherapyDaysCreatesDefaultSessions) {
    const int id = NewProgram("P", 13, true);
    const auto rows = Db.ProgramSessions(id);
    ASSERT_EQ(rows.size(), 13u * 4u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.Language, "Pedagogic");
        EXPECT_EQ(r.StartVol, -36);
        EXPECT_EQ(r.Duration, 30);
        EXPECT_EQ(r.C1_1, 5);
        EXPECT_EQ(r.C2_1, -5);
        EXPECT_EQ(r.Delay, 10);
        EXPECT_EQ(r.Presession, 100);
        EXPECT_EQ(r.HPSlope, 24);
        EXPECT_EQ(r.HPFilter, 500);
        EXPECT_EQ(r.Stop_f, -1);
        EXPECT_EQ(r.BoneBoost, 6);
        EXPECT_EQ(r.Balance, 10);
        EXPECT_EQ(r.Trigger_ID, 3);
        EXPECT_EQ(r.MicTrigger_ID, 2);
        EXPECT_EQ(r.TrackDur, 20);
        EXPECT_FALSE(r.MicFlag);
    }
    // Empty ranges change nothing.
    Db.InsertTherapyDays(id, 5, 5, true);
    Db.DeleteTherapyDays(id, 5, 5);
    Db.DeleteTherapyDays(id, 7, 3);
    EXPECT_EQ(Db.ProgramSessions(id).size(), 52u);
    // One session per day when not all are asked for.
    const int single = NewProgram("S", 3, false);
    EXPECT_EQ(Layout(single), QStringList({"1.1", "2.1", "3.1"}));
}

TEST_P(DbProgram, DeleteReorderAndCountDays) {
    const int id = NewProgram("P", 3, false);
    const int day3Session = Db.GetSessionID(id, 3, 1);
    Db.DeleteTherapyDays(id, 1, 2);
    Db.ReorderTherapyDays(id);
    Db.UpdateTherapyDayCount(id);
    EXPECT_EQ(Layout(id), QStringList({"1.1", "2.1"}));
    EXPECT_EQ(Db.GetSessionID(id, 2, 1), day3Session);
    EXPECT_EQ(Db.GetTherapy(id)->DayCount, 2);
    // Sessions of the deleted day are gone, not orphaned.
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 2);
}

TEST_P(DbProgram, MoveTherapyDayForwardAndBack) {
    const int id = NewProgram("P", 5, false);
    std::vector<int> original;
    for (int d = 1; d <= 5; ++d) original.push_back(Db.GetSessionID(id, d, 1));
    Db.MoveTherapyDay(id, 5, 2);
    EXPECT_EQ(Db.GetSessionID(id, 1, 1), original[0]);
    EXPECT_EQ(Db.GetSessionID(id, 2, 1), original[4]);
    EXPECT_EQ(Db.GetSessionID(id, 3, 1), original[1]);
    EXPECT_EQ(Db.GetSessionID(id, 4, 1), original[2]);
    EXPECT_EQ(Db.GetSessionID(id, 5, 1), original[3]);
    Db.MoveTherapyDay(id, 2, 5);
    for (int d = 1; d <= 5; ++d) EXPECT_EQ(Db.GetSessionID(id, d, 1), original[d - 1]);
    Db.MoveTherapyDay(id, 3, 3);
    for (int d = 1; d <= 5; ++d) EXPECT_EQ(Db.GetSessionID(id, d, 1), original[d - 1]);
}

TEST_P(DbProgram, CopyDuplicatesSessionsAndAddsBesideExistingSlots) {
    const int from = NewProgram("From", 1, true);
    const int sid = Db.GetSessionID(from, 1, 3);
    Db.SetSessionSource(sid, "GR_01.WAV");
    Db.SetSessionDelay(sid, 7);
    Db.Db().Exec(QStringLiteral("UPDATE Session SET Gating = 2 WHERE ID = %1").arg(sid));
    const int to = NewProgram("To", 1, false);

    Db.CopyTherapyDaySessions(from, 1, to, 1, {false, false, true, false});
    EXPECT_EQ(Layout(to), QStringList({"1.1", "1.3"}));
    const int copied = Db.GetSessionID(to, 1, 3);
    EXPECT_NE(copied, sid);  // never shared
    const auto row = Db.Sessions4Prog(to, 1).back();
    EXPECT_EQ(row.Sourcepath, "GR_01.WAV");
    EXPECT_EQ(row.Delay, 7);
    EXPECT_EQ(row.Gating, 2);

    // Onto a day that has those sessions already: new slots beside the old ones.
    Db.CopyTherapyDaySessions(from, 1, to, 1, kAllSessions);
    EXPECT_EQ(Layout(to), QStringList({"1.1", "1.1", "1.2", "1.3", "1.3", "1.4"}));
}

TEST_P(DbProgram, DeleteProgramRemovesSessionsAndOnlyOwnClientPrograms) {
    const int tmpl = NewProgram("T", 2, true);
    const int client = Db.InsertClient("Doe", "Jane", "JD");
    const int prog =
        Db.InsertClientProgram(tmpl, client, "T", "alias", QDateTime::currentDateTime());
    Db.CopyTherapyDays(tmpl, prog, 2);
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 16);

    Db.DeleteProgram(prog, client + 1);  // not that client's: nothing happens
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 16);
    Db.DeleteProgram(prog, client);
    EXPECT_FALSE(Db.GetTherapy(prog));
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 8);
    Db.DeleteProgram(tmpl, -1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM TherapyDays"), 0);
}

TEST_P(DbProgram, SetLanguageDefaultsPresetsAndMicrophone) {
    const int id = NewProgram("P", 1, false);
    const int sid = Db.GetSessionID(id, 1, 1);
    auto session = [&] { return Db.Sessions4Prog(id, 1).front(); };

    ASSERT_EQ(Db.SetLanguageDefaults(sid, "Reading 3", LEVEL_4), 1);
    auto r = session();
    EXPECT_EQ(r.Delay, 3);
    EXPECT_EQ(r.Presession, 6);
    EXPECT_EQ(std::vector<int>({r.C1_1, r.C1_2, r.C2_1, r.C2_2}), std::vector<int>({5, -5, -5, 5}));
    EXPECT_EQ(MicValueTable[MicChoiceIndex(r.MicTime_ID, r.MicFlag, r.RepeatFlag)].Name,
              std::string("10"));

    ASSERT_EQ(Db.SetLanguageDefaults(sid, "Chant 1", LEVEL_4), 1);
    r = session();
    EXPECT_EQ(MicValueTable[MicChoiceIndex(r.MicTime_ID, r.MicFlag, r.RepeatFlag)].Name,
              std::string("30R"));
    ASSERT_EQ(Db.SetLanguageDefaults(sid, "Chant 2", LEVEL_2), 1);
    r = session();
    EXPECT_EQ(MicValueTable[MicChoiceIndex(r.MicTime_ID, r.MicFlag, r.RepeatFlag)].Name,
              std::string("20R"));

    ASSERT_EQ(Db.SetLanguageDefaults(sid, "German", LEVEL_4), 1);
    r = session();
    EXPECT_FALSE(r.MicFlag);
    EXPECT_EQ(r.MicTime_ID, 1);  // kept from before
    EXPECT_EQ(r.C2_1, 5);

    EXPECT_EQ(Db.SetLanguageDefaults(sid, "reading 3", LEVEL_4), -1);
    EXPECT_EQ(Db.SetLanguageDefaults(sid, "", LEVEL_4), -1);
    EXPECT_EQ(session().Language, "German");
}

TEST_P(DbProgram, SetAllValuesChecksIndexesAndWritesEverything) {
    const int id = NewProgram("P", 1, false);
    const int sid = Db.GetSessionID(id, 1, 1);
    EXPECT_EQ(Db.SetAllValues4TherapyDaySession(sid, "X.WAV", "English", 1, 2, 3, 4, 5, 6, 15, 1,
                                                12, 7, 9, 0),
              -1);
    EXPECT_EQ(Db.SetAllValues4TherapyDaySession(sid, "X.WAV", "English", 1, 2, 3, 4, 5, 6, 15, 1,
                                                12, 7, 0, -1),
              -1);
    EXPECT_EQ(Db.Sessions4Prog(id, 1).front().Sourcepath, "");

    // Catalog entry 37 is a scan with the up-and-back form; microphone choice 8 is "30R".
    ASSERT_EQ(Db.SetAllValues4TherapyDaySession(sid, "X.WAV", "English", 1, 2, 3, 4, 5, 6, 15, 1,
                                                12, 7, 8, 37),
              1);
    const auto r = Db.Sessions4Prog(id, 1).front();
    EXPECT_EQ(r.Sourcepath, "X.WAV");
    EXPECT_EQ(r.Language, "English");
    EXPECT_EQ(r.TrackDur, 15);
    EXPECT_EQ(r.BoneAir, 1);
    EXPECT_EQ(r.BoneBoost, 12);
    EXPECT_EQ(r.Balance, 7);
    EXPECT_EQ(r.FilterMode, 5);
    EXPECT_TRUE(r.Peak);
    EXPECT_EQ(r.Stop_f, 1500);
    EXPECT_TRUE(r.Filtering);
    EXPECT_TRUE(r.MicFlag);
    EXPECT_TRUE(r.RepeatFlag);
    EXPECT_EQ(r.MicTime_ID, 2);
    EXPECT_EQ(r.Gating, 0);
}

TEST_P(DbProgram, DayWideAndSlotSettersTouchOnlyTheirTargets) {
    const int id = NewProgram("P", 2, true);
    Db.SetDelayForTherapyDay(id, 1, 4);
    Db.SetNewBalValueForTherapyDay(id, 1, 3);
    Db.SetVolumeForSession(id, 2, 2, -10);
    Db.SetMicParamsForSession(id, 2, 3, 3, true, true);
    TFilterValueInfo lp;
    lp.FiltMode = 3;
    lp.Stop_f = 2000;
    lp.HPSlope = 24;
    Db.SetFilterParamsForSession(id, 2, 4, lp);
    for (const auto& r : Db.ProgramSessions(id)) {
        EXPECT_EQ(r.Delay, r.DayNr == 1 ? 4 : 10);
        EXPECT_EQ(r.Balance, r.DayNr == 1 ? 3 : 10);
        const bool vol = r.DayNr == 2 && r.SessionNr == 2;
        EXPECT_EQ(r.StartVol, vol ? -10 : -36);
        const bool mic = r.DayNr == 2 && r.SessionNr == 3;
        EXPECT_EQ(r.MicFlag, mic);
        EXPECT_EQ(r.MicTrigger_ID, mic ? 2 : 2);
        const bool filt = r.DayNr == 2 && r.SessionNr == 4;
        EXPECT_EQ(r.FilterMode, filt ? 3 : 0);
        EXPECT_EQ(r.Filtering, filt);
    }
    Db.SetMicParamsForSession(id, 2, 3, 0, false, false);
    EXPECT_EQ(Db.Sessions4Prog(id, 2)[2].MicTrigger_ID, 0);
    Db.SetVolumeForAll(id, -20);
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session WHERE StartVol = -20"), 8);
}

TEST_P(DbProgram, TextsRoundTripUnchanged) {
    const QString tricky = QString::fromUtf8("O\"Brien's; %s %d -- DROP TABLE Therapy; Ελένη 日本");
    const int id = Db.CreateNewTherapy(tricky, 1, tricky, true, 0, tricky, -1, true, false,
                                       QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), true, 1);
    const auto row = Db.GetTherapy(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Name, tricky);
    EXPECT_EQ(row->Comment, tricky);
    EXPECT_EQ(row->AliasTherapyName, tricky);
    EXPECT_EQ(row->CreateDate, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_EQ(ProgramKind(*row), TProgramKind::ER);
    EXPECT_EQ(Db.CRProgramList().size(), 1u);

    Db.InsertTherapyDays(id, 0, 1, false);
    const int sid = Db.GetSessionID(id, 1, 1);
    Db.SetSessionSource(sid, tricky);
    EXPECT_EQ(Db.Sessions4Prog(id, 1).front().Sourcepath, tricky);

    const int client = Db.InsertClient(tricky, tricky, "x\"y");
    EXPECT_EQ(Db.GetPatient(client)->Name, tricky);
    EXPECT_EQ(Db.GetPatient(client)->ShortName, "x\"y");
    EXPECT_EQ(Scalar("SELECT count(*) FROM Therapy"), 1);
}

TEST_P(DbProgram, ProgramNamesAndKindsOfLists) {
    QString name, alias;
    Db.GetProgramName(-1, name, alias);
    EXPECT_EQ(name, "Empty");
    const int sr = NewProgram("SR one");
    const int custom =
        Db.CreateNewTherapy("Custom", 0, "", true, 0, "", sr, false, false, {}, true, 0);
    Db.DeleteProgram(custom, -1);
    Db.GetProgramName(custom, name, alias);
    EXPECT_EQ(name, "--");
    Db.SetProgramName(sr, "SR renamed", "A");
    Db.GetProgramName(sr, name, alias);
    EXPECT_EQ(name, "SR renamed");
    EXPECT_EQ(alias, "A");
    EXPECT_EQ(Db.ProgramList().size(), 1u);
    EXPECT_TRUE(Db.CustomProgramList().empty());
    EXPECT_TRUE(Db.DayInfo(sr, 0).empty());
    EXPECT_TRUE(Db.DayInfo(sr, 21).empty());
}

TEST_P(DbProgram, FailedCopyLeavesNoHalfProgram) {
    const int from = NewProgram("From", 3, true);
    const int to = NewProgram("To", 0);
    // A trigger makes the copy fail on day 2, after day 1 was already written.
    const QString trigger =
        GetParam() == TDbEngine::SQLite
            ? QStringLiteral(
                  "CREATE TRIGGER stop BEFORE INSERT ON TherapyDays WHEN NEW.Day_Nr = 2 "
                  "AND NEW.Therapy_ID = %1 BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
            : QStringLiteral(
                  "CREATE FUNCTION stop() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.Day_Nr = 2 AND NEW.Therapy_ID = %1 THEN RAISE EXCEPTION "
                  "'disk full'; END IF; RETURN NEW; END $$; CREATE TRIGGER stop BEFORE "
                  "INSERT ON TherapyDays FOR EACH ROW EXECUTE FUNCTION stop();");
    Db.Db().Exec(trigger.arg(to));
    EXPECT_THROW(Db.CopyTherapyDays(from, to, 3), TDbError);
    EXPECT_TRUE(Layout(to).isEmpty());
    EXPECT_EQ(Scalar("SELECT count(*) FROM Session"), 12);
}

// A slot whose session is gone when its day is copied (deleted by another workstation since
// the slots were read, or lost in an older file written without the reference checks) gets a
// new session of its own in the copy, never the session of the slot before it.
TEST_F(DbTest, ACopiedSlotWithoutItsSessionGetsASessionOfItsOwn) {
    const int id = NewProgram("Old", 1);
    Db.Db().Exec("PRAGMA foreign_keys=OFF;");
    Db.Db().Prepare("DELETE FROM Session WHERE ID = ?1").Bind(1, Db.GetSessionID(id, 1, 2)).Run();
    Db.Db().Exec("PRAGMA foreign_keys=ON;");

    const int copy = Db.CopyProgramToCustom(id, "Copy", 1);
    EXPECT_EQ(Db.ProgramSessions(copy).size(), 4u);
    EXPECT_EQ(Scalar("SELECT count(*) FROM (SELECT Session_ID FROM TherapyDays GROUP BY "
                     "Session_ID HAVING count(*) > 1) x"),
              0);
}
