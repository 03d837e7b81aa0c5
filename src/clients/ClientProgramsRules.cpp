/*
 * Decides, without widgets, which session cells may be edited, what a microphone edit switches,
 * whether 30 minutes is offered and which drags the client tree and copy button take. The store
 * methods write client programs, new clients, day moves and copies, and deletions through the
 * database module. Writes that touch several rows run inside a TTransaction and call Commit only
 * as their last step, so an early return skips the Commit.
 */
#include "ClientProgramsRules.h"

#include <QVariant>

#include "DBData.h"
#include "Data_def.h"
#include "GridData.h"

namespace velquin {

bool SessionInfoCellEditable(TSessionInfoMode mode, bool dayShown, TAccessLevel level,
                             const TGridData& row, int column) {
    // Only a client program's sessions are edited here, from Level 2 up.
    if (mode != TSessionInfoMode::ClientProgram || !dayShown) return false;
    if (level < LEVEL_2) return false;
    switch (column) {
        case COL_MIN:
        case COL_AB:
        case COL_PRESET:
        case COL_MIC:
        case COL_FILTER:
        case COL_BAL:
        case COL_BONE:
            return true;
        // Duration and pause stay locked on a fixed session; every column not listed, unknown ones
        // included, is read-only.
        case COL_D:
        case COL_P:
            return !row.Fixed();
        default:
            return false;
    }
}

std::optional<bool> MicOnAfterEdit(int column, const QVariant& value) {
    bool ok = false;
    // The value is read as text and trimmed before parsing, so " 3 " gives 3; a non-number or an
    // index outside 0 to MIC_VALUE_COUNT - 1 gives nullopt instead of reading past the table.
    const int number = value.toString().trimmed().toInt(&ok);
    if (column != COL_MIC || !ok || number < 0 || number >= MIC_VALUE_COUNT) return std::nullopt;
    return MicValueTable[static_cast<size_t>(number)].MicFlag;
}

bool ThirtyMinutesOffered(TAccessLevel level, bool listNamesLoaded) {
    // For example, Level 2 without the list-names library gives false, and Level 3 gives true
    // whether or not the library is loaded.
    return level >= LEVEL_3 || (level >= LEVEL_2 && listNamesLoaded);
}

bool IsTemplateProgramDrag(const std::optional<TProgramDragData>& data) {
    // Only the first dragged node's level is checked, so a drag is accepted as long as its first
    // node is a program.
    return data && data->SourceKind != TProgramListKind::Client && !data->Nodes.empty() &&
           data->Nodes.front().Level == TNodeLevel::Program;
}

bool ClientTreeTakesDrop(const TProgramDragData& data, bool clientChosen, bool fromTemplateList,
                         bool fromClientTree, TAccessLevel level,
                         const TClientProgramsListInfo* target) {
    if (!clientChosen || data.Nodes.empty()) return false;
    const TDraggedNode& first = data.Nodes.front();
    // A template drag needs no target node (target may be null); a drag whose source kind is
    // Client never takes this path, even when fromTemplateList is set.
    const bool fromTemplates = data.SourceKind != TProgramListKind::Client && fromTemplateList;
    if (fromTemplates) return first.Level == TNodeLevel::Program;
    if (!fromClientTree) return false;
    // Days between and within client programs, from Level 3 up.
    if (level < LEVEL_3 || !target) return false;
    // Every dragged node must be a day, and the target must not be a template.
    for (const TDraggedNode& n : data.Nodes)
        if (n.Level != TNodeLevel::Day) return false;
    return !target->ProgInfo.Template;
}

void TClientProgramsStore::CreateClientProgram(int clientID, int templateID, int /*shownDays*/,
                                               const QString& name, const QString& alias,
                                               const QDateTime& date) {
    // The program and its days go in together or not at all.
    TTransaction tx(FDb.Db());
    const int newID = FDb.InsertClientProgram(templateID, clientID, name, alias, date);
    // A failed insert (negative ID) returns before Commit.
    if (newID < 0) return;
    // The new row took the template's stored day count; the list the user chose from may show
    // an older one (another workstation changed the template since), and a program must hold
    // exactly the days its count says.
    const std::optional<TTherapyRow> program = FDb.GetTherapy(newID);
    // If the new row cannot be read back, dayCount is 0 and no sessions are copied; with 5 stored
    // days, days 1 to 5 are copied to the same day numbers.
    const int dayCount = program ? program->DayCount : 0;
    for (int d = 1; d <= dayCount; ++d)
        FDb.CopyTherapyDaySessions(templateID, d, newID, d, kAllSessions);
    tx.Commit();
}

int TClientProgramsStore::AddClient(const QString& name, const QString& firstName, int programID,
                                    const QDate& startDate) {
    TTransaction tx(FDb.Db());
    const int client = FDb.InsertClient(name, firstName, QString());
    // When the program is gone or its insert fails, the client is still committed without a
    // program; the copy takes the program's stored Name, the surname as alias and midnight of
    // startDate.
    if (programID >= 0) {
        if (const auto program = FDb.GetTherapy(programID)) {
            const int newID = FDb.InsertClientProgram(program->ID, client, program->Name, name,
                                                      QDateTime(startDate, QTime(0, 0)));
            for (int d = 1; newID >= 0 && d <= program->DayCount; ++d)
                FDb.CopyTherapyDaySessions(program->ID, d, newID, d, kAllSessions);
        }
    }
    tx.Commit();
    return client;
}

TClientProgramsStore::TDayDrop TClientProgramsStore::DropDay(const TDraggedNode& day,
                                                             int targetProg, TNodeLevel targetLevel,
                                                             int targetDay, bool below) {
    const auto program = FDb.GetTherapy(targetProg);
    if (!program) return TDayDrop::ProgramGone;
    if (day.ProgID == targetProg) {
        // Within one program: move to the target's day (a program node: its last day).
        const int to = targetLevel == TNodeLevel::Program ? program->DayCount : targetDay;
        FDb.MoveTherapyDay(targetProg, day.Day, to);
        return TDayDrop::Done;
    }
    // A copy from another program is refused once the target already holds MAX_PROGRAM_DAYS days.
    if (program->DayCount >= MAX_PROGRAM_DAYS) return TDayDrop::TooManyDays;
    int insertAt = 1;
    if (targetLevel == TNodeLevel::Day) insertAt = targetDay;
    // A program node inserts at day 1, a day node at its own day, a session node at its day or the
    // next one when below: day 3 below gives 4.
    if (targetLevel == TNodeLevel::Session) insertAt = targetDay + (below ? 1 : 0);
    TTransaction tx(FDb.Db());
    FDb.IncTherapyDayNr(1, targetProg, insertAt, -1);
    FDb.CopyTherapyDaySessions(day.ProgID, day.Day, targetProg, insertAt, kAllSessions);
    FDb.UpdateTherapyDayCount(targetProg);
    tx.Commit();
    return TDayDrop::Done;
}

TClientProgramsStore::TNodeDelete TClientProgramsStore::DeleteNode(
    TNodeLevel level, const TClientProgramsListInfo& info, int clientID, TAccessLevel accessLevel) {
    const int prog = info.ProgInfo.ProgID;
    switch (level) {
        case TNodeLevel::Program:
            FDb.DeleteProgram(prog, clientID);
            return TNodeDelete::Deleted;
        case TNodeLevel::Day: {
            // Template days and users below Level 3 are refused; the delete, reorder and count
            // update commit together.
            if (info.ProgInfo.Template || accessLevel < LEVEL_3) return TNodeDelete::Refused;
            const int day = info.ProgInfo.DayCount;
            TTransaction tx(FDb.Db());
            FDb.DeleteTherapyDays(prog, day - 1, day);
            FDb.ReorderTherapyDays(prog);
            FDb.UpdateTherapyDayCount(prog);
            tx.Commit();
            return TNodeDelete::Deleted;
        }
        // A session node changes nothing and yields Nothing.
        case TNodeLevel::Session:
            break;
    }
    return TNodeDelete::Nothing;
}

}  // namespace velquin
