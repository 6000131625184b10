#include "core/notification_service.h"

#include "core/strings.h"
#include "core/tagged_title.h"
#include "core/text_fit.h"

#include <QPointer>
#include <QTimer>
#include <QtDebug>

#include "core/error_text.h"

#include <exception>
#include <vector>

namespace {

// Nobody waits for the call a firing timer makes, so its failure ends here, in the log.
QCoro::Task<void> markFired(NotificationService::FiredCallback onFired, QString taskId) {
    try {
        co_await onFired(taskId);
    } catch (...) {
        qWarning().noquote() << "Reminder mark skipped: " + exceptionText(std::current_exception());
    }
}

} // namespace

MessageArea::~MessageArea() {
    if (m_key)
        m_key->uninstall(this);
}

MessageAreaKey::~MessageAreaKey() {
    if (m_area)
        m_area->m_key = nullptr;
}

void MessageAreaKey::install(MessageArea *area) {
    if (area == m_area)
        return;
    if (m_area)
        m_area->m_key = nullptr;
    if (area && area->m_key)
        area->m_key->uninstall(area);
    m_area = area;
    if (area)
        area->m_key = this;
}

void MessageAreaKey::uninstall(MessageArea *area) {
    if (!area || area != m_area)
        return;
    m_area->m_key = nullptr;
    m_area = nullptr;
}

// One armed reminder. A wait longer than one timer interval runs as several steps; remainingMs
// is what is left of the delay when the current step ends.
struct NotificationService::Armed {
    QTimer *timer = nullptr;
    qint64 remainingMs = 0;
    QString title;
    QStringList tags;
    bool isSubtask = false;

    ~Armed() {
        // Deleted later: the timer may be the one whose timeout is being handled right now.
        timer->stop();
        timer->deleteLater();
    }
};

NotificationService::NotificationService(QObject *parent) : QObject(parent) {}

NotificationService::~NotificationService() {
    m_timers.clear();
}

NotificationService &notificationService() {
    static NotificationService *service = new NotificationService(); // process-wide, never disposed
    return *service;
}

void showWindowMessage(const QString &plainText, int durationMs) {
    if (MessageArea *area = notificationService().messengerKey.messageArea())
        area->showWrappingMessage(plainText.toHtmlEscaped(), durationMs);
}

void NotificationService::scheduleReminder(const QString &taskId, const QString &title,
                                           const QStringList &tags, bool isSubtask, const QDateTime &at) {
    cancelReminder(taskId);
    // An invalid time gives 0 and arms nothing, like a time in the past.
    const qint64 delayMs = now().msecsTo(at);
    if (delayMs < 1000)
        return;

    auto armed = std::make_shared<Armed>();
    armed->timer = new QTimer(this);
    armed->timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would show a reminder before its time.
    armed->timer->setTimerType(Qt::PreciseTimer);
    armed->remainingMs = delayMs;
    armed->title = title;
    armed->tags = tags;
    armed->isSubtask = isSubtask;
    Armed *raw = armed.get();
    connect(armed->timer, &QTimer::timeout, this, [this, taskId, raw] {
        const auto it = m_timers.constFind(taskId);
        if (it != m_timers.cend() && it->get() == raw)
            onTimerStep(taskId);
    });
    m_timers.insert(taskId, armed);
    startStep(*armed);
}

void NotificationService::startStep(Armed &armed) {
    const int step = int(std::min<qint64>(armed.remainingMs, m_maxStepMs));
    armed.remainingMs -= step;
    armed.timer->start(step);
}

void NotificationService::onTimerStep(const QString &taskId) {
    std::shared_ptr<Armed> armed = m_timers.value(taskId);
    if (armed->remainingMs > 0) {
        startStep(*armed);
        return;
    }
    // Forgotten before anything runs, so whatever the message area or the callback re-arms for
    // this task stays armed.
    m_timers.remove(taskId);
    fireReminder(armed->title, armed->tags, armed->isSubtask);
    if (onFired)
        markFired(onFired, taskId);
}

void NotificationService::cancelReminder(const QString &taskId) {
    m_timers.remove(taskId);
}

bool NotificationService::isArmed(const QString &taskId) const {
    return m_timers.contains(taskId);
}

std::optional<int> NotificationService::armedIntervalMs(const QString &taskId) const {
    const auto it = m_timers.constFind(taskId);
    if (it == m_timers.cend())
        return std::nullopt;
    return (*it)->timer->interval();
}

bool NotificationService::textsAreChinese() const {
    try {
        return appStringsFor(languageCode)->isZh();
    } catch (const UnsupportedLocaleError &) {
        return true;
    }
}

void NotificationService::fireReminder(const QString &title, const QStringList &tags, bool isSubtask) {
    const bool zh = textsAreChinese();
    MessageArea *area = messengerKey.messageArea();
    if (deadlineMode == QLatin1String("foreground") && area) {
        const QString heading = zh ? QStringLiteral("⏰ 土豆提醒") : QStringLiteral("⏰ Todo reminder");
        // A subtask keeps no tags.
        const QString titleSpan =
            tagPrefixedTitleSpan(std::nullopt, area->primaryColor(), isSubtask ? QStringList() : tags, title);
        // pre keeps the blanks of the separator.
        area->showMessage(QStringLiteral("<span style=\"white-space:pre;\">") + heading.toHtmlEscaped() +
                              QStringLiteral("  ·  ") + titleSpan + QStringLiteral("</span>"),
                          messageDurationMs);
        return;
    }
    showSystemNotification(std::nullopt, displayText(tagPrefixedPlain(isSubtask, displayTags(tags), title)));
}

QCoro::Task<void> NotificationService::fireCatchUpReminders() {
    if (!missedRemindersLoader)
        co_return;
    QPointer<NotificationService> self(this);
    MissedRemindersLoader loader = missedRemindersLoader;
    QList<MissedReminder> missed;
    try {
        missed = co_await loader();
    } catch (...) {
        qWarning().noquote() << "Missed reminders skipped: " + exceptionText(std::current_exception());
        co_return;
    }
    if (!self || missed.isEmpty())
        co_return;

    QStringList ids;
    for (const MissedReminder &reminder : missed) {
        fireReminder(reminder.title, reminder.tags, reminder.isSubtask);
        ids << reminder.id;
    }
    if (!onFired)
        co_return;
    // Started together, then awaited one after another: all of them run concurrently.
    const FiredCallback callback = onFired;
    std::vector<QCoro::Task<void>> marks;
    marks.reserve(ids.size());
    for (const QString &id : ids)
        marks.push_back(markFired(callback, id));
    for (QCoro::Task<void> &mark : marks)
        co_await mark;
}

QCoro::Task<void> NotificationService::init() {
    co_return;
}

void NotificationService::showSystemNotification(const std::optional<QString> &,
                                                 const std::optional<QString> &) {}
