#pragma once

#include "data/local/app_database.h"
#include "data/repositories/settings_repository.h"

#include <QCoroTask>

// One-time data migrations of the stored tasks, run at every start right after the settings
// are first loaded, in the order v1, v2, v3, each done before the next. Each is guarded by
// its own settings flag: when the flag is already set it does nothing, after one read of
// the settings. They work on the database directly: no write events, no reminders, no owner
// scoping.
//
// Each migration reads the settings (every key SettingsRepository::load reads) on the database's
// worker, and its work and its flag are written there in one transaction, so a failure leaves
// neither behind and the next start runs the whole migration again; the error reaches the
// caller. The flag write is the same set of rows that SettingsRepository::save writes: every
// settings key, as read, with only the migration's flag turned on. Each migration's log line is
// written when it has run.

// The three in order, v1, v2, v3, in one job on the database's worker: start-up waits for the
// worker once, not once per migration and settings read. A failing migration ends the run with
// its error; the ones before it stay done and their lines are logged.
QCoro::Task<void> runStartupMigrations(AppDatabase *database, SettingsRepository settingsRepository);

// Subtasks never repeat: clears the repeat fields of subtasks, and completes the open
// subtasks of completed parents.
QCoro::Task<void> runMigrationV1ParentOnlyRepeat(AppDatabase *database,
                                                 SettingsRepository settingsRepository);

// Splits each repeating task of the single-row model into a hidden template and one open
// instance, and moves its open subtasks to the instance.
QCoro::Task<void> runMigrationV2TemplateInstanceSplit(AppDatabase *database,
                                                      SettingsRepository settingsRepository);

// Shows again the completed repeating tasks that the schema upgrade hid as templates.
QCoro::Task<void> runMigrationV3RestoreHiddenCompletedRepeats(AppDatabase *database,
                                                              SettingsRepository settingsRepository);
