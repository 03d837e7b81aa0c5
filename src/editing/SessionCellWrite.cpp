/*
 * Turns one accepted grid cell value into database writes. It finds the session's ID, parses the
 * text as a number, and, by column, writes either that one session or, when wholeDay says so for
 * the column, every session of the day through the ForTherapyDay calls. All writes of one edit
 * share one transaction, committed only at the end. The microphone column's follow-on writes to
 * filter, presession, delay and duration therefore commit together with it.
 */
#include "SessionCellWrite.h"

#include "DBData.h"
#include "Data_def.h"
#include "Sqlite.h"

namespace velquin {

bool WriteSessionCell(TDBDataModule& db, const TDataDef& dataDef, const TSessionCellTarget& target,
                      int column, const QVariant& value, TAccessLevel level,
                      const std::function<bool(int column)>& wholeDay) {
    const TGridData& edited = target.Row;
    const int prog = target.ProgID, day = target.Day;
    const int sessionNr = edited.IntCell(COL_NR);
    // The row's own SessionID is used when it is known; otherwise the ID is looked up by program,
    // day and the row's number column.
    const int sessionID =
        edited.SessionID >= 0 ? edited.SessionID : db.GetSessionID(prog, day, sessionNr);
    // Without a session, nothing is written and no transaction is opened.
    if (sessionID < 0) return false;
    bool ok = false;
    // Text is trimmed before parsing. For empty or non-numeric text, ok stays false, and every
    // column except COL_PRESET rejects the edit.
    const int number = value.toString().trimmed().toInt(&ok);
    // A null wholeDay sends every edit to the one session.
    const bool whole = wholeDay && wholeDay(column);

    // Each return false below leaves before tx.Commit().
    TTransaction tx(db.Db());
    switch (column) {
        case COL_MIN: {
            if (!ok) return false;
            int minutes = number;
            // A microphone-only session runs as long as its microphone time.
            const int m = edited.IntCell(COL_MIC);
            // m is checked against MIC_VALUE_COUNT before it indexes the table. The typed minutes
            // give way to the microphone time only when the row has no source.
            if (m >= 0 && m < MIC_VALUE_COUNT && MicValueTable[static_cast<size_t>(m)].MicFlag &&
                !edited.HasSource())
                minutes = MicTimeMinutes(MicValueTable[static_cast<size_t>(m)].MicTime_ID);
            if (whole)
                db.SetSessionTrackDurValueForTherapyDay(prog, day, minutes);
            else
                db.SetSessionTrackDur(sessionID, minutes);
            break;
        }
        case COL_AB:
            if (!ok) return false;
            if (whole)
                db.SetSessionBoneAirValueForTherapyDay(prog, day, number);
            else
                db.SetSessionBoneAir(sessionID, number);
            break;
        case COL_PRESET:
            // The preset goes in as text without parsing; a negative result rejects the edit.
            if (db.SetLanguageDefaults(sessionID, value.toString(), level) < 0) return false;
            break;
        case COL_MIC: {
            // The number indexes MicValueTable, so anything outside 0 to MIC_VALUE_COUNT - 1 is
            // rejected.
            if (!ok || number < 0 || number >= MIC_VALUE_COUNT) return false;
            const TMicValueInfo& m = MicValueTable[static_cast<size_t>(number)];
            // Microphone parameters are written by program, day and session number, whatever
            // wholeDay says.
            db.SetMicParamsForSession(prog, day, sessionNr, m.MicTime_ID, m.MicFlag, m.RepeatFlag);
            // Below LEVEL_4, a nonzero microphone value checks the row's current filter. When
            // FilterAllowedWithMic refuses it, the first entry of FilterList is written instead.
            if (level < LEVEL_4 && number > 0) {
                const int f = edited.IntCell(COL_FILTER);
                const auto& list = dataDef.FilterList;
                const QString name = f >= 0 && f < static_cast<int>(list.size())
                                         ? list[static_cast<size_t>(f)].Name
                                         : QString();
                if (!FilterAllowedWithMic(name, level) && !list.empty())
                    db.SetFilterParamsForSession(prog, day, sessionNr, list.front());
            }
            if (number > 0) {
                // For any nonzero microphone value, a presession or delay above 10 is cut to 10: a
                // delay of 25 becomes 10, while 8 stays 8.
                if (edited.IntCell(COL_P) > 10) db.SetSessionPresession(sessionID, 10);
                if (edited.IntCell(COL_D) > 10) db.SetSessionDelay(sessionID, 10);
            }
            const int micMinutes = MicTimeMinutes(m.MicTime_ID);
            // The duration is rewritten only when the shown minutes differ from the microphone
            // time.
            if (m.MicFlag && !edited.HasSource() && edited.IntCell(COL_MIN) != micMinutes)
                db.SetSessionTrackDur(sessionID, micMinutes);
            break;
        }
        case COL_D:
            if (!ok) return false;
            if (whole)
                db.SetDelayForTherapyDay(prog, day, number);
            else
                db.SetSessionDelay(sessionID, number);
            break;
        case COL_P:
            if (!ok) return false;
            if (whole)
                db.SetPresessionForTherapyDay(prog, day, number);
            else
                db.SetSessionPresession(sessionID, number);
            break;
        case COL_FILTER: {
            const auto& list = dataDef.FilterList;
            if (!ok || number < 0 || number >= static_cast<int>(list.size())) return false;
            db.SetFilterParamsForSession(prog, day, sessionNr, list[static_cast<size_t>(number)]);
            break;
        }
        case COL_BAL:
            if (!ok) return false;
            if (whole)
                db.SetNewBalValueForTherapyDay(prog, day, number);
            else if (db.SetNewBalForSession(sessionID, number) < 0)
                return false;
            break;
        case COL_BONE:
            if (!ok) return false;
            if (whole)
                db.SetSessionBoneBoostForTherapyDay(prog, day, number);
            else
                db.SetSessionBoneBoost(sessionID, number);
            break;
        case COL_C11:
        case COL_C12:
        case COL_C21:
        case COL_C22: {
            if (!ok) return false;
            using TOne = int (TDBDataModule::*)(int, int);
            using TDay = int (TDBDataModule::*)(int, int, int);
            static constexpr TOne one[4] = {&TDBDataModule::SetSessionC11, &TDBDataModule::SetSessionC12,
                                            &TDBDataModule::SetSessionC21, &TDBDataModule::SetSessionC22};
            static constexpr TDay all[4] = {
                &TDBDataModule::SetSessionC11ForTherapyDay, &TDBDataModule::SetSessionC12ForTherapyDay,
                &TDBDataModule::SetSessionC21ForTherapyDay, &TDBDataModule::SetSessionC22ForTherapyDay};
            // The tables list C11, C12, C21, C22 in that order. With the four columns numbered
            // consecutively in that order, COL_C21 gives index 2 in both tables.
            const int i = column - COL_C11;
            if (whole)
                (db.*all[i])(prog, day, number);
            else
                (db.*one[i])(sessionID, number);
            break;
        }
        default:
            // Any other column writes nothing and reports false.
            return false;
    }
    // Reached only after the chosen column's writes have all been made.
    tx.Commit();
    return true;
}

}  // namespace velquin
