#pragma once

#include "core/clock.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class MessageAreaKey;

// The strip at the bottom of the window that shows short messages. The root view implements it
// and installs it on the reminder service's messengerKey while it is shown.
class MessageArea {
public:
    MessageArea() = default;
    MessageArea(const MessageArea &) = delete;
    MessageArea &operator=(const MessageArea &) = delete;
    // Leaves the key it is installed on, so the key never points at a destroyed area.
    virtual ~MessageArea();

    // Shows one line of Qt rich text for durationMs in the theme's body text style, cut with an
    // ellipsis when too long. A message shown while another is visible waits and follows it.
    virtual void showMessage(const QString &richText, int durationMs) = 0;
    // The same for a message that must be read whole (an error's text): it wraps onto as many
    // lines as it needs. An area that shows one line only shows it as showMessage does.
    virtual void showWrappingMessage(const QString &richText, int durationMs) { showMessage(richText, durationMs); }
    // The theme's primary colour where the area is shown.
    virtual QColor primaryColor() const = 0;

private:
    friend class MessageAreaKey;
    MessageAreaKey *m_key = nullptr;
};

// Where the message area currently shown can be found; none while no window shows one (as in a
// window that shows only the quick-add card).
class MessageAreaKey {
public:
    MessageAreaKey() = default;
    MessageAreaKey(const MessageAreaKey &) = delete;
    MessageAreaKey &operator=(const MessageAreaKey &) = delete;
    ~MessageAreaKey();

    // Replaces the area installed before, if any.
    void install(MessageArea *area);
    // Does nothing unless area is the installed one.
    void uninstall(MessageArea *area);
    MessageArea *messageArea() const { return m_area; }

private:
    MessageArea *m_area = nullptr;
};

// A reminder that fell due while the app was closed.
struct MissedReminder {
    QString id;
    bool isSubtask = false;
    QStringList tags;
    QString title;
    bool operator==(const MissedReminder &) const = default;
};

// Turns tasks' reminder times into messages while the app runs: one single-shot timer per task
// id, and at start the reminders missed while the app was closed, oldest first. The task
// repository arms and cancels; the main shell supplies the language, the mode, the loader of
// missed reminders and the callback that marks a reminder as fired.
class NotificationService : public QObject {
    Q_OBJECT
public:
    using FiredCallback = std::function<QCoro::Task<void>(QString taskId)>;
    using MissedRemindersLoader = std::function<QCoro::Task<QList<MissedReminder>>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr int messageDurationMs = 5000;
    // QTimer takes int milliseconds (about 24.8 days); later reminders are armed in steps.
    static constexpr int maxTimerIntervalMs = std::numeric_limits<int>::max();

    explicit NotificationService(QObject *parent = nullptr);
    ~NotificationService() override;

    // "en" or "zh"; another code shows the Chinese texts, the default language.
    QString languageCode = QStringLiteral("zh");
    // "foreground" shows reminders in the window; anything else ("system", the default) hands
    // them to the system-notification hook.
    QString deadlineMode = QStringLiteral("system");
    MessageAreaKey messengerKey;
    // Called with a task id after its reminder was shown.
    FiredCallback onFired;
    // Returns the missed reminders, oldest first.
    MissedRemindersLoader missedRemindersLoader;
    // The local now: the shared clock unless a test sets its own.
    Clock now = [] { return ::Clock::now(); };

    // Arms the task's reminder for the local time at, replacing any earlier one of that id. A
    // time less than one second ahead arms nothing.
    void scheduleReminder(const QString &taskId, const QString &title, const QStringList &tags,
                          bool isSubtask, const QDateTime &at);
    void cancelReminder(const QString &taskId);
    // Shows the reminders that missedRemindersLoader returns, in its order, then marks them all
    // fired through onFired. A failing loader is logged and shows nothing.
    QCoro::Task<void> fireCatchUpReminders();

    bool isArmed(const QString &taskId) const;
    // The interval of the task's running timer (one step of a long wait), none when not armed.
    std::optional<int> armedIntervalMs(const QString &taskId) const;
    int armedCount() const { return int(m_timers.size()); }
    // The longest single timer interval; tests shorten it to exercise long waits in steps.
    void setMaxTimerStepMs(int ms) { m_maxStepMs = ms > 0 ? ms : maxTimerIntervalMs; }

    // Platform initialisation hook, awaited once at start-up; nothing to set up on the desktop.
    virtual QCoro::Task<void> init();
    // System-notification hook: a reminder passes its plain text as the body and no title; the
    // timer engine passes its custom title and body (none: the default text). The desktop has no
    // system notifications, so this does nothing.
    virtual void showSystemNotification(const std::optional<QString> &title,
                                        const std::optional<QString> &body);

private:
    struct Armed;

    void fireReminder(const QString &title, const QStringList &tags, bool isSubtask);
    void onTimerStep(const QString &taskId);
    void startStep(Armed &armed);
    bool textsAreChinese() const;

    QHash<QString, std::shared_ptr<Armed>> m_timers;
    int m_maxStepMs = maxTimerIntervalMs;
};

// The process-wide reminder service, created on first use and never disposed.
NotificationService &notificationService();

// Shows plain text at the bottom of the window for durationMs, wrapped onto as many lines as it
// needs; nothing while no window shows the message area.
void showWindowMessage(const QString &plainText, int durationMs);
