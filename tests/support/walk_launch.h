#pragma once

// One launch of the app in a home of its own, through the start-up that `main` runs, for the walk
// routes: what the store holds before it, and what the database holds after, read as another
// program would.

#include "app/app_startup.h"
#include "app/main_shell_controller.h"
#include "app/process_setup.h"
#include "core/demo_seed.h"
#include "core/providers.h"
#include "data/local/app_database.h"
#include "data/repositories/settings_repository.h"
#include "data/repositories/task_repository.h"
#include "support/await.h"
#include "support/temp_home.h"
#include "support/walker.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

namespace walk {

constexpr int kStartTimeoutMs = 60000;

// The database file a launch in this home uses.
inline QString databaseFile(bool demo) {
    return demo ? demoDatabaseFilePath() : AppDatabase::defaultFilePath();
}

// One value read straight from the file, as another program would; empty when there is none.
inline QString sqlValue(const QString &file, const QString &sql) {
    sqlite3 *db = nullptr;
    QString value;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

inline QString quoted(const QString &text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// Another process's hold on the database file, until release(): an exclusive transaction (no
// one else reads or writes), an immediate one (others read, but cannot write), or a read
// transaction (others read and write, but cannot commit).
class FileLock {
public:
    enum class Hold { exclusive, immediate, read };
    explicit FileLock(const QString &file, Hold hold = Hold::exclusive) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (sqlite3_open(file.toUtf8().constData(), &m_db) != SQLITE_OK)
            return;
        // The app may be reading just then.
        sqlite3_busy_timeout(m_db, 10000);
        const char *sql = hold == Hold::exclusive
                              ? "BEGIN EXCLUSIVE; CREATE TABLE IF NOT EXISTS other_work (x INTEGER);"
                          : hold == Hold::immediate ? "BEGIN IMMEDIATE;"
                                                    : "BEGIN; SELECT COUNT(*) FROM sqlite_master;";
        m_held = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileLock() {
        release();
        sqlite3_close(m_db);
    }
    bool held() const { return m_held; }
    void release() {
        if (m_held)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

// What the store holds before a launch, written while the app is closed.
struct StoreSetup {
    QList<QPair<QString, QString>> settings;
    // Titles of tasks whose reminder fell due this many minutes ago.
    QList<QPair<QString, int>> missedReminders;
    // Titles of daily series that start today.
    QStringList dailySeries;
    // Anything else, written through the container's repositories.
    std::function<void(AppContainer &)> write;
    // The language of a demo launch's data and texts.
    QString demoLocale = QStringLiteral("en");
};

inline void prepareStore(const StoreSetup &setup) {
    AppContainer::Options options;
    options.databasePath = databaseFile(false);
    AppContainer container(options);
    for (const auto &[key, value] : setup.settings)
        await(container.settingsRepoProvider()->setString(key, value));
    for (const auto &[title, minutesAgo] : setup.missedReminders) {
        TaskCreateOptions o;
        o.reminderAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        await(container.taskRepoProvider()->create(title, o));
    }
    for (const QString &title : setup.dailySeries) {
        TaskCreateOptions o;
        o.deadline = QDateTime(QDate::currentDate(), QTime(0, 0));
        o.deadlineIsDateOnly = true;
        o.repeatType = QStringLiteral("daily");
        await(container.taskRepoProvider()->create(title, o));
    }
    if (setup.write)
        setup.write(container);
}

// One launch of the app in a home of its own, through the start-up that `main` runs; with
// `quickAddRoute`, as `quillmere --quick-add`: the card on the "/quickAdd" route alone.
struct Launch {
    explicit Launch(bool demo, const StoreSetup &setup = {}, bool quickAddRoute = false) {
        // The process as main sets it up, before the first launch starts its threads.
        static const bool prepared = (prepareProcessEnvironment(), true);
        Q_UNUSED(prepared);
        if (!setup.settings.isEmpty() || !setup.missedReminders.isEmpty() || !setup.dailySeries.isEmpty() ||
            setup.write)
            prepareStore(setup);
        AppStartup::Options options;
        options.demo = demo;
        options.demoLocale = setup.demoLocale;
        options.quickAddRoute = quickAddRoute;
        if (demo)
            options.databasePath = databaseFile(true);
        options.exit = [this](int code) { exitCode = code; };
        app = std::make_unique<AppStartup>(options);
    }

    // Starts the app and waits for its first frame and the shell's start (the card's window alone
    // on the quick-add route).
    bool start() {
        app->start();
        if (!waitFor([this] { return app->isStarted() || app->hasFailed(); }, kStartTimeoutMs))
            return false;
        if (!app->isStarted() || !app->window())
            return false;
        walk = std::make_unique<Walker>(app->window());
        app->window()->requestActivate();
        return waitFor(
            [this] {
                return (app->options().quickAddRoute || app->shell()->started()) && app->window()->isActive();
            },
            kStartTimeoutMs);
    }

    QString file() const { return databaseFile(app->options().demo); }
    QString taskTitle(const QString &id) const {
        return sqlValue(file(), QStringLiteral("SELECT title FROM tasks WHERE id = ") + quoted(id));
    }
    QString setting(const QString &key) const {
        return sqlValue(file(), QStringLiteral("SELECT value FROM settings WHERE key = ") + quoted(key));
    }

    // The task row whose title shows `title`: the nearest item above its title that holds the
    // row's menu button.
    QQuickItem *row(const QString &title) const {
        for (QQuickItem *t : walk->allNamed(QStringLiteral("taskTitle"))) {
            if (!t->property("text").toString().contains(title))
                continue;
            for (QQuickItem *at = t->parentItem(); at; at = at->parentItem())
                if (walk->named(QStringLiteral("menuButton"), at))
                    return at;
        }
        return nullptr;
    }
    QQuickItem *rowTitle(const QString &title) const {
        QQuickItem *r = row(title);
        return r ? walk->named(QStringLiteral("taskTitle"), r) : nullptr;
    }
    QQuickItem *waitRowTitle(const QString &title) const {
        QQuickItem *found = nullptr;
        return waitFor([&] { return (found = rowTitle(title)) != nullptr; }) ? found : nullptr;
    }

    TempHome home;
    std::optional<int> exitCode;
    std::unique_ptr<AppStartup> app;
    std::unique_ptr<Walker> walk;
};

} // namespace walk
