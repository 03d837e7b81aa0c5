#pragma once
// A practice's rows copied from one database into another, each row with its ID: a practice
// moved between a file and a server, a backup restored into a server, a server saved as a
// backup file. Either engine may stand on either side.

#include <QString>
#include <utility>
#include <vector>

#include "DbConnection.h"

namespace velquin {

/// The rows of each practice table, in the order the copy writes them.
using TTableCounts = std::vector<std::pair<QString, long long>>;

/// Copies every row of every practice table of `source` into `target` with its ID, the
/// columns both tables have (a column the source lacks takes the target's default; a table
/// it lacks is left out), booleans and date-times as the target's columns take them. The
/// source is read as one state: in a snapshot of its own unless the caller holds one. The
/// target is written in one transaction (the caller's, when one is open), its new rows then
/// continue after the highest copied ID, and each table's rows are counted on both sides.
/// Throws TDbError (a count that differs too): the target keeps nothing of the copy. The
/// target's tables start empty: each is to hold the source's rows and no others.
TTableCounts CopyPracticeRows(TDbConnection& source, TDbConnection& target);

/// Deletes every row of every practice table of `db` (within the caller's transaction).
void ClearPracticeTables(TDbConnection& db);

/// Whether `db` holds any client, device, program, day or session: the reference lists that
/// a new database receives do not count.
bool HoldsPracticeRows(TDbConnection& db);

}  // namespace velquin
