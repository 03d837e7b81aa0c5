#pragma once
// The rules of the Programs page, without its widgets: which cells of the session
// information a user may edit, which drags the client programs tree and the page's buttons
// take, and what giving a template to a client, adding a client, moving or copying days and
// deleting a node write to the database. The page reads the gestures and shows the results.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

#include "ProgramListInfo.h"
#include "User_u.h"

class QVariant;

namespace velquin {

class TDBDataModule;
struct TGridData;

/// Display mode of the session information tree.
enum class TSessionInfoMode { ClientProgram, Template, Device };

/// A cell of the shown day's session information may be edited: only a client program's
/// sessions, from Level 2 up; the duration and pause columns not on a fixed session.
bool SessionInfoCellEditable(TSessionInfoMode mode, bool dayShown, TAccessLevel level,
                             const TGridData& row, int column);

/// The microphone an edit of `column` to `value` switches on or off; nullopt when the edit
/// is not of the microphone column or names no microphone choice.
std::optional<bool> MicOnAfterEdit(int column, const QVariant& value);

/// The session time of 30 minutes is offered from Level 3, at Level 2 only with the
/// list-names library.
bool ThirtyMinutesOffered(TAccessLevel level, bool listNamesLoaded);

/// A drag of a template program (from a template list, not from a client's programs): what
/// the copy button takes.
bool IsTemplateProgramDrag(const std::optional<TProgramDragData>& data);

/// Where a drag may drop on the client programs tree: a template program (`fromTemplateList`)
/// anywhere while a client is chosen; days of the client's programs (`fromClientTree`) onto a
/// node of a client program, from Level 3 up.
bool ClientTreeTakesDrop(const TProgramDragData& data, bool clientChosen, bool fromTemplateList,
                         bool fromClientTree, TAccessLevel level,
                         const TClientProgramsListInfo* target);

/// What the Programs page writes to the database.
class TClientProgramsStore {
public:
    explicit TClientProgramsStore(TDBDataModule& db) : FDb(db) {}

    /// A copy of a template with all its stored days for the client (`shownDays`, the count
    /// the user's list shows, may be older); the program and its days go in together or not
    /// at all.
    void CreateClientProgram(int clientID, int templateID, int shownDays, const QString& name,
                             const QString& alias, const QDateTime& date);
    /// A new client, with a copy of the program `programID` (-1 none) starting on
    /// `startDate`; returns the client's ID.
    int AddClient(const QString& name, const QString& firstName, int programID,
                  const QDate& startDate);

    enum class TDayDrop { Done, TooManyDays, ProgramGone };
    /// A dragged day dropped on a node of the client program `targetProg` (at level
    /// `targetLevel`, standing for day `targetDay`; `below` between two slots): within one
    /// program it moves to the target's day (a program node: its last day); from another
    /// program it is copied in before the target's day, unless the program is full.
    TDayDrop DropDay(const TDraggedNode& day, int targetProg, TNodeLevel targetLevel, int targetDay,
                     bool below);

    enum class TNodeDelete { Deleted, Refused, Nothing };
    /// Deletes a client program node: a program with all it has; a day (not of a template,
    /// from Level 3 up) with the days after it renumbered; a slot is not deleted.
    TNodeDelete DeleteNode(TNodeLevel level, const TClientProgramsListInfo& info, int clientID,
                           TAccessLevel accessLevel);

private:
    TDBDataModule& FDb;
};

}  // namespace velquin
