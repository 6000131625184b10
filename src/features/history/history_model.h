#pragma once

#include "features/history/history_loader.h"
#include "features/history/history_stats.h"

#include <QColor>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppContainer;
class AppLocalizations;
class HistoryDetailModel;
class Strings;
class TimerEngine;

// The history tab's state: the top tab, the range mode and custom range, the locked bucket, the
// loaded counts and their statistics, and the values its views show. Loads read and count on
// the database worker and hand the model the figures only; a load that a later one superseded
// is dropped, and so is one that ends after the tab is gone.
//
// Made by the tab's QML; it takes the run's container when it is complete (tests may hand it the
// services first).
class HistoryModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    // 0 the warehouse, 1 the leaderboard; the leaderboard only while signed in.
    Q_PROPERTY(int topTab READ topTab WRITE setTopTab NOTIFY topTabChanged)
    // The range mode as its selector index: day, week, month, year, all, custom.
    Q_PROPERTY(int mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasCustomRange READ hasCustomRange NOTIFY viewChanged)
    Q_PROPERTY(int customGrain READ customGrain NOTIFY viewChanged)
    Q_PROPERTY(QString customRangeText READ customRangeText NOTIFY viewChanged)

    // What the views show: the chart (chartChanged), the tag bars (tagBarsChanged) and the
    // ranking (rankingChanged), each announced only when it changed, and the texts and flags
    // (viewChanged), always.
    Q_PROPERTY(QString periodLabel READ periodLabel NOTIFY viewChanged)
    Q_PROPERTY(QString rangeSuffix READ rangeSuffix NOTIFY viewChanged)
    Q_PROPERTY(QVariantList chartBuckets READ chartBuckets NOTIFY chartChanged)
    Q_PROPERTY(QVariantList dailyAverages READ dailyAverages NOTIFY chartChanged)
    Q_PROPERTY(int lockedBucketIndex READ lockedBucketIndex NOTIFY chartChanged)
    // 0: none.
    Q_PROPERTY(int labelStride READ labelStride NOTIFY chartChanged)
    Q_PROPERTY(bool chartScrollable READ chartScrollable NOTIFY chartChanged)
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY viewChanged)
    Q_PROPERTY(QVariantList tagBars READ tagBars NOTIFY tagBarsChanged)
    Q_PROPERTY(QVariantList topPotatoes READ topPotatoes NOTIFY rankingChanged)
    Q_PROPERTY(int allTimeTomatoes READ allTimeTomatoes NOTIFY viewChanged)
    Q_PROPERTY(int allTimeTodos READ allTimeTodos NOTIFY viewChanged)
    // The today view.
    Q_PROPERTY(QString todayTitle READ todayTitle NOTIFY viewChanged)
    Q_PROPERTY(QString todaySummary READ todaySummary NOTIFY viewChanged)
    Q_PROPERTY(bool showWeekChart READ showWeekChart NOTIFY viewChanged)
    Q_PROPERTY(QString weekTitle READ weekTitle NOTIFY viewChanged)
    Q_PROPERTY(QVariantList weekChartBuckets READ weekChartBuckets NOTIFY chartChanged)

public:
    struct Services {
        HistoryRepositories repos;
        QPointer<TimerEngine> timer;
        // The signed-in state now; `authSource` announces a change with authStateChanged.
        std::function<bool()> signedIn;
        QPointer<AppContainer> authSource;
        // The texts of the active language; `strings` also tells when it switches.
        QPointer<Strings> strings;
        bool demoMode = false;
    };

    explicit HistoryModel(QObject *parent = nullptr);
    ~HistoryModel() override;

    // Binds the model to its stores and starts the first load. Called by componentComplete with
    // the run's container unless a test called it before.
    void setServices(Services services);
    static Services servicesOf(AppContainer *container, Strings *strings);

    void classBegin() override {}
    void componentComplete() override;

    bool signedIn() const;
    int topTab() const;
    void setTopTab(int tab);
    int mode() const { return int(m_mode); }
    bool loading() const { return m_loading; }
    bool hasCustomRange() const { return m_customRange.has_value(); }
    int customGrain() const { return m_customRange ? int(m_customRange->grain) : -1; }
    QString customRangeText() const { return m_view.customRangeText; }

    QString periodLabel() const { return m_view.periodLabel; }
    QString rangeSuffix() const { return m_view.rangeSuffix; }
    QVariantList chartBuckets() const { return m_view.chartBuckets; }
    QVariantList dailyAverages() const { return m_view.dailyAverages; }
    int lockedBucketIndex() const { return m_view.lockedBucketIndex; }
    int labelStride() const { return m_view.labelStride; }
    bool chartScrollable() const { return m_view.chartScrollable; }
    bool hasRecords() const { return m_view.hasRecords; }
    QVariantList tagBars() const { return m_view.tagBars; }
    QVariantList topPotatoes() const { return m_view.topPotatoes; }
    int allTimeTomatoes() const { return m_view.allTimeTomatoes; }
    int allTimeTodos() const { return m_view.allTimeTodos; }
    QString todayTitle() const { return m_view.todayTitle; }
    QString todaySummary() const { return m_view.todaySummary; }
    bool showWeekChart() const { return m_view.showWeekChart; }
    QString weekTitle() const { return m_view.weekTitle; }
    QVariantList weekChartBuckets() const { return m_view.weekChartBuckets; }

    // The selector's choice: another mode clears the lock and reloads; custom also clears the
    // range and waits for a new one without reading anything.
    Q_INVOKABLE void selectMode(int mode);
    // Locks, moves or unlocks a bucket; counts again without reading.
    Q_INVOKABLE void tapBucket(int index);
    // A chosen custom range (grain: 0 day, 1 month, 2 year): stored, then loaded.
    Q_INVOKABLE void pickCustomRange(int grain, QDate start, QDate end);
    // The same with each date as a day key, yyyymmdd: the view's pickers pass plain dates, since
    // a QML date is an instant that a time zone can move to another day.
    Q_INVOKABLE void pickCustomRangeKeys(int grain, int startKey, int endKey);
    // Back to the grain picker; nothing is reloaded.
    Q_INVOKABLE void repickCustomRange();
    // Today's local date by the app's clock; as a day key for the view.
    Q_INVOKABLE QDate today() const;
    Q_INVOKABLE int todayKey() const;
    // A task title with its tags in front, as escaped rich text.
    Q_INVOKABLE QString taggedTitle(const QStringList &tags, const QString &title,
                                    const QColor &tagColor) const;

    // The detail sheet of the locked bucket or the statistics window, or of one day. Each
    // prepares the sheet's records and then asks the view to show it (detailSheetReady).
    Q_INVOKABLE void showRangeDetail();
    Q_INVOKABLE void showDayDetail(QDate day);
    Q_INVOKABLE void showTodayDetail();
    // The title and the span of a detail sheet: the locked bucket or the statistics window, or
    // one day.
    struct DetailRequest {
        QString title;
        QDateTime start;
        QDateTime endExclusive;
    };
    DetailRequest rangeDetailRequest() const;
    DetailRequest dayDetailRequest(QDate day) const;
    // The records the sheet of a request lists, read from the store.
    QCoro::Task<HistoryRecords> detailRecords(DetailRequest request) const;

    // The edits the detail sheet makes; each completes after the tab has reloaded.
    QCoro::Task<void> deleteSessionIds(QStringList ids);
    QCoro::Task<void> deleteTaskIds(QStringList ids);
    QCoro::Task<void> uncompleteTaskIds(QStringList ids);
    QCoro::Task<void> uncompleteTask(QString id);
    // Stores the trimmed note; yields it. The reload after it runs in the background.
    QCoro::Task<QString> saveNote(QString sessionId, QString text);

    // Reads the window of the current mode again and counts; completes when the result (or a
    // later load's) is shown.
    QCoro::Task<void> load();

    // What the last load counted and the current statistics.
    const history::HistoryFigures &figures() const { return m_figures; }
    const history::HistoryStats &stats() const { return m_stats; }
    history::RangeMode rangeMode() const { return m_mode; }
    const std::optional<history::CustomRange> &customRange() const { return m_customRange; }
    std::optional<QDateTime> lockedBucketStart() const { return m_lockedBucketStart; }
    std::optional<history::Bucket> lockedBucket() const;
    // The texts of the active language.
    std::shared_ptr<const AppLocalizations> texts() const;

signals:
    void signedInChanged();
    void topTabChanged();
    void modeChanged();
    void loadingChanged();
    void chartChanged();
    void tagBarsChanged();
    void rankingChanged();
    void viewChanged();
    // Emitted after every completed load.
    void loaded();
    // A detail sheet is ready to show; the view takes it over (it is parented to the model).
    void detailSheetReady(HistoryDetailModel *sheet);

private:
    struct View {
        QString customRangeText;
        QString periodLabel;
        QString rangeSuffix;
        QVariantList chartBuckets;
        QVariantList dailyAverages;
        int lockedBucketIndex = -1;
        int labelStride = 0;
        bool chartScrollable = false;
        bool hasRecords = false;
        QVariantList tagBars;
        QVariantList topPotatoes;
        int allTimeTomatoes = 0;
        int allTimeTodos = 0;
        QString todayTitle;
        QString todaySummary;
        bool showWeekChart = false;
        QString weekTitle;
        QVariantList weekChartBuckets;

        bool sameChart(const View &o) const {
            return chartBuckets == o.chartBuckets && dailyAverages == o.dailyAverages &&
                   lockedBucketIndex == o.lockedBucketIndex && labelStride == o.labelStride &&
                   chartScrollable == o.chartScrollable && weekChartBuckets == o.weekChartBuckets;
        }
        void takeChart(View &o) {
            chartBuckets = std::move(o.chartBuckets);
            dailyAverages = std::move(o.dailyAverages);
            lockedBucketIndex = o.lockedBucketIndex;
            labelStride = o.labelStride;
            chartScrollable = o.chartScrollable;
            weekChartBuckets = std::move(o.weekChartBuckets);
        }
    };

    void setLoading(bool loading);
    void recomputeNow();
    View buildView() const;
    void rebuildView();
    void startLoad();
    void onAuthChanged();
    QCoro::Task<void> openDetail(DetailRequest request);

    Services m_services;
    bool m_hasServices = false;
    int m_topTab = 0;
    history::RangeMode m_mode = history::RangeMode::Day;
    // A mode the user chose; the services' initial mode no longer replaces it.
    bool m_modeChosen = false;
    std::optional<history::CustomRange> m_customRange;
    std::optional<QDateTime> m_lockedBucketStart;
    bool m_loading = true;
    history::HistoryFigures m_figures;
    history::HistoryStats m_stats;
    View m_view;
    int m_loadGeneration = 0;
    QMetaObject::Connection m_authConnection;
    QMetaObject::Connection m_languageConnection;
};
