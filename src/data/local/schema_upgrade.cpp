#include "data/local/schema_upgrade.h"

#include "data/local/sql_types.h"

void upgradeSchema(SqlExecutor &, int from, int to) {
    if (from > to)
        return;
    // No upgrade steps are known yet: refuse rather than stamp an old file as current.
    throw DatabaseException(
        QStringLiteral("Cannot upgrade the database from schema version %1 to %2").arg(from).arg(to));
}
