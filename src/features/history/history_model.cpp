#include "features/history/history_model.h"

#include "core/clock.h"
#include "core/save_failure.h"
#include "core/providers.h"
#include "core/strings.h"
#include "core/tagged_title.h"
#include "core/text_fit.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "features/history/history_detail_model.h"
#include "features/timer/timer_engine.h"
#include "l10n/app_localizations_extras.h"
#include "l10n/locale_date_format.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QQmlEngine>
#include <QtConcurrent>

using namespace history;

namespace {

QString dateTimeText(const QDateTime &t, const AppLocalizations &texts) {
    return formatDatePattern(DatePattern::Md, t, texts.localeName()) + QLatin1Char(' ') +
           formatDatePattern(DatePattern::Hm, t, texts.localeName());
}

QString rankStatusText(const RankRow &row, const AppLocalizations &texts) {
    const bool zh = texts.isZh();
    const QString sep = QStringLiteral("  \u00b7  ");
    QString out = row.isCompleted ? (zh ? QStringLiteral("\u2713 已完成") : QStringLiteral("\u2713 Done"))
                                  : (zh ? QStringLiteral("\u25cb 未完成") : QStringLiteral("\u25cb Open"));
    out +=
        sep + (zh ? QStringLiteral("添加 ") : QStringLiteral("Added ")) + dateTimeText(row.createdAt, texts);
    if (row.isCompleted && row.completedAt)
        out += sep + (zh ? QStringLiteral("完成 ") : QStringLiteral("Completed ")) +
               dateTimeText(*row.completedAt, texts);
    return out;
}

// A copy made on this thread. The records' texts are made on the database worker and the pool;
// a block is freed into the heap of the thread that made it, and a free on the UI thread waits
// whenever that thread holds its heap, which a load keeps doing for many milliseconds at a time.
// So what the view keeps, and drops at the next load, is its own.
QString ownCopy(const QString &text) {
    return text.isEmpty() ? QString() : QString(text.constData(), text.size());
}

QStringList ownCopies(const QStringList &texts) {
    QStringList out;
    out.reserve(texts.size());
    for (const QString &t : texts)
        out.append(ownCopy(t));
    return out;
}

QVariantList chartList(const QList<ChartBucket> &buckets) {
    QVariantList out;
    out.reserve(buckets.size());
    for (const ChartBucket &b : buckets)
        out.append(QVariantMap{{QStringLiteral("label"), ownCopy(b.label)},
                               {QStringLiteral("value"), b.value},
                               {QStringLiteral("isFuture"), b.isFuture},
                               {QStringLiteral("isCurrent"), b.isCurrent}});
    return out;
}

} // namespace

HistoryModel::DemoStart &HistoryModel::demoStart() {
    static DemoStart start;
    return start;
}

void HistoryModel::setDemoStart(DemoStart start) {
    demoStart() = std::move(start);
}

HistoryModel::HistoryModel(QObject *parent) : QObject(parent) {}

HistoryModel::~HistoryModel() = default;

HistoryModel::Services HistoryModel::servicesOf(AppContainer *container, Strings *strings) {
    Services s;
    s.repos = {container->taskRepoProvider(), container->pomodoroRepoProvider(),
               container->sessionAttributionRepoProvider()};
    s.timer = container->timerProvider();
    QPointer<AppContainer> c(container);
    s.signedIn = [c] {
        if (!c)
            return false;
        const std::optional<AuthStateSnapshot> snap = c->authStateProvider();
        return snap && snap->signedIn();
    };
    s.authSource = container;
    s.authChanged = SIGNAL(authStateChanged());
    s.strings = strings;
    s.demoMode = container->demoMode();
    s.initialMode = demoStart().initialMode;
    s.screenshotSheet = demoStart().screenshotSheet;
    return s;
}

void HistoryModel::componentComplete() {
    if (m_hasServices)
        return;
    QQmlEngine *engine = qmlEngine(this);
    AppContainer *container = engine ? AppContainer::create(engine, nullptr) : nullptr;
    if (!container)
        return; // no store in this engine: the tab stays empty
    Strings *strings = nullptr;
    try {
        strings = Strings::of(this);
    } catch (const std::exception &) {
    }
    setServices(servicesOf(container, strings));
}

void HistoryModel::setServices(Services services) {
    m_services = std::move(services);
    m_hasServices = true;
    if (m_authConnection)
        disconnect(m_authConnection);
    if (m_languageConnection)
        disconnect(m_languageConnection);
    if (m_services.authSource && m_services.authChanged)
        m_authConnection =
            connect(m_services.authSource.data(), m_services.authChanged, this, SLOT(onAuthChanged()));
    if (m_services.strings)
        m_languageConnection =
            connect(m_services.strings.data(), &Strings::languageChanged, this, &HistoryModel::rebuildView);
    RangeMode initial = m_services.demoMode ? RangeMode::Week : RangeMode::Day;
    if (m_services.initialMode && *m_services.initialMode >= 0 &&
        *m_services.initialMode <= int(RangeMode::Custom))
        initial = RangeMode(*m_services.initialMode);
    if (!m_modeChosen && m_mode != initial) {
        m_mode = initial;
        emit modeChanged();
    }
    emit signedInChanged();
    startLoad();
}

void HistoryModel::onAuthChanged() {
    // Signing out leaves the leaderboard; signing in again starts at the warehouse.
    if (!signedIn() && m_topTab != 0) {
        m_topTab = 0;
        emit topTabChanged();
    }
    emit signedInChanged();
}

QDate HistoryModel::today() const {
    return Clock::now().date();
}

namespace {
QDate fromDayKey(int key) {
    return QDate(key / 10000, key / 100 % 100, key % 100);
}
} // namespace

int HistoryModel::todayKey() const {
    const QDate d = today();
    return d.year() * 10000 + d.month() * 100 + d.day();
}

bool HistoryModel::signedIn() const {
    return m_services.signedIn && m_services.signedIn();
}

int HistoryModel::topTab() const {
    // Signed out, the leaderboard is not offered; signing in again starts at the warehouse.
    return signedIn() ? m_topTab : 0;
}

void HistoryModel::setTopTab(int tab) {
    const int t = (tab == 1 && signedIn()) ? 1 : 0;
    if (t == m_topTab)
        return;
    m_topTab = t;
    emit topTabChanged();
}

std::shared_ptr<const AppLocalizations> HistoryModel::texts() const {
    if (m_services.strings)
        return m_services.strings->texts();
    static const std::shared_ptr<const AppLocalizations> fallback =
        lookupAppLocalizations(QStringLiteral("zh"));
    return fallback;
}

HistoryQuery HistoryModel::query() const {
    return HistoryQuery{m_mode, m_customRange, m_lockedBucketStart};
}

std::optional<Bucket> HistoryModel::lockedBucket() const {
    if (const auto i = history::lockedBucketIndex(m_stats.buckets, m_lockedBucketStart))
        return m_stats.buckets[*i];
    return std::nullopt;
}

void HistoryModel::setLoading(bool loading) {
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

// --- Modes and buckets ---------------------------------------------------------------------------

void HistoryModel::selectMode(int index) {
    if (index < 0 || index > int(RangeMode::Custom))
        return;
    m_modeChosen = true;
    if (index == int(m_mode))
        return;
    m_mode = RangeMode(index);
    m_lockedBucketStart.reset();
    if (m_mode == RangeMode::Custom) {
        m_customRange.reset();
        m_stats = {};
        emit modeChanged();
        rebuildView();
        return;
    }
    emit modeChanged();
    startLoad();
}

void HistoryModel::tapBucket(int index) {
    if (index < 0 || index >= m_stats.buckets.size())
        return;
    m_lockedBucketStart = lockAfterTap(m_stats.buckets, m_lockedBucketStart, index);
    recomputeNow();
}

void HistoryModel::pickCustomRange(int grain, QDate start, QDate end) {
    if (m_mode != RangeMode::Custom || grain < 0 || grain > int(CustomGrain::Year) || !start.isValid() ||
        !end.isValid() || end < start)
        return;
    m_customRange = CustomRange{CustomGrain(grain), start, end};
    rebuildView();
    startLoad();
}

void HistoryModel::pickCustomRangeKeys(int grain, int startKey, int endKey) {
    pickCustomRange(grain, fromDayKey(startKey), fromDayKey(endKey));
}

void HistoryModel::repickCustomRange() {
    if (!m_customRange)
        return;
    m_customRange.reset();
    rebuildView();
}

void HistoryModel::recomputeNow() {
    m_stats = recompute(query(), m_data, Clock::now());
    rebuildView();
}

// --- Loading -------------------------------------------------------------------------------------

void HistoryModel::startLoad() {
    runReportingFailure(load(), QStringLiteral("History load"));
}

QCoro::Task<void> HistoryModel::load() {
    if (!m_hasServices)
        co_return;
    if (m_mode == RangeMode::Custom && !m_customRange) {
        setLoading(false); // nothing to count until a range is picked
        co_return;
    }
    const int generation = ++m_loadGeneration;
    setLoading(true);
    QPointer<HistoryModel> self(this);
    const TimeWindow window = queryRange(m_mode, m_customRange, Clock::now());
    struct Counted {
        HistoryData data;
        HistoryStats stats;
    };
    const auto counted = std::make_shared<Counted>();
    counted->data = co_await loadHistoryData(m_services.repos, window);
    if (!self || generation != m_loadGeneration) {
        releaseOnPool(std::move(counted->data));
        co_return;
    }

    // Counting years of records runs beside the UI thread.
    const HistoryQuery q = query();
    const QDateTime now = Clock::now();
    co_await runOnHistoryThread([counted, q, now] { counted->stats = recompute(q, counted->data, now); });
    if (!self || generation != m_loadGeneration) {
        releaseOnPool(std::move(counted->data));
        co_return;
    }
    // The previous records and their counts are freed beside the UI thread too, both on the
    // history thread: the shared pool's workers are the ones the window's painting hands its
    // fills to.
    releaseOnPool(std::exchange(m_data, std::move(counted->data)));
    (void)runOnHistoryThread(
        [old = std::make_shared<HistoryStats>(std::exchange(m_stats, std::move(counted->stats)))]() mutable {
            old.reset();
        });
    // A bucket tapped while the counting ran.
    if (q.lockedBucketStart != m_lockedBucketStart)
        m_stats = recompute(query(), m_data, Clock::now());
    // The view takes the figures a part a turn, hidden behind the spinner until the last: each
    // part sets off its own bindings, and all of them in one turn held the window for a frame
    // and more.
    View next = buildView();
    const int viewGeneration = ++m_viewGeneration;
    for (const ViewPart part : {ViewPart::Chart, ViewPart::TagBars, ViewPart::Ranking}) {
        takeViewPart(next, part);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self)
            co_return;
        if (generation != m_loadGeneration)
            co_return; // a later load hands over its own view
        if (viewGeneration != m_viewGeneration)
            break; // another change has handed over a whole view of these figures meanwhile
    }
    m_loading = false;
    if (viewGeneration == m_viewGeneration)
        takeViewPart(next, ViewPart::Rest);
    emit loadingChanged();
    emit loaded();
    if (!m_services.screenshotSheet.isEmpty() && !m_screenshotSheetShown) {
        m_screenshotSheetShown = true;
        if (m_services.screenshotSheet == u"day")
            showDayDetail(Clock::now().date());
        else
            showRangeDetail();
    }
}

// --- View values ---------------------------------------------------------------------------------

QString HistoryModel::taggedTitle(const QStringList &tags, const QString &title,
                                  const QColor &tagColor) const {
    return tagPrefixedTitleSpan(std::nullopt, tagColor, tags, title);
}

void HistoryModel::rebuildView() {
    ++m_viewGeneration;
    View next = buildView();
    for (const ViewPart part : {ViewPart::Chart, ViewPart::TagBars, ViewPart::Ranking, ViewPart::Rest})
        takeViewPart(next, part);
}

void HistoryModel::takeViewPart(View &next, ViewPart part) {
    switch (part) {
    case ViewPart::Chart:
        if (!m_view.sameChart(next)) {
            m_view.takeChart(next);
            emit chartChanged();
        }
        return;
    case ViewPart::TagBars:
        if (m_view.tagBars != next.tagBars) {
            m_view.tagBars = std::move(next.tagBars);
            emit tagBarsChanged();
        }
        return;
    case ViewPart::Ranking:
        if (m_view.topPotatoes != next.topPotatoes) {
            m_view.topPotatoes = std::move(next.topPotatoes);
            emit rankingChanged();
        }
        return;
    case ViewPart::Rest:
        m_view.customRangeText = std::move(next.customRangeText);
        m_view.periodLabel = std::move(next.periodLabel);
        m_view.rangeSuffix = std::move(next.rangeSuffix);
        m_view.hasRecords = next.hasRecords;
        m_view.allTimeTomatoes = next.allTimeTomatoes;
        m_view.allTimeTodos = next.allTimeTodos;
        m_view.todayTitle = std::move(next.todayTitle);
        m_view.todaySummary = std::move(next.todaySummary);
        m_view.showWeekChart = next.showWeekChart;
        m_view.weekTitle = std::move(next.weekTitle);
        emit viewChanged();
        return;
    }
}

HistoryModel::View HistoryModel::buildView() const {
    const std::shared_ptr<const AppLocalizations> t = texts();
    const AppLocalizations &tx = *t;
    const QDateTime now = Clock::now();
    const QDate today = now.date();
    const std::optional<Bucket> locked = lockedBucket();
    View v;
    v.customRangeText = m_customRange ? customRangeLabel(*m_customRange, tx) : QString();
    v.periodLabel = history::periodLabel(m_mode, tx);
    if (m_mode != RangeMode::All)
        v.rangeSuffix = periodRangeSuffix(m_mode, locked, now, tx).value_or(QString());
    v.lockedBucketIndex = history::lockedBucketIndex(m_stats.buckets, m_lockedBucketStart).value_or(-1);
    v.labelStride = xLabelStrideForCustom(m_mode, m_customRange).value_or(0);

    const QList<ChartBucket> points = periodChartBuckets(m_stats.buckets, now);
    v.chartBuckets = chartList(points);
    for (double a : history::dailyAverages(m_stats.buckets, now))
        v.dailyAverages.append(a);
    v.chartScrollable = v.labelStride == 0 && m_stats.buckets.size() > 12;

    bool any = false;
    for (const Bucket &b : m_stats.buckets)
        any = any || b.tomatoes > 0 || b.potatoes > 0;
    if (m_mode == RangeMode::All) {
        v.allTimeTomatoes = int(m_data.sessions.size());
        v.allTimeTodos = int(m_data.tasks.size());
        v.hasRecords = v.allTimeTomatoes > 0 || v.allTimeTodos > 0;
    } else {
        v.hasRecords = any;
    }

    for (const TagBar &bar : m_stats.tagBars)
        v.tagBars.append(QVariantMap{{QStringLiteral("tag"), ownCopy(displayText(bar.tag.value_or(QString())))},
                                     {QStringLiteral("untagged"), !bar.tag.has_value()},
                                     {QStringLiteral("count"), bar.count}});
    for (const RankRow &row : m_stats.topPotatoes)
        v.topPotatoes.append(QVariantMap{{QStringLiteral("rank"), row.rank},
                                         {QStringLiteral("title"), ownCopy(row.title)},
                                         {QStringLiteral("tags"), ownCopies(row.tags)},
                                         {QStringLiteral("count"), row.count},
                                         {QStringLiteral("isCompleted"), row.isCompleted},
                                         {QStringLiteral("statusText"), rankStatusText(row, tx)},
                                         {QStringLiteral("hasParent"), row.parentTitle.has_value()},
                                         {QStringLiteral("parentTitle"), ownCopy(row.parentTitle.value_or(QString()))},
                                         {QStringLiteral("parentTags"), ownCopies(row.parentTags)}});

    if (m_mode == RangeMode::Day) {
        int tomatoes = 0, todos = 0;
        for (const PomodoroSession &s : m_data.sessions)
            tomatoes += s.startedAt.date() == today;
        for (const Task &task : m_data.tasks)
            todos += task.completedAt && task.completedAt->date() == today;
        v.todayTitle =
            tx.today() + QStringLiteral("  ") + AppLocalizationsExtras::weekdayLabel(tx, today.dayOfWeek());
        v.todaySummary = tx.todayHarvestSummary(tomatoes, todos);
        v.showWeekChart = any;
        const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
        v.weekTitle = tx.thisWeekRange(monday, monday.addDays(6));
        v.weekChartBuckets = chartList(history::weekChartBuckets(m_stats.buckets, now));
    }
    return v;
}

// --- Detail sheet openers ------------------------------------------------------------------------

HistoryModel::DetailRequest HistoryModel::rangeDetailRequest() const {
    const std::shared_ptr<const AppLocalizations> t = texts();
    const QDateTime now = Clock::now();
    const std::optional<Bucket> locked = lockedBucket();
    qint64 start = 0, endExclusive = 0;
    DetailRequest r;
    if (locked) {
        start = locked->start.toSecsSinceEpoch();
        endExclusive = locked->end.toSecsSinceEpoch();
        r.title = t->rangeDetailSheetTitle(bucketDisplayLabel(m_mode, *locked, *t));
    } else {
        const TimeWindow w = currentPeriodRange(m_mode, m_customRange, std::nullopt, now);
        start = w.start.toSecsSinceEpoch();
        endExclusive = w.end.toSecsSinceEpoch() + 1;
        r.title = t->rangeDetailSheetTitle(periodDisplayLabel(m_mode, m_customRange, now, *t));
    }
    for (qsizetype i = 0; i < m_data.sessions.size(); ++i) {
        const qint64 s = i < m_data.sessionStartInOrder.size()
                             ? m_data.sessionStartInOrder[i]
                             : m_data.sessions[i].startedAt.toSecsSinceEpoch();
        if (s >= start && s < endExclusive)
            r.sessions.append(m_data.sessions[i]);
    }
    for (const Task &task : m_data.tasks) {
        if (!task.completedAt)
            continue;
        const qint64 c = task.completedAt->toSecsSinceEpoch();
        if (c >= start && c < endExclusive)
            r.tasks.append(task);
    }
    return r;
}

HistoryModel::DetailRequest HistoryModel::dayDetailRequest(QDate day) const {
    DetailRequest r;
    r.title = texts()->formatLongDate(day);
    for (const PomodoroSession &s : m_data.sessions)
        if (s.startedAt.date() == day)
            r.sessions.append(s);
    for (const Task &task : m_data.tasks)
        if (task.completedAt && task.completedAt->date() == day)
            r.tasks.append(task);
    return r;
}

void HistoryModel::showRangeDetail() {
    runReportingFailure(openDetail(rangeDetailRequest()), QStringLiteral("History detail"));
}

void HistoryModel::showDayDetail(QDate day) {
    if (!day.isValid())
        day = Clock::now().date();
    runReportingFailure(openDetail(dayDetailRequest(day)), QStringLiteral("History detail"));
}

void HistoryModel::showTodayDetail() {
    showDayDetail(today());
}

QCoro::Task<void> HistoryModel::openDetail(DetailRequest request) {
    if (!m_hasServices)
        co_return;
    QPointer<HistoryModel> self(this);
    HistoryDetailLinks links = co_await loadDetailLinks(m_services.repos, request.sessions, request.tasks);
    if (!self)
        co_return;
    auto *sheet = new HistoryDetailModel(this);
    sheet->setContent(request.title, std::move(request.sessions), std::move(request.tasks),
                      std::move(links.attributedBySession), std::move(links.parentsById));
    emit detailSheetReady(sheet);
}

// --- Edits ---------------------------------------------------------------------------------------

QCoro::Task<void> HistoryModel::deleteSessionIds(QStringList ids) {
    QPointer<HistoryModel> self(this);
    const HistoryRepositories repos = m_services.repos;
    const QPointer<TimerEngine> timer = m_services.timer;
    if (!repos.sessions)
        throw HistoryStoreGone();
    co_await repos.sessions->deleteMany(ids);
    if (timer)
        co_await timer->syncCompletedCountFromDb();
    if (self)
        co_await self->load();
}

QCoro::Task<void> HistoryModel::deleteTaskIds(QStringList ids) {
    QPointer<HistoryModel> self(this);
    const HistoryRepositories repos = m_services.repos;
    if (!repos.tasks)
        throw HistoryStoreGone();
    co_await repos.tasks->deleteManyInOneBatch(ids);
    if (self)
        co_await self->load();
}

QCoro::Task<void> HistoryModel::uncompleteTaskIds(QStringList ids) {
    QPointer<HistoryModel> self(this);
    const HistoryRepositories repos = m_services.repos;
    if (!repos.tasks)
        throw HistoryStoreGone();
    co_await repos.tasks->uncompleteMany(ids);
    if (self)
        co_await self->load();
}

QCoro::Task<void> HistoryModel::uncompleteTask(QString id) {
    QPointer<HistoryModel> self(this);
    const HistoryRepositories repos = m_services.repos;
    if (!repos.tasks)
        throw HistoryStoreGone();
    co_await repos.tasks->uncomplete(id);
    if (self)
        co_await self->load();
}

QCoro::Task<QString> HistoryModel::saveNote(QString sessionId, QString text) {
    QPointer<HistoryModel> self(this);
    const HistoryRepositories repos = m_services.repos;
    if (!repos.sessions)
        throw HistoryStoreGone();
    const QString trimmed = text.trimmed();
    // An empty note stays an empty text, never none.
    co_await repos.sessions->updateNote(sessionId, trimmed);
    if (self)
        self->startLoad();
    co_return trimmed;
}
