/*
 * Keeps the history tab's state and turns it into the values its views bind to. A load counts the
 * chosen window into m_figures, recomputeNow derives m_stats from them and the locked bucket, and
 * rebuildView formats the result and announces it; a tap on a bucket enters at the second step and
 * so needs no query. Detail sheets are filled by reads of their own, limited to the window the tab
 * shows, while edits write through the repositories and then load again. Coroutines that touch the
 * model after an await test a QPointer to it first, because the tab can be gone by then.
 */
#include "features/history/history_model.h"

#include "core/clock.h"
#include "core/providers.h"
#include "core/save_failure.h"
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
    // Needs both the flag and a time: a completed row without completedAt shows just its status
    // and the added time.
    if (row.isCompleted && row.completedAt)
        out += sep + (zh ? QStringLiteral("完成 ") : QStringLiteral("Completed ")) +
               dateTimeText(*row.completedAt, texts);
    return out;
}

QVariantList chartList(const QList<ChartBucket> &buckets) {
    QVariantList out;
    out.reserve(buckets.size());
    for (const ChartBucket &b : buckets)
        out.append(QVariantMap{{QStringLiteral("label"), b.label},
                               {QStringLiteral("value"), b.value},
                               {QStringLiteral("isFuture"), b.isFuture},
                               {QStringLiteral("isCurrent"), b.isCurrent}});
    return out;
}

} // namespace

HistoryModel::HistoryModel(QObject *parent) : QObject(parent) {}

HistoryModel::~HistoryModel() = default;

// The container must not be null, as it is used at once. Strings may be null: texts() then falls
// back to Chinese.
HistoryModel::Services HistoryModel::servicesOf(AppContainer *container, Strings *strings) {
    Services s;
    s.repos = {container->taskRepoProvider(), container->pomodoroRepoProvider(),
               container->sessionAttributionRepoProvider()};
    s.timer = container->timerProvider();
    // The closure is stored and called later, so it holds a QPointer: once the container is gone,
    // or while there is no auth snapshot, it answers signed out.
    QPointer<AppContainer> c(container);
    s.signedIn = [c] {
        if (!c)
            return false;
        const std::optional<AuthStateSnapshot> snap = c->authStateProvider();
        return snap && snap->signedIn();
    };
    s.authSource = container;
    s.strings = strings;
    s.demoMode = container->demoMode();
    return s;
}

void HistoryModel::componentComplete() {
    // Services handed in before the component completes win over the ones of the running app.
    if (m_hasServices)
        return;
    AppContainer *container = RunInstance<AppContainer>::get();
    if (!container)
        return; // no store in this run: the tab stays empty
    Strings *strings = nullptr;
    // A missing Strings is no reason to stay empty: the tab still loads, with the fallback texts
    // and without following language changes.
    try {
        strings = Strings::of(this);
    } catch (const std::exception &) {
    }
    setServices(servicesOf(container, strings));
}

// May be called again with other services: the connections to the former container and Strings are
// cut first, so that their signals no longer reach this model. The starting mode must be settled
// before startLoad, which reads m_mode.
void HistoryModel::setServices(Services services) {
    m_services = std::move(services);
    m_hasServices = true;
    if (m_authConnection)
        disconnect(m_authConnection);
    if (m_languageConnection)
        disconnect(m_languageConnection);
    if (m_services.authSource)
        m_authConnection = connect(m_services.authSource.data(), &AppContainer::authStateChanged, this,
                                   &HistoryModel::onAuthChanged);
    // A language change needs no new read, since the texts are looked up afresh at each rebuild.
    if (m_services.strings)
        m_languageConnection =
            connect(m_services.strings.data(), &Strings::languageChanged, this, &HistoryModel::rebuildView);
    const RangeMode initial = m_services.demoMode ? RangeMode::Week : RangeMode::Day;
    // The default mode applies only until selectMode has been called with a valid index; after
    // that a new set of services keeps the mode in use.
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
// Splits a key as todayKey packs it: 20240305 / 10000 is 2024, 20240305 / 100 % 100 is 3 and
// 20240305 % 100 is 5. A key that names no real day gives an invalid QDate, which pickCustomRange
// refuses.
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
    // Anything other than 1, and also 1 while signed out, ends at 0.
    const int t = (tab == 1 && signedIn()) ? 1 : 0;
    if (t == m_topTab)
        return;
    m_topTab = t;
    emit topTabChanged();
}

// Callers must hold the returned pointer for as long as they use a reference into it. The fallback
// is looked up once and then shared.
std::shared_ptr<const AppLocalizations> HistoryModel::texts() const {
    if (m_services.strings)
        return m_services.strings->texts();
    static const std::shared_ptr<const AppLocalizations> fallback =
        lookupAppLocalizations(QStringLiteral("zh"));
    return fallback;
}

// The lock is kept apart from the buckets and resolved against the current ones at each call, so
// it yields none when no bucket matches it.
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
    // The check takes Custom as the highest mode value, so a mode added after it would be refused
    // here.
    if (index < 0 || index > int(RangeMode::Custom))
        return;
    // Set before the comparison below: picking the mode already shown also counts as a choice, and
    // setServices will not replace it.
    m_modeChosen = true;
    if (index == int(m_mode))
        return;
    m_mode = RangeMode(index);
    m_lockedBucketStart.reset();
    if (m_mode == RangeMode::Custom) {
        m_customRange.reset();
        m_figures = {};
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
    // lockAfterTap decides the new lock from the old one and the tapped bucket; the figures
    // already in memory are then enough to derive the stats again.
    m_lockedBucketStart = lockAfterTap(m_stats.buckets, m_lockedBucketStart, index);
    recomputeNow();
}

void HistoryModel::pickCustomRange(int grain, QDate start, QDate end) {
    // A range of a single day passes, as only an end before the start is refused. The grain is
    // checked before it is cast to the enum.
    if (m_mode != RangeMode::Custom || grain < 0 || grain > int(CustomGrain::Year) || !start.isValid() ||
        !end.isValid() || end < start)
        return;
    m_customRange = CustomRange{CustomGrain(grain), start, end};
    // Puts the label of the picked range on screen right away; its figures follow when the load is
    // done.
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
    m_stats = statsOf(m_figures, m_lockedBucketStart);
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
    // Each load takes the next number, and only the newest may store its result. If load 4
    // finishes after load 5 has begun, 4 no longer equals m_loadGeneration, so it returns without
    // touching the figures or the loading flag, which are then load 5's to set.
    const int generation = ++m_loadGeneration;
    setLoading(true);
    QPointer<HistoryModel> self(this);
    // Mode, range and time are passed by value, so changing the mode during the read does not
    // alter what is being read.
    HistoryFigures figures =
        co_await loadHistoryFigures(m_services.repos, m_mode, m_customRange, Clock::now());
    // The pointer is tested first because the generation is a member of the model.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_figures = std::move(figures);
    // The view gets its new values before loading ends and loaded() is emitted. The lock is not
    // reset here, so a reload after an edit can keep the chosen bucket.
    recomputeNow();
    setLoading(false);
    emit loaded();
}

// --- View values ---------------------------------------------------------------------------------

QString HistoryModel::taggedTitle(const QStringList &tags, const QString &title,
                                  const QColor &tagColor) const {
    return tagPrefixedTitleSpan(std::nullopt, tagColor, tags, title);
}

void HistoryModel::rebuildView() {
    View next = buildView();
    // Only what changed is announced: each list sets off the bindings of its own views.
    if (!m_view.sameChart(next)) {
        m_view.takeChart(next);
        emit chartChanged();
    }
    if (m_view.tagBars != next.tagBars) {
        m_view.tagBars = std::move(next.tagBars);
        emit tagBarsChanged();
    }
    if (m_view.topPotatoes != next.topPotatoes) {
        m_view.topPotatoes = std::move(next.topPotatoes);
        emit rankingChanged();
    }
    // These values share viewChanged, which is emitted on each rebuild whether or not one of them
    // differs. The lists above have signals of their own and are left alone when equal.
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
}

HistoryModel::View HistoryModel::buildView() const {
    const std::shared_ptr<const AppLocalizations> t = texts();
    const AppLocalizations &tx = *t;
    // The clock is read once, so that labels, chart and week range agree even when midnight passes
    // during the build.
    const QDateTime now = Clock::now();
    const QDate today = now.date();
    const std::optional<Bucket> locked = lockedBucket();
    View v;
    v.customRangeText = m_customRange ? customRangeLabel(*m_customRange, tx) : QString();
    v.periodLabel = history::periodLabel(m_mode, tx);
    if (m_mode != RangeMode::All)
        v.rangeSuffix = periodRangeSuffix(m_mode, locked, now, tx).value_or(QString());
    // -1 stands for no locked bucket, and in the next line a stride of 0 for no stride given.
    v.lockedBucketIndex = history::lockedBucketIndex(m_stats.buckets, m_lockedBucketStart).value_or(-1);
    v.labelStride = xLabelStrideForCustom(m_mode, m_customRange).value_or(0);

    const QList<ChartBucket> points = periodChartBuckets(m_stats.buckets, now);
    v.chartBuckets = chartList(points);
    for (double a : history::dailyAverages(m_stats.buckets, now))
        v.dailyAverages.append(a);
    // Scrolling is for charts without a label stride: 12 buckets still fit, 13 scroll, and a chart
    // with a stride does not scroll however many it has.
    v.chartScrollable = v.labelStride == 0 && m_stats.buckets.size() > 12;

    bool any = false;
    for (const Bucket &b : m_stats.buckets)
        any = any || b.tomatoes > 0 || b.potatoes > 0;
    // All judges by the totals of the figures; the other modes need just one bucket with a tomato
    // or a potato.
    if (m_mode == RangeMode::All) {
        v.allTimeTomatoes = m_figures.tomatoes;
        v.allTimeTodos = m_figures.potatoes;
        v.hasRecords = v.allTimeTomatoes > 0 || v.allTimeTodos > 0;
    } else {
        v.hasRecords = any;
    }

    // The untagged flag is what marks a bar without a tag; its text is merely built from an empty
    // string.
    for (const TagBar &bar : m_stats.tagBars)
        v.tagBars.append(QVariantMap{{QStringLiteral("tag"), displayText(bar.tag.value_or(QString()))},
                                     {QStringLiteral("untagged"), !bar.tag.has_value()},
                                     {QStringLiteral("count"), bar.count}});
    for (const RankRow &row : m_stats.topPotatoes)
        v.topPotatoes.append(QVariantMap{{QStringLiteral("rank"), row.rank},
                                         {QStringLiteral("title"), row.title},
                                         {QStringLiteral("tags"), row.tags},
                                         {QStringLiteral("count"), row.count},
                                         {QStringLiteral("isCompleted"), row.isCompleted},
                                         {QStringLiteral("statusText"), rankStatusText(row, tx)},
                                         {QStringLiteral("hasParent"), row.parentTitle.has_value()},
                                         {QStringLiteral("parentTitle"), row.parentTitle.value_or(QString())},
                                         {QStringLiteral("parentTags"), row.parentTags}});

    if (m_mode == RangeMode::Day) {
        // In Day mode the buckets also feed the week chart, so today's counts are taken from the
        // figures instead, and the chart shows as soon as one bucket holds something.
        v.todayTitle =
            tx.today() + QStringLiteral("  ") + AppLocalizationsExtras::weekdayLabel(tx, today.dayOfWeek());
        v.todaySummary = tx.todayHarvestSummary(m_figures.todayTomatoes, m_figures.todayPotatoes);
        v.showWeekChart = any;
        // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday (3) goes back 2 days, and
        // a Sunday (7) goes back 6, to the Monday that began its week.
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
    DetailRequest r;
    if (const std::optional<Bucket> locked = lockedBucket()) {
        r.start = locked->start;
        r.endExclusive = locked->end;
        r.title = t->rangeDetailSheetTitle(bucketDisplayLabel(m_mode, *locked, *t));
    } else {
        const TimeWindow w = currentPeriodRange(m_mode, m_customRange, std::nullopt, now);
        r.start = w.start;
        // The period's end is inclusive, so one second is added: 23:59:59 becomes 00:00:00 of the
        // next day. detailRecords takes that second off again.
        r.endExclusive = w.end.addSecs(1);
        r.title = t->rangeDetailSheetTitle(periodDisplayLabel(m_mode, m_customRange, now, *t));
    }
    return r;
}

HistoryModel::DetailRequest HistoryModel::dayDetailRequest(QDate day) const {
    // The end is the midnight of the next date, not 24 hours after the start, so a day of 23 or 25
    // hours at a clock change is covered exactly.
    return DetailRequest{texts()->formatLongDate(day), localMidnight(day), localMidnight(day.addDays(1))};
}

QCoro::Task<HistoryRecords> HistoryModel::detailRecords(DetailRequest request) const {
    if (!m_hasServices)
        co_return HistoryRecords{};
    // What the figures counted: the request's records within the window the tab loaded.
    const TimeWindow loaded = queryRange(m_mode, m_customRange, Clock::now());
    // Takes the later start and the earlier end. If the loaded window ends at 14:00, a request for
    // that whole day also stops at 14:00; if the two do not meet, the end falls before the start
    // and loadHistoryRecords returns empty lists.
    co_return co_await loadHistoryRecords(
        m_services.repos,
        {std::max(request.start, loaded.start), std::min(request.endExclusive.addSecs(-1), loaded.end)});
}

void HistoryModel::showRangeDetail() {
    runReportingFailure(openDetail(rangeDetailRequest()), QStringLiteral("History detail"));
}

void HistoryModel::showDayDetail(QDate day) {
    // An invalid date stands for today.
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
    HistoryRecords records = co_await detailRecords(request);
    if (!self)
        co_return;
    // The lists are passed as copies, since records is moved into the sheet below; QList shares
    // its data, so this stays cheap. Reading m_services is fine only because self was tested after
    // the await above.
    HistoryDetailLinks links = co_await loadDetailLinks(m_services.repos, records.sessions, records.tasks);
    if (!self)
        co_return;
    // The sheet is a child of the tab and is destroyed with it at the latest, or earlier through
    // its release(). It is filled before the signal, so receivers get a complete sheet.
    auto *sheet = new HistoryDetailModel(this);
    sheet->setContent(request.title, std::move(records.sessions), std::move(records.tasks),
                      std::move(links.attributedBySession), std::move(links.parentsById));
    emit detailSheetReady(sheet);
}

// --- Edits ---------------------------------------------------------------------------------------

QCoro::Task<void> HistoryModel::deleteSessionIds(QStringList ids) {
    QPointer<HistoryModel> self(this);
    const HistoryRepositories repos = m_services.repos;
    // Copied to a local so that the timer is still brought up to date when the tab is destroyed
    // during the delete.
    const QPointer<TimerEngine> timer = m_services.timer;
    if (!repos.sessions)
        throw HistoryStoreGone();
    co_await repos.sessions->deleteMany(ids);
    if (timer)
        co_await timer->syncCompletedCountFromDb();
    if (self)
        co_await self->load();
}

// Like deleteSessionIds, but without the timer step. The repositories are copied before the first
// await, and the reload is left out if the tab has gone in the meantime.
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
    // The reload is started but not awaited, unlike in the other edits: the caller gets its answer
    // once the note is stored, without waiting for the figures.
    if (self)
        self->startLoad();
    // Returns the text as stored, so the caller can show the same: "  done " comes back as "done".
    co_return trimmed;
}
