#pragma once

#include "data/local/app_database.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Demo mode for screenshots and demonstrations, chosen by environment variables only.
//
// Each switch reads the variable with the QLM_ prefix first. The demo switch falls back to the
// plain name whenever the prefixed one is not "1"; the language and the tab read the plain
// name only when the prefixed variable is not set at all.

// One environment variable: its value, or none when it is not set.
using EnvLookup = std::function<std::optional<QString>(const QString &name)>;

// The process environment as an EnvLookup.
std::optional<QString> processEnvironmentValue(const QString &name);

// QLM_SEED_DEMO, else seed: true when one of them is "1".
bool demoSeedFrom(const EnvLookup &env);
// QLM_LOCALE, else locale: "en" or "zh", else none.
std::optional<QString> demoLocaleFrom(const EnvLookup &env);
// QLM_INITIAL_TAB, else tab: an integer from 0 to 2, else none.
std::optional<int> demoInitialTabFrom(const EnvLookup &env);

// The switches of this process, each read from the environment once, at its first use.
bool kDemoSeed();
std::optional<QString> kDemoLocale();
std::optional<int> kDemoInitialTab();

// The database file of demo mode, in a "demo" folder beside the real file, so that demo data
// never replaces (nor gets synced over) the user's own tasks. Empty when there is no
// application-support directory.
QString demoDatabaseFilePath();

// Thrown by seedDemoDatabase, before it writes anything, for the user's real database file.
class DemoSeedRefusedException : public DatabaseException {
public:
    explicit DemoSeedRefusedException(const QString &filePath)
        : DatabaseException(
              QStringLiteral("Demo seed refused: %1 is the app's own database file").arg(filePath)) {}
};

// Replaces the tasks, sessions and attributions of `database` with the demo rows in `locale`
// ("zh": Chinese titles, anything else: English), starts a running focus period on the first
// task and stores the language. Other settings and the profiles stay. Refuses (throws
// DemoSeedRefusedException) when `database` is the user's real file
// (AppDatabase::defaultFilePath()); use demoDatabaseFilePath().
QCoro::Task<void> seedDemoDatabase(AppDatabase *database, QString locale);
