/*
 * Chooses the connection type from the place string: a server connection string gets a TPgDb,
 * anything else a TSqliteDb.
 */
#include "DbConnection.h"
#include "Postgres.h"
#include "Sqlite.h"

namespace velquin {

std::unique_ptr<TDbConnection> MakeDbConnection(const QString& place) {
    if (IsServerConnectionString(place)) return std::make_unique<TPgDb>();
    // Whatever IsServerConnectionString rejects falls through to SQLite.
    return std::make_unique<TSqliteDb>();
}

}  // namespace velquin
