/*
 * Turns the task lists and the timer state into the texts a home-screen widget reads, and writes
 * them to its store. pushHomeWidgetDataFromContainer waits a bounded time for the task list, takes
 * a snapshot of the app's state and hands it to pushHomeWidgetData. That one reads the opened
 * parents back from the store, has homeWidgetTaskRows build the JSON rows, and saves all values in
 * one call. The save comes before the refresh request, so the widget is not asked to redraw from
 * old values.
 */
#include "core/home_widget_sync.h"

#include "core/clock.h"
#include "core/home_widget_store.h"
#include "core/providers.h"
#include "core/signal_wait.h"
#include "core/text_fit.h"
#include "data/repositories/task_repository.h"
#include "features/timer/timer_engine.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>

#include <algorithm>

namespace {

// A JSON string literal, quotes included.
QString jsonString(const QString &text) {
    // A QJsonDocument holds only an array or an object, so the text goes through a one-element
    // array: say "hi" becomes ["say \"hi\""], and cutting the first and last byte leaves the
    // escaped literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString jsonBool(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

struct Row {
    QString id;
    QString title;
    QStringList tags;
    bool isCompleted = false;
    bool isSubtask = false;
    int completedSubCount = 0;
    int totalSubCount = 0;
    bool hasChildren = false;
    bool isExpanded = false;

    // QJsonObject sorts its keys; the widget reads the members in this order.
    QString toJson() const {
        QStringList tagTexts;
        for (const QString &tag : tags)
            tagTexts << jsonString(tag);
        // One arg() call with all nine values replaces the markers in a single pass. Chained calls
        // would also replace a "%2" that a user typed in a title.
        return QStringLiteral("{\"id\":%1,\"title\":%2,\"tags\":[%3],\"isCompleted\":%4,\"isSubtask\":%5,"
                              "\"completedSubCount\":%6,\"totalSubCount\":%7,\"hasChildren\":%8,"
                              "\"isExpanded\":%9}")
            .arg(jsonString(id), jsonString(title), tagTexts.join(QLatin1Char(',')), jsonBool(isCompleted),
                 jsonBool(isSubtask), QString::number(completedSubCount), QString::number(totalSubCount),
                 jsonBool(hasChildren), jsonBool(isExpanded));
    }
};

// The widget shows titles as the window does: a bounded part of a long one (see displayText).
Row subtaskRow(const Task &task) {
    return Row{
        .id = task.id, .title = displayText(task.title), .isCompleted = task.isCompleted, .isSubtask = true};
}

} // namespace

QSet<QString> parseExpandedParentIds(const QString &text) {
    QSet<QString> ids;
    if (text.isEmpty())
        return ids;
    // Text that does not parse gives a null document, which is not an array either, so the next
    // check covers both.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray())
        return ids;
    for (const QJsonValue &element : doc.array())
        if (element.isString())
            ids.insert(element.toString());
    return ids;
}

QString homeWidgetTaskRows(const QList<Task> &shown, const QList<Task> &counting, const QSet<QString> &expanded) {
    // Children missing from shown still count: with three in counting, two of them completed, and
    // one in shown, the parent says 2 of 3 but opens to one subtask row.
    const QList<Task> &source = counting.isEmpty() ? shown : counting;
    QHash<QString, QList<Task>> childrenOf;
    for (const Task &task : source)
        if (task.parentId && !task.deletedAt)
            childrenOf[*task.parentId].append(task);

    QStringList rows;
    QSet<QString> topIds;
    for (const Task &task : shown) {
        if (task.parentId)
            continue;
        topIds.insert(task.id);
        const QList<Task> children = childrenOf.value(task.id);
        Row row{.id = task.id,
                .title = displayText(task.title),
                .tags = displayTags(TaskRepository::decodeTags(task.tags)),
                .isCompleted = task.isCompleted};
        row.totalSubCount = int(children.size());
        row.completedSubCount = int(std::count_if(children.begin(), children.end(),
                                                  [](const Task &c) { return c.isCompleted; }));
        row.hasChildren = row.totalSubCount > 0;
        // A stored id whose task has no children left does not count as opened.
        row.isExpanded = row.hasChildren && expanded.contains(task.id);
        rows << row.toJson();
        if (row.isExpanded)
            for (const Task &child : shown)
                if (child.parentId == task.id)
                    rows << subtaskRow(child).toJson();
    }
    // This needs topIds complete, hence a second pass: a subtask listed ahead of its parent would
    // otherwise look parentless. Subtasks of a closed parent get no row here either, since that
    // parent is in topIds.
    for (const Task &task : shown)
        if (task.parentId && !topIds.contains(*task.parentId))
            rows << subtaskRow(task).toJson();
    return QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The lists and the state are taken by value, so the coroutine owns its copies. The store is only
// borrowed and must outlive the call.
QCoro::Task<void> pushHomeWidgetData(QList<Task> shown, QList<Task> counting, TimerState state,
                                     HomeWidgetStore *store) {
    const QSet<QString> expanded =
        parseExpandedParentIds(store->getWidgetData(QString::fromLatin1(HomeWidgetKeys::expandedParentIds))
                                   .value_or(QString()));
    const QString rows = homeWidgetTaskRows(shown, counting, expanded);

    // Stays empty when no task is active or the active one is not in shown.
    QString title;
    if (state.activeTaskId)
        for (const Task &task : shown)
            if (task.id == *state.activeTaskId) {
                title = displayText(task.title);
                break;
            }
    // An absolute end stays right however late it is read: 90 seconds left at 1000000 ms gives
    // 1090000. The cast comes first so that the multiplication runs in 64 bits. 0 means the timer
    // is not running.
    const qint64 endAtMillis = state.status == TimerStatus::running
                                   ? Clock::now().toMSecsSinceEpoch() + qint64(state.remainingSeconds) * 1000
                                   : 0;

    store->saveWidgetData({
        {QString::fromLatin1(HomeWidgetKeys::taskRows), rows},
        {QString::fromLatin1(HomeWidgetKeys::timerStatus), timerStatusName(state.status)},
        {QString::fromLatin1(HomeWidgetKeys::timerPhase), timerPhaseName(state.phase)},
        {QString::fromLatin1(HomeWidgetKeys::timerTitle), title},
        {QString::fromLatin1(HomeWidgetKeys::timerEndAtMillis), QString::number(endAtMillis)},
        {QString::fromLatin1(HomeWidgetKeys::timerRemainingSeconds), QString::number(state.remainingSeconds)},
    });
    store->updateWidget();
    co_return;
}

QCoro::Task<void> pushHomeWidgetDataFromContainer(AppContainer *container) {
    // The whole task list is read on its first use; a store that never answers must not hold
    // the push for ever.
    QPointer<AppContainer> alive(container);
    constexpr qint64 kTaskListWaitMs = 5000;
    QElapsedTimer waited;
    waited.start();
    // The signal may come while the list is still loading, so the state is checked again after
    // each wait, and each wait gets only the time left: 3800 ms after 1200 ms. The container may
    // be destroyed during a wait, hence the test of alive first.
    while (alive && alive->taskListProvider().isLoading() && waited.elapsed() < kTaskListWaitMs)
        co_await SignalWait(alive.data(), &AppContainer::taskListChanged,
                            std::chrono::milliseconds(kTaskListWaitMs - waited.elapsed()));
    if (!alive)
        co_return;
    // After a timeout the push still goes ahead: a list without a value becomes an empty counting,
    // and the counts then come from shown.
    const QList<Task> shown = container->activeTasksProvider();
    const QList<Task> counting = container->taskListProvider().value.value_or(QList<Task>{});
    const TimerState state = container->timerProvider()->state();
    HomeWidgetStore store;
    co_await pushHomeWidgetData(shown, counting, state, &store);
}
