#pragma once

class SqlExecutor;

// Brings a file of an older schema version to `to`, step by step, on the worker inside the
// opening transaction. A stored version above `to` runs no step.
void upgradeSchema(SqlExecutor &ex, int from, int to);
