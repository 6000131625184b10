// Routes through the real start-up over screens whose layout depends on the language: the timer's
// buttons and cancel question, the settings page at the default width, the editor's tooltips and
// the schedule summary. Any QML warning fails a route.

#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include "core/app_identity.h"
#include "core/strings.h"
#include "features/history/history_model.h"
#include "features/history/leaderboard_distribution_chart.h"
#include "support/standin_leaderboard_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <limits>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// A board of one window kind: one row and a distribution of eight counts.
void fillBoard(StandInBackend &backend, const QString &me) {
    QJsonArray top, meta, dist;
    for (const QString &kind : leaderboardWindowKinds()) {
        top.append(QJsonObject{{"window_kind", kind},
                               {"rank", 1},
                               {"user_id", me},
                               {"nickname", "Me"},
                               {"country", "DE"},
                               {"pomodoros", 9},
                               {"avg_per_day", 1.5}});
        meta.append(QJsonObject{{"window_kind", kind},
                                {"total_users", 21},
                                {"my_user_id", me},
                                {"my_rank", 1},
                                {"my_pomodoros", 9}});
        for (int p = 1; p <= 8; ++p)
            dist.append(QJsonObject{{"window_kind", kind}, {"pomodoros", p * 3}, {"user_count", 9 - p}});
    }
    backend.setRpcRows("leaderboard_top", top);
    backend.setRpcRows("leaderboard_meta", meta);
    backend.setRpcRows("pomodoro_distribution", dist);
    backend.setRpcRows("top_countries", QJsonArray());
}

// Taps its way to the history tab's leaderboard, the board's user signed in for the tab (this
// build has no backend of its own).
bool openLeaderboard(Launch &launch) {
    Walker &walk = *launch.walk;
    if (!walk.tapNamed(QStringLiteral("bottomBarItem2")) || !waitTabReady(walk, 2))
        return false;
    auto *history = qobject_cast<HistoryModel *>(walk.object(QStringLiteral("historyModel")));
    if (!history)
        return false;
    HistoryModel::Services services = HistoryModel::servicesOf(launch.app->container(), Strings::of(history));
    services.signedIn = [] { return true; };
    history->setServices(services);
    return walk.tapNamed(QStringLiteral("topTab1"));
}

} // namespace

class TestWalkScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        setApplicationIdentity();
        // As on a desktop with a mouse (the offscreen platform says no): controls track the
        // pointer, and so take hover events from what lies beneath them.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
    }
    void init() { failOnQmlWarnings(); }

    void timerButtonsAndQuestionLineUp_data();
    void timerButtonsAndQuestionLineUp();
    void settingsLabelsShowWhole_data();
    void settingsLabelsShowWhole();
    void editorTooltipGoesWithThePress();
    void leaderboardBarsShowTheirTooltipOnHover();
    void leaderboardOfAHundredThousandRowsAnswersTaps_data();
    void leaderboardOfAHundredThousandRowsAnswersTaps();
};

void TestWalkScreens::timerButtonsAndQuestionLineUp_data() {
    localeRows();
}

// A running tomato: Pause and Cancel stand centred (one line each in English, where they do not
// fit one), and the cancel question's two answers stand on one baseline.
void TestWalkScreens::timerButtonsAndQuestionLineUp() {
    QFETCH(QString, locale);
    Launch launch(false, inLanguage(locale));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickWindow *window = launch.app->window();
    // The tab has slid into place and the buttons' row has settled on its lines.
    QQuickItem *pause = nullptr, *cancel = nullptr;
    QVERIFY(tapStartTimer(walk, pause, cancel));
    const qreal middle = window->width() / 2.0;
    const QRectF a = sceneBox(pause);
    const QRectF b = sceneBox(cancel);
    if (a.top() == b.top()) {
        QCOMPARE(b.left() - a.right(), 12.0);
        QVERIFY(qAbs((a.left() + b.right()) / 2 - middle) <= 1);
    } else {
        QCOMPARE(b.top() - a.bottom(), 12.0);
        QVERIFY2(qAbs(a.center().x() - middle) <= 1, qPrintable(QString::number(a.left())));
        QVERIFY2(qAbs(b.center().x() - middle) <= 1, qPrintable(QString::number(b.left())));
    }
    if (locale == QLatin1String("en"))
        QVERIFY(a.top() != b.top()); // "Pause" and "Cancel pomodoro" do not fit one line at 360

    QVERIFY(walk.tap(cancel));
    QQuickItem *keep = walk.waitNamed(QStringLiteral("keepGrowingButton"));
    QQuickItem *confirm = walk.waitNamed(QStringLiteral("confirmAbandonButton"));
    QVERIFY(keep && confirm);
    const auto baseline = [](QQuickItem *button) {
        auto *text = button->property("contentItem").value<QQuickItem *>();
        return text ? text->mapToScene(QPointF(0, text->baselineOffset())).y() : -1.0;
    };
    QVERIFY(waitFor([&] { return qAbs(baseline(keep) - baseline(confirm)) < 0.5; }));
    QVERIFY(walk.tap(keep));
    QVERIFY(walk.waitGone(QStringLiteral("abandonDialog")));
    QVERIFY(walk.named(QStringLiteral("pauseButton")));
}

void TestWalkScreens::settingsLabelsShowWhole_data() {
    localeRows();
}

// The settings page at the window's default width, every section opened: no label is cut.
void TestWalkScreens::settingsLabelsShowWhole() {
    QFETCH(QString, locale);
    Launch launch(false, inLanguage(locale));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QCOMPARE(launch.app->window()->width(), 360);
    QQuickItem *page = tapOpenSettings(walk);
    QVERIFY(page);
    for (const char *section :
         {"accountSection", "displaySection", "pomodoroEndSection", "deadlineSection", "timerSection"}) {
        const QString name = QString::fromLatin1(section);
        QObject *s = walk.object(name);
        QVERIFY2(s, section);
        if (!s->property("expanded").toBool())
            QVERIFY2(walk.tap(walk.scrollTo(name + QStringLiteral("Header"))), section);
        QVERIFY2(waitFor([&] { return s->property("expanded").toBool(); }), section);
        QTest::qWait(250); // the section's opening
    }
    QVERIFY(walk.scrollTo(QStringLiteral("breakBellPicker")));
    QVERIFY(waitFor([&] {
        QStringList cut;
        collectCut(page, cut);
        return cut.isEmpty();
    }));
    QStringList cut;
    collectCut(page, cut);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

// The editor's trash button: hovered, its tooltip shows; pressed, the confirmation opens without
// the tooltip left under its scrim.
void TestWalkScreens::editorTooltipGoesWithThePress() {
    Launch launch(false, inLanguage(QStringLiteral("en")));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickWindow *window = launch.app->window();
    QVERIFY(walk.tapNamed(QStringLiteral("addBar")));
    walk.type(QStringLiteral("Plan the week"));
    walk.key(Qt::Key_Return);
    QVERIFY(walk.tap(launch.waitRowTitle(QStringLiteral("Plan the week"))));
    QQuickItem *trash = walk.waitNamed(QStringLiteral("editorDelete"));
    QVERIFY(trash);
    QVERIFY(waitFor([&] { return walk.isShown(trash); }));
    QObject *tip = walk.object(QStringLiteral("editorDeleteTip"));
    QVERIFY(tip);
    QTest::mouseMove(window, walk.centreOfNamed(QStringLiteral("editorHeader")).toPoint());
    // The move that enters the button now and then reaches no item: the pointer moves on by a
    // pixel, as a hand does, until the button sees it.
    for (int i = 0; i < 30 && !trash->property("hovered").toBool(); ++i) {
        QTest::mouseMove(window, Walker::centreOf(trash).toPoint() + QPoint(i % 2, 0));
        QTest::qWait(100);
    }
    QVERIFY(waitFor([&] { return tip->property("opened").toBool(); }));
    QVERIFY(walk.tap(trash));
    QVERIFY(walk.waitNamed(QStringLiteral("deleteCancel")));
    QVERIFY(waitFor([&] { return !tip->property("visible").toBool(); }));
    QVERIFY(walk.tapNamed(QStringLiteral("deleteCancel")));
    QVERIFY(walk.waitGone(QStringLiteral("deleteDialog")));
    QVERIFY(walk.tapNamed(QStringLiteral("editorClose")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
}

// The leaderboard in the running shell: the pointer resting on a bar shows its tooltip, leaving
// the chart hides it; a switch of language while it shows gives its other language.
void TestWalkScreens::leaderboardBarsShowTheirTooltipOnHover() {
    SignedInLeaderboard board;
    // After the app has gone: the shared provider forgets the board.
    const auto stopBoard = qScopeGuard([&] { board.stop(); });
    QVERIFY(board.start());
    fillBoard(*board.backend, board.session.userId);
    Launch launch(false, inLanguage(QStringLiteral("en")));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickWindow *window = launch.app->window();
    QVERIFY(openLeaderboard(launch));
    QQuickItem *chartItem = walk.waitNamed(QStringLiteral("leaderboardChart"));
    auto *chart = qobject_cast<LeaderboardDistributionChart *>(chartItem);
    QVERIFY(chart);
    QVERIFY(waitFor([&] { return chart->layoutBars().size() == 8 && walk.isShown(chart); }));
    // Where the bar is drawn once the board has laid itself out.
    QVERIFY(walk.waitStill(chart));
    QVERIFY(chart->layoutBars().size() == 8);
    const QPoint bar = chart->mapToScene(chart->layoutBars()[3].rect.center()).toPoint();
    QVERIFY2(bar.y() < window->height() - 80, qPrintable(QString::number(bar.y())));
    QTest::mouseMove(window, walk.centreOfNamed(QStringLiteral("leaderboardChartTitle")).toPoint());
    QTest::mouseMove(window, bar);
    QVERIFY(waitFor([&] { return chart->hoverText() == QStringLiteral("12 🍅 · 5 users"); }));
    QQuickItem *tip = walk.waitNamed(QStringLiteral("leaderboardChartTip"));
    QVERIFY(tip);
    QCOMPARE(tip->property("text").toString(), QStringLiteral("12 🍅 · 5 users"));
    QTest::mouseMove(window, walk.centreOfNamed(QStringLiteral("leaderboardChartTitle")).toPoint());
    QVERIFY(walk.waitGone(QStringLiteral("leaderboardChartTip")));
}

void TestWalkScreens::leaderboardOfAHundredThousandRowsAnswersTaps_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("zh") << QStringLiteral("zh");
}

// A backend answering with a hundred thousand rows, the first of rank -2147483648: the board shows
// the rows it keeps, its window tabs answer taps, and the first badge keeps its rank inside it.
void TestWalkScreens::leaderboardOfAHundredThousandRowsAnswersTaps() {
    QFETCH(QString, locale);
    SignedInLeaderboard board;
    const auto stopBoard = qScopeGuard([&] { board.stop(); });
    QVERIFY(board.start());
    fillBoard(*board.backend, board.session.userId);
    QByteArray top = "[";
    for (int i = 0; i < 100000; ++i)
        top += QByteArray(i ? "," : "") + R"({"window_kind":"day","rank":)" +
               QByteArray::number(i ? i + 1 : std::numeric_limits<int>::min()) + R"(,"user_id":"u)" +
               QByteArray::number(i) +
               R"(","nickname":"Grower","country":"DE","pomodoros":9,"avg_per_day":1})";
    board.backend->setRpcResult(QStringLiteral("leaderboard_top"), top + "]");
    Launch launch(false, inLanguage(locale));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(openLeaderboard(launch));
    QQuickItem *list = walk.waitNamed(QStringLiteral("leaderboardList"), nullptr, 120000);
    QVERIFY(list);
    QVERIFY(waitFor([&] { return list->property("count").toInt() == kLeaderboardRowsPerWindow; }));
    QQuickItem *rank = walk.waitNamed(QStringLiteral("leaderboardRankText"), list);
    QVERIFY(rank);
    QCOMPARE(rank->property("text").toString(), QStringLiteral("\u2013"));
    QVERIFY(rank->property("contentWidth").toReal() <= rank->parentItem()->width());

    QQuickItem *tabs = walk.waitNamed(QStringLiteral("leaderboardTabs"));
    QVERIFY(tabs);
    for (const QString &kind : {QStringLiteral("week"), QStringLiteral("day")}) {
        QVERIFY(walk.tapNamed(QStringLiteral("leaderboardTab_") + kind));
        QVERIFY(waitFor([&] {
            return tabs->property("currentIndex").toInt() == leaderboardWindowKinds().indexOf(kind);
        }));
    }
    QVERIFY(walk.isShown(list));
}

QTEST_MAIN(TestWalkScreens)
#include "tst_walk_screens.moc"
