// The history tab driven offscreen through its object names, over a real store.

#include "core/clock.h"
#include "core/providers.h"
#include "core/slice_incubation_controller.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "core/theme/theme_text_style.h"
#include "data/repositories/pomodoro_repository.h"
#include "data/repositories/session_attribution_repository.h"
#include "data/repositories/task_repository.h"
#include "features/history/history_detail_model.h"
#include "features/history/history_model.h"
#include "features/history/line_chart_canvas.h"
#include "core/find_named.h"
#include "support/history_store.h"
#include "support/qml_warnings.h"
#include "support/store_fixture.h"
#include "support/wait_for.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using storetest::local;

namespace {

// Signs a user in and out on request.
class SwitchableAuth : public AuthService {
public:
    std::optional<AuthUser> user;
    AuthStateSnapshot current() const override { return AuthStateSnapshot{true, user}; }
    void set(std::optional<QString> id) {
        user = id ? std::optional<AuthUser>(AuthUser{*id, std::nullopt}) : std::nullopt;
        emit stateChanged(current());
    }
};

struct Screen : historytest::Store<SwitchableAuth> {
    Strings strings;
    QQmlEngine engine;
    // As in the app: what the screen builds asynchronously is built in slices.
    SliceIncubationController incubation;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *root = nullptr;

    explicit Screen(const QString &locale = QStringLiteral("en")) : strings(locale) {}
    // `mode`: the range mode the screen opens in, chosen before its model has its stores.
    void show(std::optional<int> mode = std::nullopt) {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.setIncubationController(&incubation);
        RunInstance<Strings>::set(&strings);
        RunInstance<AppContainer>::set(container.get());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quillmere\nHistoryScreen { width: 360; height: 640 }",
                          QUrl());
        QObject *made = component.beginCreate(engine.rootContext());
        QVERIFY2(made, qPrintable(component.errorString()));
        root = qobject_cast<QQuickItem *>(made);
        if (mode) {
            // The screen's bindings run once it is complete: its model is found as its child.
            auto *created = made->findChild<HistoryModel *>();
            QVERIFY(created);
            created->selectMode(*mode);
        }
        component.completeCreate();
        window = std::make_unique<QQuickWindow>();
        window->resize(360, 640);
        root->setParentItem(window->contentItem());
        window->show();
        QTRY_VERIFY(!model()->loading());
        // The body of the mode is built over the frames after the screen.
        QTRY_VERIFY(find("historyBody")->property("status").toInt() != 2 /* Loader.Loading */);
    }
    ~Screen() {
        delete root;
        window.reset();
    }
    HistoryModel *model() const { return root->property("model").value<HistoryModel *>(); }
    // Waits until a load has ended and the body shows its figures: the body is built over several
    // frames and its items can be found before their bindings have all run.
    void settle() const {
        QTRY_VERIFY(!model()->loading());
        QTRY_VERIFY(!root->property("bodyLoading").toBool());
    }
    template <typename T = QQuickItem> T *find(const QString &name) const {
        return qobject_cast<T *>(findNamed(window->contentItem(), name));
    }
    bool shown(const QString &name) const {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    void click(const QString &name) {
        QTRY_VERIFY(find(name));
        click(find(name));
    }
    void click(QQuickItem *item) {
        QVERIFY(item);
        window->grabWindow();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    QString text(const QString &name) const {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
};

// A task of the screen's records, created before the weeks they are counted in.
Task taskNamed(const QString &id, const QString &title, const QString &tags,
               std::optional<QDateTime> completed = {}) {
    return historytest::task(id, title, tags, completed, local(2025, 3, 1, 9));
}

} // namespace

class TstHistoryScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        storetest::pinTimeZone("Europe/Berlin");
        Theme::installApplicationFont();
    }
    void init() {
        failOnQmlWarnings();
        Clock::setFixed(local(2025, 3, 19, 14, 30));
    }
    void cleanup() {
        Clock::reset();
        storetest::pinTimeZone("Europe/Berlin");
    }

    void emptyDayMode();
    void dayModeWithRecords();
    void modeSelectorAndCustomPicker();
    void customDaysFromTheCalendar();
    void customDaysEndToday();
    void modeBarOfATabBuiltLater();
    void topTabsFollowTheSignIn();
    void chartGeometryAndReadout();
    void scrollingChartKeepsTheAxis();
    void detailSheetSegmentsAndBulkDelete();
    void sessionDialogEditsTheNote();
    void monthHeadersPinAndStack();
    void sheetDragsBetweenItsHeights();
    void sessionDialogLabelsKeepTheirColumn_data();
    void sessionDialogLabelsKeepTheirColumn();
    void detailSheetSegmentColours_data();
    void detailSheetSegmentColours();
    void longRankTitleIsElided();
    void sessionSubtitleIsCutWithAnEllipsis();
    void rankStatusKeepsItsDates();
    void chartLabelsShowWhole_data();
    void chartLabelsShowWhole();
    void grainCardsAndMonthDropdowns();
    void detailSheetByKeys();
    void periodViewStartsAtTopForEachMode();
    void tagBarsShowEachRangesFigures();
    void modesKeepTheirFiguresAcrossSwitches();
    void rankingShowsWholeAfterALoad();
    void currentDotRingKeepsItsDashes();
    void hiddenChartShowsItsNewFigures();
    void hiddenWindowGetsTheModesView();
};

void TstHistoryScreen::emptyDayMode() {
    Screen s;
    s.show();
    QVERIFY(!s.shown("topTabs"));
    QVERIFY(s.shown("todayView"));
    QCOMPARE(s.text("todaySummary"), QStringLiteral("Today: 0 tomatoes, 0 todos"));
    QVERIFY(!s.shown("weekChart"));
    QVERIFY(!s.shown("tagTitle"));
    QVERIFY(s.shown("noRanking"));
    QCOMPARE(s.text("rankingTitle"), QStringLiteral("Top 10 todos (Day) (3/19)"));
    QVERIFY(s.shown("viewDetailButton"));
}

void TstHistoryScreen::dayModeWithRecords() {
    Screen s(QStringLiteral("zh"));
    s.put(taskNamed("A", "写报告", "work", local(2025, 3, 18, 12)));
    s.put(historytest::workSession("mon", local(2025, 3, 17, 9), QStringLiteral("A")));
    s.put(historytest::workSession("tue", local(2025, 3, 18, 9), QStringLiteral("A")));
    s.show();
    QVERIFY(s.shown("weekChart"));
    QCOMPARE(s.text("weekTitle"), u"周（3/17 - 3/23）"_qs);
    QCOMPARE(s.text("todaySummary"), u"今日收获 0 个番茄，0 个土豆"_qs);
    // Locking Tuesday counts that day in the tag bars and the ranking; the header stays today's.
    s.model()->tapBucket(1);
    QTRY_VERIFY(s.shown("tagTitle"));
    QCOMPARE(s.text("tagTitle"), u"日标签分布 (3/18)"_qs);
    QVERIFY(s.find("rankTile0"));
    QVERIFY(s.find("tagBar0"));
    QCOMPARE(s.text("todaySummary"), u"今日收获 0 个番茄，0 个土豆"_qs);
}

void TstHistoryScreen::modeSelectorAndCustomPicker() {
    Screen s;
    s.show();
    s.click(QStringLiteral("modeTab1"));
    QTRY_COMPARE(s.model()->mode(), 1);
    QTRY_VERIFY(s.shown("periodStats"));
    QVERIFY(s.shown("noRecords"));

    // The last tab lies beyond the bar's visible part on a narrow window.
    s.model()->selectMode(5);
    QTRY_COMPARE(s.find("modeSelector")->property("currentIndex").toInt(), 5);
    QTRY_VERIFY(s.shown("customGrainPicker"));
    QVERIFY(!s.shown("customRangeBar"));
    s.click(QStringLiteral("grainCard2"));
    QVERIFY(s.find<QObject>("yearMonthRangeDialog"));
    QTRY_VERIFY(s.find<QObject>("yearMonthRangeDialog")->property("opened").toBool());
    s.click(QStringLiteral("yearMonthConfirm"));
    QTRY_VERIFY(s.shown("customRangeBar"));
    QCOMPARE(s.text("customRangeText"), u"2023 \u2192 2025"_qs);
    QTRY_COMPARE(s.model()->stats().buckets.size(), 3);
    s.click(QStringLiteral("customRangeRepick"));
    QTRY_VERIFY(s.shown("customGrainPicker"));
}

namespace {
// The day cell of the custom day picker's calendar.
QQuickItem *dayCell(Screen &s, int y, int m, int d) {
    return qobject_cast<QQuickItem *>(
        findNamed(s.find("dayRangeCalendar"), QStringLiteral("day-%1-%2-%3").arg(y).arg(m).arg(d)));
}
QQuickItem *dayCell(Screen &s, QDate d) {
    return dayCell(s, d.year(), d.month(), d.day());
}
// Taps the first and the last day of a range in the open day picker, then the day after today
// (which cannot be picked), then Confirm.
void pickDays(Screen &s, QDate first, QDate last) {
    const auto shown = [](QDate d) {
        return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year());
    };
    const QString range = shown(first) + u" \u2192 "_qs + shown(last);
    s.click(dayCell(s, first));
    s.click(dayCell(s, last));
    QTRY_COMPARE(s.text("dayRangeText"), range);
    s.click(dayCell(s, Clock::now().date().addDays(1)));
    QCOMPARE(s.text("dayRangeText"), range);
    s.click(QStringLiteral("dayRangeConfirm"));
    QTRY_VERIFY(s.shown("customRangeBar"));
    QCOMPARE(s.text("customRangeText"), range);
    s.settle();
}
// Opens the custom mode's day picker with the mouse.
void openDayPicker(Screen &s) {
    // The last tab lies beyond the narrow window's part of the bar: scrolled to its end first.
    auto *list = s.find("modeSelector")->property("contentItem").value<QQuickItem *>();
    QVERIFY(list);
    list->setProperty("contentX", list->property("contentWidth").toReal() - list->width());
    s.window->grabWindow();
    s.click(QStringLiteral("modeTab5"));
    QTRY_COMPARE(s.model()->mode(), 5);
    QTRY_VERIFY(s.shown("customGrainPicker"));
    s.click(QStringLiteral("grainCard0"));
    QTRY_VERIFY(s.find<QObject>("dayRangeDialog"));
    QTRY_VERIFY(s.find<QObject>("dayRangeDialog")->property("opened").toBool());
    s.window->grabWindow();
}
} // namespace

// The day picker's days lie in a week grid, Monday first; two taps pick a range, which Confirm
// turns into one bucket per day.
void TstHistoryScreen::customDaysFromTheCalendar() {
    Screen s;
    s.put(historytest::workSession("in", local(2025, 3, 5, 9)));
    s.put(historytest::workSession("out", local(2025, 3, 13, 9)));
    s.show();
    openDayPicker(s);
    QCOMPARE(s.text("dayRangeText"), u"3/12/2025 → 3/19/2025"_qs);

    QSet<QPair<int, int>> spots;
    QMap<int, QSet<int>> columnOfWeekday;
    for (int d = 1; d <= 31; ++d) {
        QQuickItem *cell = dayCell(s, 2025, 3, d);
        QVERIFY(cell);
        QVERIFY(cell->width() > 20);
        const QPointF c = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2));
        spots.insert({qRound(c.x()), qRound(c.y())});
        columnOfWeekday[QDate(2025, 3, d).dayOfWeek()].insert(qRound(c.x()));
    }
    // One column per weekday, Monday at the left.
    QCOMPARE(columnOfWeekday.size(), 7);
    for (int w = 1; w <= 7; ++w) {
        QCOMPARE(columnOfWeekday[w].size(), 1);
        if (w > 1)
            QVERIFY(*columnOfWeekday[w].begin() > *columnOfWeekday[w - 1].begin());
    }
    QCOMPARE(spots.size(), 31);

    pickDays(s, QDate(2025, 3, 3), QDate(2025, 3, 12));
    QCOMPARE(s.model()->stats().buckets.size(), 10);
    QCOMPARE(s.model()->stats().buckets.first().start, local(2025, 3, 3));
    QCOMPARE(s.model()->figures().tomatoes, 1);
}

// "Today" is the local date, also just after midnight west of UTC: the picker opens on the week
// that ends today, and today can be picked.
void TstHistoryScreen::customDaysEndToday() {
    storetest::pinTimeZone("America/New_York");
    Clock::setFixed(local(2026, 12, 16, 0, 59));
    Screen s;
    s.show();
    openDayPicker(s);
    QCOMPARE(s.text("dayRangeText"), u"12/9/2026 → 12/16/2026"_qs);
    pickDays(s, QDate(2026, 12, 15), QDate(2026, 12, 16));
    QCOMPARE(s.model()->stats().buckets.size(), 2);
    QCOMPARE(s.model()->stats().buckets.last().start, local(2026, 12, 16));
}

// Built over several frames into a window already shown (as the shell builds the tabs it does
// not show first), the mode bar marks the mode of the body, in view; a mode chosen with the
// mouse stays marked through language switches.
void TstHistoryScreen::modeBarOfATabBuiltLater() {
    Screen s;
    s.engine.addImportPath(QStringLiteral("qrc:/"));
    RunInstance<Strings>::set(&s.strings);
    RunInstance<AppContainer>::set(s.container.get());
    s.window = std::make_unique<QQuickWindow>();
    s.window->resize(360, 640);
    s.engine.setIncubationController(s.window->incubationController());
    s.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    s.window->grabWindow();
    QQmlComponent component(&s.engine);
    component.setData(
        "import QtQuick\nimport Quillmere\nLoader { width: 360; height: 640; asynchronous: true;"
        " sourceComponent: Component { HistoryScreen {} } }",
        QUrl());
    auto *loader = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(loader, qPrintable(component.errorString()));
    loader->setParentItem(s.window->contentItem());
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    s.root = loader;
    QQuickItem *screen = loader->property("item").value<QQuickItem *>();
    auto *model = screen->property("model").value<HistoryModel *>();
    QTRY_VERIFY(!model->loading());
    QQuickItem *bar = s.find("modeSelector");
    const auto marked = [&](int mode) {
        for (int i = 0; i < 6; ++i) {
            QQuickItem *tab = s.find(QStringLiteral("modeTab%1").arg(i));
            if (!tab || tab->property("checked").toBool() != (i == mode))
                return false;
        }
        QQuickItem *tab = s.find(QStringLiteral("modeTab%1").arg(mode));
        const QRectF shown = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const QRectF r = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height()));
        return bar->property("currentIndex").toInt() == mode && r.left() >= shown.left() - 0.5 &&
               r.right() <= shown.right() + 0.5;
    };
    QCOMPARE(model->mode(), 0);
    QTRY_VERIFY(s.shown("todayView"));
    QTRY_VERIFY(marked(0));

    s.click(QStringLiteral("modeTab4"));
    QTRY_COMPARE(model->mode(), 4);
    QTRY_VERIFY(s.shown("periodStats"));
    QTRY_VERIFY(marked(4));
    s.click(QStringLiteral("modeTab1"));
    QTRY_COMPARE(model->mode(), 1);
    QTRY_VERIFY(marked(1));
    for (const char *language : {"zh", "en"}) {
        s.strings.setLocaleName(QString::fromLatin1(language));
        QTRY_COMPARE(s.text("modeTab1"), QString::fromUtf8(language == QByteArray("zh") ? "周" : "Week"));
        QTRY_VERIFY2(marked(1), language);
        QCOMPARE(model->mode(), 1);
    }
}

void TstHistoryScreen::topTabsFollowTheSignIn() {
    Screen s;
    s.show();
    QVERIFY(!s.shown("topTabs"));
    s.auth.set(QStringLiteral("user-1"));
    QTRY_VERIFY(s.shown("topTabs"));
    s.click(QStringLiteral("topTab1"));
    QTRY_COMPARE(s.model()->topTab(), 1);
    QVERIFY(s.find("leaderboardLoader")->property("active").toBool());
    QVERIFY(!s.shown("modeSelector"));
    // Signing out returns to the warehouse; signing in again starts there.
    s.auth.set(std::nullopt);
    QTRY_VERIFY(!s.shown("topTabs"));
    QCOMPARE(s.model()->topTab(), 0);
    QVERIFY(s.shown("modeSelector"));
    s.auth.set(QStringLiteral("user-1"));
    QTRY_VERIFY(s.shown("topTabs"));
    QCOMPARE(s.model()->topTab(), 0);
}

void TstHistoryScreen::chartGeometryAndReadout() {
    Screen s;
    for (int i = 0; i < 5; ++i)
        s.put(historytest::workSession(QString("w%1").arg(i), local(2025, 3, 10 + i % 2, 9 + i)));
    s.put(historytest::workSession("now", local(2025, 3, 19, 9)));
    s.show();
    s.model()->selectMode(1);
    s.settle();
    QTRY_VERIFY(s.find("chartCanvas"));
    auto *canvas = s.find<LineChartCanvas>("chartCanvas");
    QVERIFY(canvas);
    QCOMPARE(canvas->maxY(), 5);
    QCOMPARE(canvas->yInterval(), 1);
    s.window->grabWindow();

    // Hovering a point names it with its count and daily average; leaving clears it.
    const QPointF p = canvas->mapToScene(canvas->pointAt(2));
    // On a busy machine the window's first pointer move now and then reaches no item; the pointer
    // moves again, a pixel up or down on the same spot (the hit test reads x only), until it does.
    QTest::mouseMove(s.window.get(), p.toPoint());
    for (int i = 1; i < 50 && canvas->hitIndex() != 2; ++i) {
        QTest::qWait(100);
        QTest::mouseMove(s.window.get(), p.toPoint() + QPoint(0, i % 2));
    }
    QCOMPARE(canvas->hitIndex(), 2);
    QTRY_COMPARE(s.text("chartReadoutText").remove(QRegularExpression("<[^>]*>")),
                 u"3/10 \u2212 3/16  ·  🍅  5  ·  Daily avg 🍅  0.7"_qs);

    // A click locks the bucket; a second click on it unlocks.
    QSignalSpy taps(canvas, &LineChartCanvas::bucketTapped);
    QTest::mouseClick(s.window.get(), Qt::LeftButton, {}, p.toPoint());
    QTRY_COMPARE(s.model()->lockedBucketIndex(), 2);
    QCOMPARE(canvas->highlightedIndex(), 2);
    QTest::mouseClick(s.window.get(), Qt::LeftButton, {}, p.toPoint());
    QTRY_COMPARE(s.model()->lockedBucketIndex(), -1);
    QCOMPARE(taps.count(), 2);
    // Away from every point: no hit.
    QVERIFY(canvas->indexNear(canvas->pointAt(2).x() + 11) < 0);
}

void TstHistoryScreen::scrollingChartKeepsTheAxis() {
    Screen s;
    s.put(historytest::workSession("old", local(2024, 2, 10, 9)));
    s.show();
    s.model()->selectMode(5);
    // Twenty months: a scrolling chart, 56 per position plus the leading 28.
    s.model()->pickCustomRange(1, QDate(2023, 8, 1), QDate(2025, 3, 1));
    s.settle();
    QVERIFY(s.model()->chartScrollable());
    QTRY_VERIFY(s.find("chartScrollArea"));
    QCOMPARE(s.find("chartScrollArea")->property("contentWidth").toReal(), 20 * 56 + 28.0);
    QCOMPARE(LineChartCanvas::scrollingWidth(20), 20 * 56 + 28.0);
    QVERIFY(s.shown("chartPinnedAxis"));
    QVERIFY(s.shown("scrollHint"));
    // Scrolled to its end, the hint goes; back, it returns.
    auto *area = s.find("chartScrollArea");
    area->setProperty("contentX", area->property("contentWidth").toReal() - area->width());
    QTRY_VERIFY(!s.shown("scrollHint"));
    area->setProperty("contentX", 0);
    QTRY_VERIFY(s.shown("scrollHint"));
}

namespace {
// The opened sheet, none when it did not open in time.
QObject *openSheet(Screen &s) {
    s.model()->showRangeDetail();
    QObject *sheet = nullptr;
    const bool opened = waitFor(
        [&] {
            sheet = findNamed(s.window->contentItem(), QStringLiteral("historyDetailSheet"));
            return sheet && sheet->property("opened").toBool();
        },
        5000);
    return opened ? sheet : nullptr;
}
} // namespace

void TstHistoryScreen::detailSheetSegmentsAndBulkDelete() {
    Screen s;
    s.put(taskNamed("A", "Write", "work", local(2025, 3, 19, 11)));
    s.put(historytest::workSession("one", local(2025, 3, 19, 8), QStringLiteral("A")));
    s.put(historytest::workSession("two", local(2025, 3, 19, 9)));
    s.show();
    QObject *sheet = openSheet(s);
    QVERIFY(sheet);
    QCOMPARE(s.text("sheetTitle"), QStringLiteral("Details · 3/19/2025"));
    QCOMPARE(qobject_cast<QQuickItem *>(findNamed(s.find("segment0"), "segmentLabel"))
                 ->property("text")
                 .toString(),
             QStringLiteral("Tomatoes (2)"));
    QCOMPARE(qobject_cast<QQuickItem *>(findNamed(s.find("segment1"), "segmentLabel"))
                 ->property("text")
                 .toString(),
             QStringLiteral("Todos (1)"));

    s.click(QStringLiteral("selectButton"));
    QTRY_VERIFY(s.shown("selectAllRow"));
    QCOMPARE(s.text("selectionCounter"), QStringLiteral("0 / 2"));
    QVERIFY(!s.shown("bulkActions"));
    s.click(QStringLiteral("sessionRow_one"));
    QTRY_COMPARE(s.text("selectionCounter"), QStringLiteral("1 / 2"));
    QTRY_VERIFY(s.shown("bulkActions"));
    QVERIFY(!s.shown("uncompleteSelectedButton"));
    QCOMPARE(s.text("deleteSelectedButton"), QStringLiteral("🗑  Delete 1 selected"));

    // Cancelling the alert keeps everything.
    s.click(QStringLiteral("deleteSelectedButton"));
    QTRY_VERIFY(findNamed(s.window->contentItem(), "confirmDialog")->property("opened").toBool());
    QCOMPARE(s.text("confirmMessage"), QStringLiteral("Delete 1 selected pomodoro record(s)?"));
    QCOMPARE(s.text("confirmAction"), QStringLiteral("Delete"));
    s.click(QStringLiteral("confirmCancel"));
    QTRY_VERIFY(!findNamed(s.window->contentItem(), "confirmDialog")->property("visible").toBool());
    QCOMPARE(s.text("selectionCounter"), QStringLiteral("1 / 2"));
    QCOMPARE(s.model()->figures().tomatoes, 2);

    // Confirmed: the tomato is deleted, the tab reloads and the sheet closes.
    s.click(QStringLiteral("deleteSelectedButton"));
    QTRY_VERIFY(findNamed(s.window->contentItem(), "confirmDialog")->property("opened").toBool());
    s.click(QStringLiteral("confirmAction"));
    QTRY_COMPARE(s.model()->figures().tomatoes, 1);
    QTRY_VERIFY(!findNamed(s.window->contentItem(), "historyDetailSheet"));
}

void TstHistoryScreen::sessionDialogEditsTheNote() {
    Screen s(QStringLiteral("zh"));
    s.put(historytest::workSession("one", local(2025, 3, 19, 8)));
    s.show();
    QVERIFY(openSheet(s));
    s.click(QStringLiteral("sessionRow_one"));
    QTRY_VERIFY(findNamed(s.window->contentItem(), "sessionDetailDialog")->property("opened").toBool());
    QCOMPARE(s.text("detail_time"), u"2025/3/19 08:00 \u2013 08:25"_qs);
    QCOMPARE(s.text("detail_duration"), u"25 分钟"_qs);
    QCOMPARE(s.text("detail_type"), u"专注"_qs);
    QCOMPARE(s.text("detail_status"), u"已完成"_qs);
    QCOMPARE(s.text("detail_tasks"), u"无归属土豆"_qs);
    QCOMPARE(s.text("detail_note"), u"无备注"_qs);

    s.click(QStringLiteral("editNote"));
    QTRY_VERIFY(findNamed(s.window->contentItem(), "noteEditor")->property("opened").toBool());
    s.find("noteField")->setProperty("text", QStringLiteral("  focused on the outline  "));
    s.click(QStringLiteral("saveNote"));
    QTRY_COMPARE(s.text("detail_note"), QStringLiteral("focused on the outline"));
    QTRY_VERIFY(!findNamed(s.window->contentItem(), "noteEditor")->property("visible").toBool());
    QTRY_COMPARE(qobject_cast<QQuickItem *>(findNamed(s.find("sessionRow_one"), "sessionTitle"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("focused on the outline"));
    const std::optional<PomodoroSession> stored = await(s.container->pomodoroRepoProvider()->getById("one"));
    QCOMPARE(stored->note, std::optional<QString>(QStringLiteral("focused on the outline")));
}

void TstHistoryScreen::monthHeadersPinAndStack() {
    Screen s;
    // Thirty tomatoes in each of three months of the custom range.
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 30; ++i)
            s.put(historytest::workSession(QString("m%1-%2").arg(m).arg(i),
                                           local(2025, 1 + m, 1 + i % 28, 8 + i % 10)));
    s.show();
    s.model()->selectMode(5);
    s.model()->pickCustomRange(1, QDate(2025, 1, 1), QDate(2025, 3, 1));
    s.settle();
    QVERIFY(openSheet(s));
    auto *list = s.find("recordList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("pinnedCount").toInt(), 1);
    QVERIFY(s.find("pinnedHeader0"));
    // Scrolled past March into February, both headers stand one under the other.
    // February's header is the 32nd entry (March's header and its thirty rows come first).
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 31), Q_ARG(int, 0));
    list->setProperty("contentY", list->property("contentY").toReal() + 5);
    QTRY_COMPARE(list->property("pinnedCount").toInt(), 2);
    QVERIFY(s.find("pinnedHeader1"));
    QTRY_COMPARE(s.find("pinnedHeader1")->y(), 32.0);
    list->setProperty("contentY", 0);
    QTRY_COMPARE(list->property("pinnedCount").toInt(), 1);
}

void TstHistoryScreen::sheetDragsBetweenItsHeights() {
    Screen s;
    s.show();
    QObject *sheet = openSheet(s);
    QVERIFY(sheet);
    QCOMPARE(sheet->property("fraction").toReal(), 0.6);
    QMetaObject::invokeMethod(sheet, "dragBy", Q_ARG(QVariant, -1000.0));
    QCOMPARE(sheet->property("fraction").toReal(), 0.9);
    QMetaObject::invokeMethod(sheet, "release");
    QVERIFY(sheet->property("opened").toBool());
    QMetaObject::invokeMethod(sheet, "dragBy", Q_ARG(QVariant, 2000.0));
    QCOMPARE(sheet->property("fraction").toReal(), 0.25);
    QMetaObject::invokeMethod(sheet, "release");
    QTRY_VERIFY(!findNamed(s.window->contentItem(), "historyDetailSheet"));
}


void TstHistoryScreen::sessionDialogLabelsKeepTheirColumn_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("zh") << "zh";
}

// Each label of the session dialog stays in its 76-pixel column, wrapping when longer, and its
// value fills the rest of the line.
void TstHistoryScreen::sessionDialogLabelsKeepTheirColumn() {
    QFETCH(QString, locale);
    Screen s(locale);
    s.put(taskNamed("A", "Write the quarterly report", "work"));
    PomodoroSession one = historytest::workSession("one", local(2025, 3, 19, 8), QStringLiteral("A"));
    one.note = QStringLiteral("outline first");
    s.put(one);
    s.show();
    QVERIFY(openSheet(s));
    s.click(QStringLiteral("sessionRow_one"));
    QTRY_VERIFY(findNamed(s.window->contentItem(), "sessionDetailDialog")->property("opened").toBool());
    s.window->grabWindow();
    for (const char *name : {"time", "duration", "type", "status", "tasks", "note"}) {
        QQuickItem *label = s.find(QStringLiteral("detailLabel_") + QLatin1String(name));
        QQuickItem *value = s.find(QStringLiteral("detail_") + QLatin1String(name));
        QVERIFY2(label && value, name);
        QCOMPARE(label->width(), 76.0);
        const qreal labelEnd = label->mapToScene(QPointF(label->property("contentWidth").toReal(), 0)).x();
        const qreal valueStart = value->mapToScene(QPointF(0, 0)).x();
        QVERIFY2(labelEnd < valueStart, name);
        QCOMPARE(valueStart - label->mapToScene(QPointF(0, 0)).x(), 76.0);
        QCOMPARE(value->width(), value->parentItem()->width() - 76);
    }
    if (locale == QLatin1String("en"))
        QCOMPARE(s.text("detailLabel_tasks"), QStringLiteral("Attributed todo"));
}

void TstHistoryScreen::detailSheetSegmentColours_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("alpha");
    QTest::newRow("dark") << "dark" << 60;
    QTest::newRow("light") << "light" << 32;
}

// The chosen segment is laid in the primary colour at the theme's container alpha, with its label
// in the primary colour; the other in the background colour with a muted label.
void TstHistoryScreen::detailSheetSegmentColours() {
    QFETCH(QString, theme);
    QFETCH(int, alpha);
    Screen s;
    s.put(historytest::workSession("one", local(2025, 3, 19, 8)));
    s.show();
    auto *themeObject = s.engine.singletonInstance<Theme *>(qmlTypeId("Quillmere", 1, 0, "Theme"));
    themeObject->setTransitionDuration(0);
    themeObject->setThemeMode(theme);
    QVERIFY(openSheet(s));
    const ThemeColorScheme colors = themeObject->colors();
    QColor chosen = colors.primary;
    chosen.setAlpha(alpha);
    QCOMPARE(s.find("segment0")->property("fill").value<QColor>(), chosen);
    QCOMPARE(s.find("segment1")->property("fill").value<QColor>(), themeObject->background());
    QCOMPARE(findNamed(s.find("segment0"), "segmentLabel")->property("color").value<QColor>(), colors.primary);
    QCOMPARE(findNamed(s.find("segment1"), "segmentLabel")->property("color").value<QColor>(), themeObject->hint());

    // As drawn: the see-through fill laid once over the sheet's surface.
    const QImage image = s.window->grabWindow();
    QQuickItem *segment = s.find("segment0");
    const QPoint at = (segment->mapToScene(QPointF(segment->height() / 2 + 2, 4)) * image.devicePixelRatio()).toPoint();
    const QColor drawn = image.pixelColor(at);
    const QColor under = colors.surface;
    const auto blend = [alpha](int over, int base) { return (over * alpha + base * (255 - alpha)) / 255; };
    QVERIFY2(std::abs(drawn.red() - blend(colors.primary.red(), under.red())) <= 3 &&
                 std::abs(drawn.green() - blend(colors.primary.green(), under.green())) <= 3 &&
                 std::abs(drawn.blue() - blend(colors.primary.blue(), under.blue())) <= 3,
             qPrintable(drawn.name()));
    // Switching segments moves the colours.
    s.click(QStringLiteral("segment1"));
    QTRY_COMPARE(s.find("segment1")->property("fill").value<QColor>(), chosen);
    QCOMPARE(s.find("segment0")->property("fill").value<QColor>(), themeObject->background());
    themeObject->setThemeMode(QStringLiteral("light"));
}

// A long title in the ranking keeps to one line and ends with an ellipsis.
void TstHistoryScreen::longRankTitleIsElided() {
    Screen s;
    s.put(taskNamed("A", "Read Chapter 4 of the systems design book before the review", "study"));
    s.put(historytest::workSession("one", local(2025, 3, 19, 8), QStringLiteral("A")));
    s.show();
    QTRY_VERIFY(s.find("rankTile0"));
    QQuickItem *tile = s.find("rankTile0");
    auto *title = qobject_cast<QQuickItem *>(findNamed(tile, "rankTitle"));
    QVERIFY(title);
    s.window->grabWindow();
    QString plain = title->property("text").toString();
    plain.remove(QRegularExpression("<[^>]*>"));
    QVERIFY2(plain.startsWith(QStringLiteral("#study Read Chapter 4")), qPrintable(plain));
    QVERIFY2(plain.endsWith(QChar(0x2026)), qPrintable(plain));
    QCOMPARE(title->property("lineCount").toInt(), 1);
    QVERIFY(title->property("naturalWidth").toReal() > title->width());
    QVERIFY(title->property("contentWidth").toReal() <= title->width() + 0.5);
    QCOMPARE(title->width(), title->parentItem()->width());
}

// A completed todo's ranking line at the default width: its completion time shows whole.
void TstHistoryScreen::rankStatusKeepsItsDates() {
    Screen s;
    s.put(taskNamed("A", "Write", "work", local(2025, 3, 19, 11)));
    s.put(historytest::workSession("one", local(2025, 3, 19, 8), QStringLiteral("A")));
    s.show();
    QTRY_VERIFY(s.find("rankTile0"));
    s.window->grabWindow();
    auto *status = qobject_cast<QQuickItem *>(findNamed(s.find("rankTile0"), "rankStatus"));
    QVERIFY(status);
    QVERIFY2(status->property("text").toString().endsWith(u"Completed 3/19 11:00"_qs),
             qPrintable(status->property("text").toString()));
    QVERIFY(!status->property("truncated").toBool());
}

// A tomato counted for two todos: its row's one-line subtitle ends in an ellipsis, inside the row.
void TstHistoryScreen::sessionSubtitleIsCutWithAnEllipsis() {
    Screen s;
    s.put(taskNamed("A", "Write report", "work"));
    s.put(taskNamed("B", "Read a very long list of papers for the review next week", ""));
    s.put(historytest::workSession("one", local(2025, 3, 19, 8), QStringLiteral("A")));
    for (const char *task : {"A", "B"}) {
        SessionAttributionsCompanion link;
        link.sessionId = QStringLiteral("one");
        link.taskId = QString::fromLatin1(task);
        link.createdAt = local(2025, 3, 19, 9);
        link.updatedAt = local(2025, 3, 19, 9);
        await(s.container->sessionAttributionRepoProvider()->applyFromRemote(link));
    }
    s.show();
    QVERIFY(openSheet(s));
    QTRY_VERIFY(s.find("sessionSubtitle"));
    s.window->grabWindow();
    QQuickItem *subtitle = s.find("sessionSubtitle");
    QString plain = subtitle->property("text").toString();
    QTextDocument doc;
    doc.setHtml(plain);
    plain = doc.toPlainText();
    plain.replace(QRegularExpression(u"\\s+"_qs), u" "_qs);
    QVERIFY2(plain.startsWith(u"08:00-08:25 \u21b3 #work Write report, Read a"_qs), qPrintable(plain));
    QVERIFY2(plain.endsWith(QChar(0x2026)), qPrintable(plain));
    QCOMPARE(subtitle->property("lineCount").toInt(), 1);
    QVERIFY(subtitle->property("contentWidth").toReal() <= subtitle->width() + 0.5);
}

void TstHistoryScreen::chartLabelsShowWhole_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("month zh") << u"1\u6708"_qs;
    QTest::newRow("month zh two digits") << u"12\u6708"_qs;
    QTest::newRow("month en") << u"Jan"_qs;
    QTest::newRow("day") << u"12/16"_qs;
}

// A position label is drawn whole: its ink as tall as the same text drawn freely, in the font of
// the labels (size 10), also where a face reaches below the 1.1 line height.
void TstHistoryScreen::chartLabelsShowWhole() {
    QFETCH(QString, label);
    LineChartCanvas chart;
    chart.setFontFamily(appFontFamilies().first());
    chart.setLabelColor(Qt::black);
    chart.setOutlineVariantColor(Qt::white);
    chart.setPrimaryColor(Qt::white);
    chart.setWidth(120);
    chart.setHeight(200);
    chart.setBuckets({QVariantMap{{"label", label}, {"value", 0}, {"isFuture", true}, {"isCurrent", false}}});
    QImage image(120, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        chart.paint(&painter);
    }
    const auto inkRows = [](const QImage &img, int fromY) {
        int top = -1;
        int bottom = -1;
        for (int y = fromY; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 200) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int drawn = inkRows(image, int(chart.plotRect().bottom()) + 2);

    QImage free(120, 60, QImage::Format_ARGB32);
    free.fill(Qt::white);
    {
        QPainter painter(&free);
        QFont font;
        font.setFamily(appFontFamilies().first());
        font.setPixelSize(10);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawText(QPointF(10, 30), label);
    }
    const int whole = inkRows(free, 0);
    QVERIFY(whole > 0);
    QVERIFY2(drawn >= whole, qPrintable(QString::number(drawn) + u" of "_qs + QString::number(whole)));
}

// The custom grains' cards lead with the app's own icons in the primary colour, and the month
// dialog picks its months and years with the app's dropdown.
void TstHistoryScreen::grainCardsAndMonthDropdowns() {
    Screen s;
    s.show();
    s.model()->selectMode(5);
    QTRY_VERIFY(s.shown("customGrainPicker"));
    QQmlComponent probe(&s.engine);
    probe.setData(
        "import QtQuick\nimport Quillmere\nQtObject { property color primary: Theme.colors.primary }",
        QUrl());
    std::unique_ptr<QObject> colours(probe.create());
    QVERIFY2(colours, qPrintable(probe.errorString()));
    QStringList glyphs;
    for (int grain = 0; grain < 3; ++grain) {
        QQuickItem *icon = qobject_cast<QQuickItem *>(
            findNamed(s.find(QStringLiteral("grainCard%1").arg(grain)), "grainIcon"));
        QVERIFY(icon);
        QVERIFY(icon->inherits("AppGlyph"));
        QCOMPARE(icon->property("color").value<QColor>(), colours->property("primary").value<QColor>());
        glyphs << icon->property("name").toString();
    }
    QCOMPARE(glyphs.removeDuplicates(), 0);
    s.click(QStringLiteral("grainCard1"));
    QTRY_VERIFY(s.find<QObject>("yearMonthRangeDialog")->property("opened").toBool());
    QObject *from = s.find<QObject>("fromMonth");
    QVERIFY(from);
    QVERIFY(from->inherits("QQuickAbstractButton"));
    QVERIFY(!from->inherits("QQuickComboBox"));
    // Start month 1, end month 3 (the clock's March); the start moves to February.
    QCOMPARE(from->property("displayText").toString(), QStringLiteral("1"));
    QCOMPARE(s.find<QObject>("toMonth")->property("displayText").toString(), QStringLiteral("3"));
    s.click(QStringLiteral("fromMonth"));
    QTRY_VERIFY(s.find("fromMonthItem1"));
    QTRY_COMPARE(findNamed(s.window->contentItem(), "fromMonthMenu")->property("opacity").toDouble(), 1.0);
    s.click(QStringLiteral("fromMonthItem1"));
    QTRY_COMPARE(from->property("displayText").toString(), QStringLiteral("2"));
    QTRY_VERIFY(!findNamed(s.window->contentItem(), "fromMonthMenu")->property("visible").toBool());
    // The years run from 2000: their menu is longer than the window and opens on the selected one.
    s.click(QStringLiteral("fromYear"));
    QObject *years = findNamed(s.window->contentItem(), "fromYearMenu");
    QTRY_VERIFY(years && years->property("opened").toBool());
    auto *list = years->property("contentItem").value<QQuickItem *>();
    QVERIFY(list);
    QVERIFY(list->property("contentHeight").toReal() > list->height());
    QQuickItem *selected = nullptr;
    for (int i = 0; i < 100 && !selected; ++i) {
        QQuickItem *item = s.find(QStringLiteral("fromYearItem%1").arg(i));
        if (item && item->property("text").toString() == QLatin1String("2025"))
            selected = item;
    }
    QVERIFY(selected);
    const auto inView = [&] {
        const QRectF box = list->mapRectFromItem(selected, QRectF(0, 0, selected->width(), selected->height()));
        return box.top() >= -0.5 && box.bottom() <= list->height() + 0.5;
    };
    QTRY_VERIFY(inView());
    QTest::keyClick(s.window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!years->property("visible").toBool());

    s.click(QStringLiteral("yearMonthConfirm"));
    QTRY_VERIFY(s.shown("customRangeBar"));
    QCOMPARE(s.text("customRangeText"), u"2025/2 \u2192 2025/3"_qs);
}

void TstHistoryScreen::detailSheetByKeys() {
    Screen s;
    s.put(historytest::workSession("one", local(2025, 3, 19, 8)));
    s.show();
    s.window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
    // Space on "View detailed records" opens the sheet, which keeps Tab inside it.
    QTRY_VERIFY(s.shown("viewDetailButton"));
    s.find("viewDetailButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(s.window.get(), Qt::Key_Space);
    QObject *sheet = nullptr;
    QTRY_VERIFY((sheet = s.find<QObject>("historyDetailSheet")) && sheet->property("opened").toBool());
    QTRY_VERIFY(sheet->property("activeFocus").toBool());
    const auto focusName = [&s] {
        return s.window->activeFocusItem() ? s.window->activeFocusItem()->objectName() : QString();
    };
    // The sheet's rows come from a query of their own: Tab only once the row is there.
    QTRY_VERIFY(s.shown("sessionRow_one"));
    for (int i = 0; i < 8 && focusName() != QLatin1String("sessionRow_one"); ++i) {
        QTest::keyClick(s.window.get(), Qt::Key_Tab);
        QVERIFY(sheet->property("activeFocus").toBool());
    }
    QCOMPARE(focusName(), QStringLiteral("sessionRow_one"));
    // Enter on a tomato opens its dialog; Escape closes the dialog alone, and the row has the
    // focus again.
    QTest::keyClick(s.window.get(), Qt::Key_Return);
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = s.find<QObject>("sessionDetailDialog")) && dialog->property("opened").toBool());
    QTest::keyClick(s.window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(sheet->property("opened").toBool());
    QTRY_COMPARE(focusName(), QStringLiteral("sessionRow_one"));
    // Escape closes the sheet; the button that opened it has the focus again.
    QTest::keyClick(s.window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!s.find<QObject>("historyDetailSheet"));
    QTRY_COMPARE(s.window->activeFocusItem(), s.find("viewDetailButton"));
}

// The statistics view serves one mode after another: each shows its own figures from its top,
// with no point of the last chart named.
void TstHistoryScreen::periodViewStartsAtTopForEachMode() {
    Screen s;
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("T%1").arg(i);
        s.put(taskNamed(id, QStringLiteral("Task %1").arg(i), i % 2 ? QStringLiteral("work") : QStringLiteral("home")));
        for (int k = 0; k <= i; ++k)
            s.put(historytest::workSession(QStringLiteral("s%1-%2").arg(i).arg(k), local(2025, 3, 18, 8, k), id));
    }
    s.show();
    s.click(QStringLiteral("modeTab1"));
    QTRY_COMPARE(s.model()->mode(), 1);
    s.settle();
    QTRY_VERIFY(s.shown("rankTile9"));
    QCOMPARE(s.text("rankingTitle"), QStringLiteral("Top 10 todos (Week) (3/17-Today)"));
    auto *flick = s.find("periodStatsScroll");
    QVERIFY(flick);
    auto *canvas = s.find<LineChartCanvas>("chartCanvas");
    QVERIFY(canvas);
    s.window->grabWindow();
    // The pointer over a point names it (moved a little until the hover reaches the chart).
    const QPoint point = canvas->mapToScene(canvas->pointAt(2)).toPoint();
    for (int i = 0; i < 50 && canvas->hitIndex() != 2; ++i) {
        QTest::mouseMove(s.window.get(), point + QPoint(0, i % 2));
        QTest::qWait(10);
    }
    QCOMPARE(canvas->hitIndex(), 2);
    const qreal bottom = flick->property("contentHeight").toReal() - flick->height();
    QVERIFY(bottom > 0);
    flick->setProperty("contentY", bottom);

    s.click(QStringLiteral("modeTab2"));
    QTRY_COMPARE(s.model()->mode(), 2);
    s.settle();
    QTRY_VERIFY(s.shown("periodStats"));
    QCOMPARE(s.text("rankingTitle"), QStringLiteral("Top 10 todos (Month) (3/1-Today)"));
    QCOMPARE(s.find("periodStatsScroll")->property("contentY").toReal(), 0.0);
    QCOMPARE(s.find<LineChartCanvas>("chartCanvas")->hitIndex(), -1);
}

// The tag bars follow the range: the same number of tags with other counts (week, then month),
// then fewer tags (a locked day), each bar with its own tag, count and length.
void TstHistoryScreen::tagBarsShowEachRangesFigures() {
    Screen s;
    s.put(taskNamed("W", "Report", "work"));
    s.put(taskNamed("H", "Cook", "home"));
    s.put(historytest::workSession("w1", local(2025, 3, 17, 9), QStringLiteral("W")));
    s.put(historytest::workSession("h1", local(2025, 3, 18, 9), QStringLiteral("H")));
    s.put(historytest::workSession("h2", local(2025, 3, 18, 10), QStringLiteral("H")));
    for (int i = 0; i < 3; ++i)
        s.put(historytest::workSession(QStringLiteral("w-early%1").arg(i), local(2025, 3, 3, 9 + i),
                                       QStringLiteral("W")));
    s.show();
    const auto bar = [&s](int i) {
        QQuickItem *row = s.find(QStringLiteral("tagBar%1").arg(i));
        if (!row)
            return QStringLiteral("<none>");
        const auto *label = findNamed(row, QStringLiteral("tagBarLabel"));
        const auto *count = findNamed(row, QStringLiteral("tagBarCount"));
        return label->property("text").toString() + QLatin1Char(' ') + count->property("text").toString();
    };
    const auto fillWidth = [&s](int i) {
        return findNamed(s.find(QStringLiteral("tagBar%1").arg(i)), QStringLiteral("tagBarFill"))
            ->property("width")
            .toReal();
    };

    s.click(QStringLiteral("modeTab1"));
    QTRY_COMPARE(s.model()->mode(), 1);
    s.settle();
    QTRY_COMPARE(bar(0), QStringLiteral("#home 2"));
    QCOMPARE(bar(1), QStringLiteral("#work 1"));
    QCOMPARE(fillWidth(1) * 2, fillWidth(0));

    s.click(QStringLiteral("modeTab2"));
    QTRY_COMPARE(s.model()->mode(), 2);
    s.settle();
    QTRY_COMPARE(bar(0), QStringLiteral("#work 4"));
    QCOMPARE(bar(1), QStringLiteral("#home 2"));
    QCOMPARE(fillWidth(1) * 2, fillWidth(0));
    QVERIFY(!s.find("tagBar2"));

    // Day mode, Tuesday locked: only the home tag.
    s.click(QStringLiteral("modeTab0"));
    QTRY_COMPARE(s.model()->mode(), 0);
    s.settle();
    s.model()->tapBucket(1);
    QTRY_COMPARE(bar(0), QStringLiteral("#home 2"));
    QTRY_VERIFY(!s.find("tagBar1"));
}

namespace {
// Everything the body of the mode shows: the text of every visible text item in tree order, and
// each chart's labels and values.
void collectShown(QQuickItem *item, QStringList &out) {
    if (!item->isVisible())
        return;
    if (auto *canvas = qobject_cast<LineChartCanvas *>(item)) {
        QStringList points;
        for (const QVariant &b : canvas->buckets())
            points << b.toMap().value("label").toString() + QLatin1Char('=') + b.toMap().value("value").toString();
        out << QStringLiteral("chart[%1]").arg(points.join(QLatin1Char(',')));
    }
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty())
        out << text.toString();
    for (QQuickItem *child : item->childItems())
        collectShown(child, out);
}

// The ranking's tiles are made over a few turns of the event loop: waits until each one the
// model's view has is there (the all-time view shows no ranking).
void waitForRanking(Screen &s, int mode) {
    const qsizetype rows = mode == 4 ? 0 : s.model()->property("topPotatoes").toList().size();
    if (rows > 0)
        QTRY_VERIFY(s.find(QStringLiteral("rankTile%1").arg(rows - 1)));
}

// Records that give every mode figures of its own.
void fillSwitchRecords(Screen &screen) {
    screen.put(taskNamed("W", "Report", "work", local(2025, 3, 19, 9)));
    screen.put(taskNamed("H", "Cook", "home", local(2024, 11, 2, 9)));
    screen.put(taskNamed("U", "Walk", ""));
    screen.put(taskNamed("P", "Plan", "work,deep", local(2025, 3, 3, 10)));
    const QList<QDateTime> starts{local(2025, 3, 19, 8), local(2025, 3, 18, 9), local(2025, 3, 3, 9),
                                  local(2025, 1, 20, 9), local(2024, 11, 2, 8), local(2023, 6, 1, 9),
                                  local(2025, 3, 3, 11)};
    for (int i = 0; i < starts.size(); ++i)
        screen.put(historytest::workSession(QStringLiteral("s%1").arg(i), starts[i],
                                            QStringList{"W", "H", "U", "P"}[i % 4]));
}

// Taps the mode's tab and gives what its view shows once its records are in.
void showMode(Screen &s, int mode, QStringList &shown) {
    s.click(QStringLiteral("modeTab%1").arg(mode));
    QTRY_COMPARE(s.model()->mode(), mode);
    s.settle();
    QTRY_VERIFY(s.shown(mode == 0 ? QStringLiteral("todayView") : QStringLiteral("periodStats")));
    waitForRanking(s, mode);
    shown.clear();
    collectShown(s.find("historyBody"), shown);
}
} // namespace

// Each mode lets go of its records when another is shown; coming back reads them again, so after
// many switches every mode shows what it showed the first time.
void TstHistoryScreen::modesKeepTheirFiguresAcrossSwitches() {
    Screen s;
    fillSwitchRecords(s);
    s.show();

    QList<QStringList> first(5);
    for (int mode : {1, 2, 3, 4, 0})
        showMode(s, mode, first[mode]);
    // Each mode's own figures, which tell the modes apart.
    QVERIFY2(first[0].contains(QStringLiteral("Today: 1 tomato, 1 todo")), qPrintable(first[0].join('|')));
    QVERIFY2(first[4].contains(QStringLiteral("7")), qPrintable(first[4].join('|')));
    for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
            QVERIFY2(first[i] != first[j], qPrintable(QStringLiteral("modes %1 and %2").arg(i).arg(j)));

    QStringList again;
    for (int round = 0; round < 6; ++round) {
        for (int mode : {3, 4, 1, 0, 2, 4, 3, 0}) {
            showMode(s, mode, again);
            QCOMPARE(again, first[mode]);
        }
    }

    // A view that took another mode's figures in place (its ranking tiles, tag bars and chart
    // kept) shows what a screen opened in that mode builds afresh.
    for (int mode : {0, 1, 2, 3, 4}) {
        Screen fresh;
        fillSwitchRecords(fresh);
        fresh.show(mode);
        QTRY_VERIFY(fresh.shown(mode == 0 ? QStringLiteral("todayView") : QStringLiteral("periodStats")));
        waitForRanking(fresh, mode);
        QStringList built;
        collectShown(fresh.find("historyBody"), built);
        QCOMPARE(built, first[mode]);
    }
}

// A load's ranking is handed to the tiles there while the view is hidden: when the view shows
// again, every tile shows a row of the new ranking, none of the last one's.
void TstHistoryScreen::rankingShowsWholeAfterALoad() {
    Screen s;
    // The month ranks m0..m4; the year ranks y0..y4 (two tomatoes each, in January) above them.
    for (int i = 0; i < 5; ++i) {
        const QString m = QStringLiteral("m%1").arg(i), y = QStringLiteral("y%1").arg(i);
        s.put(taskNamed(m, QStringLiteral("March %1").arg(i), "", local(2025, 3, 10, 9)));
        s.put(taskNamed(y, QStringLiteral("January %1").arg(i), "", local(2025, 1, 20, 9)));
        s.put(historytest::workSession(m, local(2025, 3, 2 + i, 9), m));
        s.put(historytest::workSession(y + QLatin1Char('a'), local(2025, 1, 2 + i, 9), y));
        s.put(historytest::workSession(y + QLatin1Char('b'), local(2025, 1, 12 + i, 9), y));
    }
    s.show();
    QStringList shown;
    showMode(s, 3, shown);
    QQuickItem *body = s.find("historyBody");
    QVERIFY(body);
    // One tile a turn, so that every handover spans turns.
    const QList<QObject *> feeds = body->findChildren<QObject *>(QStringLiteral("rankingFeed"));
    QVERIFY(!feeds.isEmpty());
    for (QObject *feed : feeds)
        feed->setProperty("sliceMs", 0);
    QStringList mismatches;
    int showings = 0;
    QObject::connect(body, &QQuickItem::visibleChanged, body, [&] {
        if (!body->isVisible())
            return;
        ++showings;
        const QVariantList rows = s.model()->topPotatoes();
        for (int i = 0; i < rows.size(); ++i) {
            QQuickItem *tile = s.find(QStringLiteral("rankTile%1").arg(i));
            if (!tile)
                continue; // still to be made; a new tile takes the new row
            const QString title = tile->property("row").toMap().value("title").toString();
            const QString expected = rows[i].toMap().value("title").toString();
            if (title != expected)
                mismatches << QStringLiteral("mode %1 tile %2: %3, not %4").arg(s.model()->mode()).arg(i).arg(title, expected);
        }
    });
    for (int round = 0; round < 3; ++round)
        for (int mode : {2, 3})
            showMode(s, mode, shown);
    QCOMPARE(showings, 6);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join('\n')));
}

// The current bucket's ring, its dashes measured once around the origin, draws what measuring them
// along the ring at each dot drew: 4 long, 3 apart, 1.5 wide, at any position.
void TstHistoryScreen::currentDotRingKeepsItsDashes() {
    const auto reference = [](QPainter *painter, const QPointF &centre, const QColor &color) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(centre, 4.5, 4.5);
        QPainterPath ring;
        ring.addEllipse(centre, 7, 7);
        const qreal length = ring.length();
        QPen pen(color, 1.5);
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        for (qreal d = 0; d < length; d += 7) {
            const qreal to = std::min(d + 4, length);
            QPainterPath dash;
            for (int step = 0; step <= 6; ++step) {
                const QPointF p = ring.pointAtPercent(ring.percentAtLength(d + (to - d) * step / 6));
                if (step == 0)
                    dash.moveTo(p);
                else
                    dash.lineTo(p);
            }
            painter->drawPath(dash);
        }
    };
    for (const QPointF centre : {QPointF(20, 20), QPointF(31.25, 17.5), QPointF(100.4, 60.9)}) {
        QImage measured(128, 80, QImage::Format_ARGB32_Premultiplied);
        QImage cached(measured.size(), measured.format());
        measured.fill(Qt::transparent);
        cached.fill(Qt::transparent);
        {
            QPainter painter(&measured);
            painter.setRenderHint(QPainter::Antialiasing, true);
            reference(&painter, centre, QColor(0xd3, 0x4b, 0x3c));
        }
        {
            QPainter painter(&cached);
            painter.setRenderHint(QPainter::Antialiasing, true);
            LineChartCanvas::paintDashedRingDot(&painter, centre, QColor(0xd3, 0x4b, 0x3c),
                                                QColor(0xd3, 0x4b, 0x3c));
        }
        int worst = 0, inked = 0;
        for (int y = 0; y < measured.height(); ++y)
            for (int x = 0; x < measured.width(); ++x) {
                const QRgb a = measured.pixel(x, y), b = cached.pixel(x, y);
                inked += qAlpha(a) > 0;
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        QVERIFY(inked > 100);
        // Rounding of the shifted points may move an edge pixel's coverage by a step or two.
        QVERIFY2(worst <= 8, qPrintable(QStringLiteral("at (%1, %2): %3").arg(centre.x()).arg(centre.y()).arg(worst)));
    }
}

namespace {
QVariantList chartBuckets(const QList<double> &values) {
    QVariantList out;
    for (int i = 0; i < values.size(); ++i)
        out << QVariantMap{{QStringLiteral("label"), QString::number(i + 1)}, {QStringLiteral("value"), values[i]}};
    return out;
}
} // namespace

// A chart given new figures while hidden paints them when it shows: what it shows is what a new
// chart of those figures shows, not the figures it had when it was hidden.
void TstHistoryScreen::hiddenChartShowsItsNewFigures() {
    const auto chartWindow = [](const QVariantList &buckets, QQuickItem **holderOut = nullptr,
                                LineChartCanvas **canvasOut = nullptr) {
        auto window = std::make_unique<QQuickWindow>();
        window->resize(240, 160);
        auto *holder = new QQuickItem(window->contentItem());
        holder->setSize(QSizeF(240, 160));
        auto *canvas = new LineChartCanvas(holder);
        canvas->setSize(QSizeF(240, 160));
        canvas->setBuckets(buckets);
        window->show();
        if (holderOut)
            *holderOut = holder;
        if (canvasOut)
            *canvasOut = canvas;
        return window;
    };
    const QVariantList before = chartBuckets({1, 5, 2, 0});
    const QVariantList after = chartBuckets({4, 1, 3, 6});
    QQuickItem *holder = nullptr;
    LineChartCanvas *canvas = nullptr;
    const auto window = chartWindow(before, &holder, &canvas);
    const QImage shownBefore = window->grabWindow();

    holder->setVisible(false);
    canvas->setBuckets(after);
    const QImage hidden = window->grabWindow();
    holder->setVisible(true);
    const QImage shownAfter = window->grabWindow();

    const auto fresh = chartWindow(after);
    const QImage expected = fresh->grabWindow();
    QVERIFY(shownBefore != expected);
    QVERIFY(hidden != expected);
    QCOMPARE(shownAfter, expected);
}

// The body takes the other kind of view after the frame that shows the spinner; a window that
// draws no frame gets it all the same.
void TstHistoryScreen::hiddenWindowGetsTheModesView() {
    Screen s;
    s.put(historytest::workSession("w1", local(2025, 3, 17, 9)));
    s.show();
    s.click(QStringLiteral("modeTab1"));
    s.settle();
    QVERIFY(s.shown("periodStats"));

    s.window->hide();
    s.model()->selectMode(0);
    QTRY_VERIFY(!s.root->property("bodyLoading").toBool());
    QVERIFY(s.find("todayView"));
    QVERIFY(!s.find("periodStats"));
    s.window->show();
    QTRY_VERIFY(s.shown("todayView"));
}

QTEST_MAIN(TstHistoryScreen)
#include "tst_history_screen.moc"
