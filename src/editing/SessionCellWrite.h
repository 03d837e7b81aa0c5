#pragma once
// What an accepted value of a session grid cell writes to the database, the same in every
// grid that edits stored sessions: one session, or the whole day for the columns the grid's
// rule names, and the microphone rule (a microphone switches the presession and delay down to
// 10 at most, a microphone-only session runs as long as its microphone time, and below Level
// 4 a filter not allowed with a microphone falls back to "None").

#include <QVariant>
#include <functional>

#include "GridData.h"
#include "User_u.h"

namespace velquin {

class TDBDataModule;
class TDataDef;

struct TSessionCellTarget {
    int ProgID = -1;
    int Day = 0;
    /// The edited row as it was shown (its session number, session ID and cell values).
    TGridData Row;
};

/// Writes `value` of `column`; `wholeDay` tells for a column whether this edit goes to every
/// session of the day. False when the value is not one the column takes or nothing was
/// written. Runs in one transaction.
bool WriteSessionCell(TDBDataModule& db, const TDataDef& dataDef, const TSessionCellTarget& target,
                      int column, const QVariant& value, TAccessLevel level,
                      const std::function<bool(int column)>& wholeDay);

}  // namespace velquin
