// The leaderboard views over fixture rows of the stand-in backend: texts, numbers, states.
#include "core/strings.h"
#include "core/text_fit.h"
#include "core/theme/theme.h"
#include "features/history/leaderboard_distribution_chart.h"
#include "features/history/leaderboard_format.h"
#include "features/history/leaderboard_provider.h"
#include "support/qml_warnings.h"
#include "support/standin_backend.h"
#include "support/standin_leaderboard_backend.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <algorithm>
#include <limits>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

// Sets the rows for the four calls that make up one load. The user `me` sits in the second top row
// with rank 2, while the meta row says rank 20 of 21, so a rank line reading "Rank 20" proves that
// it comes from meta and not from the list.
void fillFixture(StandInBackend &backend, const QString &me) {
    const QString anon = leaderboard::anonymousMarker();
    QJsonArray top, meta, dist, countries;
    for (const QString &kind : leaderboardWindowKinds()) {
        // Leaving the year out of top, meta and distribution gives one window that has country
        // rows but no ranking, which showsTheSnapshot needs to reach the empty text.
        if (kind == QLatin1String("year"))
            continue; // countries only below
        // The markup in the nickname has to appear literally on the screen, and the lower-case
        // country code still has to get a flag.
        top.append(QJsonObject{{"window_kind", kind},
                               {"rank", 1},
                               {"user_id", "u1"},
                               {"nickname", "Tomato <b>Fan</b>"},
                               {"country", "cn"},
                               {"pomodoros", 12},
                               {"avg_per_day", 2.5}});
        // The average arrives as a string here and as a number in the other rows; both forms must
        // be read, and 1.26 is shown as 1.3.
        top.append(QJsonObject{{"window_kind", kind},
                               {"rank", 2},
                               {"user_id", me},
                               {"nickname", anon},
                               {"country", "DE"},
                               {"pomodoros", 9},
                               {"avg_per_day", "1.26"}});
        // A null country must give a tile without a flag, and the whole number 1 must still be
        // shown with a decimal, as 1.0.
        top.append(QJsonObject{{"window_kind", kind},
                               {"rank", 3},
                               {"user_id", "u3"},
                               {"nickname", anon},
                               {"country", QJsonValue()},
                               {"pomodoros", 7},
                               {"avg_per_day", 1}});
        // X1 has the length of a country code but is none, so this tile has no flag; rank 4 is
        // also the first one without a medal.
        top.append(QJsonObject{{"window_kind", kind},
                               {"rank", 4},
                               {"user_id", "u4"},
                               {"nickname", "Owl"},
                               {"country", "X1"},
                               {"pomodoros", 4},
                               {"avg_per_day", 0.5}});
        // Rank 20 of 21 leaves one user behind: 1 / 21 = 4.76 %, which the rank line rounds to
        // 4.8%.
        meta.append(QJsonObject{{"window_kind", kind},
                                {"total_users", 21},
                                {"my_user_id", me},
                                {"my_rank", 20},
                                {"my_pomodoros", 9}});
        // Eight bars per window: 3 tomatoes with 8 users, 6 with 7, 9 with 6, 12 with 5, and so on
        // to 24 with 1. The tooltip tests rely on this, since bar index 2 reads 9 and 6, and index
        // 3 reads 12 and 5.
        for (int p = 1; p <= 8; ++p)
            dist.append(QJsonObject{{"window_kind", kind}, {"pomodoros", p * 3}, {"user_count", 9 - p}});
    }
    for (const QString &kind : leaderboardWindowKinds()) {
        countries.append(QJsonObject{{"window_kind", kind},
                                     {"country", "CN"},
                                     {"user_count", 3},
                                     {"total_pomodoros", 30},
                                     {"avg_pomodoros", 10}});
        // A single user, so that the singular "1 user" is covered beside the plural of the row
        // before.
        countries.append(QJsonObject{{"window_kind", kind},
                                     {"country", "DE"},
                                     {"user_count", 1},
                                     {"total_pomodoros", 9},
                                     {"avg_pomodoros", 9}});
    }
    backend.setRpcRows("leaderboard_top", top);
    backend.setRpcRows("leaderboard_meta", meta);
    backend.setRpcRows("pomodoro_distribution", dist);
    backend.setRpcRows("top_countries", countries);
}

// Collects the visible items with this objectName, depth first and a parent before its children.
// It follows the visual tree through childItems(), so items made by a list are found too. A null
// root, as after a failed QML load, gives an empty list.
QList<QQuickItem *> allNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> out;
    if (!root)
        return out;
    // isVisible() is also false for an item under a hidden parent, so the pages of other window
    // tabs do not count as long as they are hidden.
    if (root->objectName() == name && root->isVisible())
        out.append(root);
    for (QQuickItem *c : root->childItems())
        out << allNamed(c, name);
    return out;
}

// What the ranking tiles hold under `name`, from the top tile down (a list makes its tiles in no
// set order among its other items).
QList<QQuickItem *> inTiles(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> tiles = allNamed(root, QStringLiteral("leaderboardTile"));
    // The y values can be compared because the tiles lie in the same list content; a smaller y is
    // higher up.
    std::sort(tiles.begin(), tiles.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QList<QQuickItem *> out;
    for (QQuickItem *tile : tiles)
        out << allNamed(tile, name);
    return out;
}

} // namespace

// Tests run against one signed-in board that init() starts and cleanup() stops, also between the
// data rows of a single test. Helpers without a view are checked first, then the whole screen.
class TestLeaderboardView : public QObject {
    Q_OBJECT

    SignedInLeaderboard board;
    // These refer to the smart pointers inside `board`, not to the objects they hold, so they stay
    // right when start() puts new objects there. `board` has to be declared before them, as
    // members are initialised in order of declaration.
    std::unique_ptr<StandInBackend> &backend = board.backend;
    std::unique_ptr<StandInLeaderboardBackend> &client = board.client;
    StandInBackend::Session &session = board.session;
    LeaderboardProvider &provider = LeaderboardProvider::instance();

    // One shown leaderboard window in a given language, with helpers to find, read and click its
    // items.
    struct Screen {
        explicit Screen(const QString &locale) : strings(locale) {
            window.engine()->addImportPath(QStringLiteral("qrc:/"));
            // The strings are registered before setSource(), because loading the view already
            // evaluates the bindings that read them.
            RunInstance<Strings>::set(&strings);
            // The root item takes the window's size, so a test that resizes the window lays the
            // view out anew at that width.
            window.setResizeMode(QQuickView::SizeRootObjectToView);
            window.resize(420, 820);
            window.setSource(QUrl(QStringLiteral("qrc:/Quillmere/features/history/LeaderboardView.qml")));
            window.show();
        }
        QQuickItem *root() const { return window.rootObject(); }
        // Gives the first visible match or null. A test that expects null therefore accepts both
        // an item that does not exist and one that is hidden.
        QQuickItem *item(const QString &name) const {
            const auto items = allNamed(root(), name);
            return items.isEmpty() ? nullptr : items.first();
        }
        QStringList texts(const QString &name) const {
            QStringList out;
            for (QQuickItem *i : allNamed(root(), name))
                out << i->property("text").toString();
            return out;
        }
        // Clicks the middle of an item, which must not be null. Grabbing the window first renders
        // a frame, so pending layout is done before the position is worked out.
        void click(QQuickItem *i) {
            window.grabWindow();
            const QPointF c = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
            QTest::mouseClick(&window, Qt::LeftButton, {}, c.toPoint());
        }
        // Clicks a tab and waits until the tab bar's index equals the place of `kind` in
        // leaderboardWindowKinds(); the tabs must therefore stand in the order of that list. The
        // data of the new window may still have to be waited for by the caller.
        void selectTab(const QString &kind) {
            QQuickItem *tabs = item(QStringLiteral("leaderboardTabs"));
            QQuickItem *tab = item(QStringLiteral("leaderboardTab_") + kind);
            QVERIFY(tabs && tab);
            click(tab);
            QTRY_COMPARE(tabs->property("currentIndex").toInt(), leaderboardWindowKinds().indexOf(kind));
            window.grabWindow();
        }
        // Declared before the window, so it is destroyed after it: the QML bindings are gone
        // before the strings they read.
        Strings strings;
        QQuickView window;
    };

private slots:
    // The font has to be in place before any view or chart measures text, since several tests
    // compare text widths with boxes.
    void initTestCase() { Theme::installApplicationFont(); }

    // A country row names its country in the view's language; a code without a name stays.
    void countryNames_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("zh");
        QTest::addColumn<QString>("name");
        QTest::newRow("en") << "DE" << false << "Germany";
        QTest::newRow("zh") << "DE" << true << "德国";
        QTest::newRow("lower case") << "jp" << true << "日本";
        // Two letters that name no country come back unchanged, also in the Chinese view.
        QTest::newRow("unknown") << "QQ" << true << "QQ";
        QTest::newRow("not a code") << "Germany" << false << "Germany";
    }
    void countryNames() {
        QFETCH(QString, code);
        QFETCH(bool, zh);
        QFETCH(QString, name);
        QCOMPARE(leaderboard::countryName(code, zh), name);
    }

    // Runs before each test and each data row. The rows can only be filled after start(), which
    // sets up the backend and the user id that the fixture needs.
    void init() {

        failOnQmlWarnings();
        QVERIFY(board.start());
        fillFixture(*backend, session.userId);
    }
    void cleanup() { board.stop(); }

    // The axis ends at the first multiple of the step that reaches the largest count: 7 with step
    // 5 gives 10, 31 with step 10 gives 40, and 40000 is itself a multiple of 5000.
    void niceSteps_data() {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("maxY");
        QTest::newRow("3") << 3 << 1 << 3;
        QTest::newRow("6") << 6 << 1 << 6;
        QTest::newRow("7") << 7 << 5 << 10;
        QTest::newRow("31") << 31 << 10 << 40;
        QTest::newRow("0 counts as 1") << 0 << 1 << 1;
        QTest::newRow("40000") << 40000 << 5000 << 40000;
    }
    void niceSteps() {
        QFETCH(int, max);
        QFETCH(int, step);
        QFETCH(int, maxY);
        // pickNiceStep() gets at least 1 here, while chartMaxY() gets the raw 0 and has to turn it
        // into 1 by itself.
        QCOMPARE(leaderboard::pickNiceStep(max <= 0 ? 1 : max), step);
        QCOMPARE(leaderboard::chartMaxY(max), maxY);
    }

    // The percentage is the share of users ranked behind: (4 - 1) / 4 = 75 % without a decimal,
    // (21 - 20) / 21 = 4.8 % with one. No users or no rank gives an empty line.
    void rankLines_data() {
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("users");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        QTest::newRow("1 of 4") << 1 << 4 << "Rank 1 · ahead of 75% of users"
                                << "你排名 1，超过 75% 的用户";
        QTest::newRow("20 of 21") << 20 << 21 << "Rank 20 · ahead of 4.8% of users"
                                  << "你排名 20，超过 4.8% 的用户";
        QTest::newRow("no users") << 1 << 0 << ""
                                  << "";
        QTest::newRow("no rank") << -1 << 5 << ""
                                 << "";
    }
    void rankLines() {
        QFETCH(int, rank);
        QFETCH(int, users);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        // -1 in the data table stands for "no rank", as the column holds a plain int.
        const std::optional<int> r = rank < 0 ? std::nullopt : std::optional<int>(rank);
        QCOMPARE(leaderboard::rankLine(r, users, false), en);
        QCOMPARE(leaderboard::rankLine(r, users, true), zh);
    }

    void namesLabelsAndBars() {
        const QString anon = leaderboard::anonymousMarker();
        QCOMPARE(anon.size(), 9);
        QCOMPARE(leaderboard::displayName(anon, false, false), QString("Anonymous"));
        QCOMPARE(leaderboard::displayName(anon, true, false), QString("Anonymous (you)"));
        QCOMPARE(leaderboard::displayName(anon, true, true), QString("匿名用户 (你)"));
        // The "(you)" mark is added to the anonymous name; a user with a nickname of their own
        // sees just that nickname.
        QCOMPARE(leaderboard::displayName("Ann", true, false), QString("Ann"));
        QCOMPARE(leaderboard::displayName("", false, false), QString());
        // A nickname of any length from the backend: its start, cut.
        const QString huge(1 << 20, u'N');
        QCOMPARE(leaderboard::displayName(huge, false, false), displayText(huge));
        QVERIFY(leaderboard::displayName(huge, false, false).size() <= kDisplayUnits + 1);
        QCOMPARE(leaderboard::windowLabel("quarter", false), QString("All time"));
        QCOMPARE(leaderboard::windowLabel("week", true), QString("本周"));
        // Bars get thinner as their number grows: 16 pixels for 8 bars, 4 for 25 and 2 for 60.
        QCOMPARE(leaderboard::barWidth(8), 16);
        QCOMPARE(leaderboard::barWidth(25), 4);
        QCOMPARE(leaderboard::barWidth(60), 2);
        // A width of 400 has room for 13 labels. For 60 bars, 60 / 13 = 4.6 is rounded up, so
        // every fifth bar gets one.
        QCOMPARE(leaderboard::labelSlots(400), 13);
        QCOMPARE(leaderboard::labelStride(60, 400), 5);
        QCOMPARE(leaderboard::medalColor(1), QColor(0xFF, 0xC1, 0x07));
        // An invalid colour means no medal.
        QVERIFY(!leaderboard::medalColor(4).isValid());

        // Both the load time and "now" are passed in, so the ages do not depend on the clock. They
        // are rounded down: 59 s is "Just now", 3599 s is 59 minutes, and 7500 s (2 h 5 min) is 2
        // h. Without a load time the age is left out.
        const QDateTime t(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
        QCOMPARE(leaderboard::subtitle(std::nullopt, t, false),
                 QString("Counted as 25-min standard pomodoros"));
        QCOMPARE(leaderboard::subtitle(t, t.addSecs(59), false),
                 QString("Counted as 25-min standard pomodoros · Just now"));
        QCOMPARE(leaderboard::subtitle(t, t.addSecs(59 * 60 + 59), true),
                 QString("按 25 分钟标准番茄换算 · 59 分钟前"));
        QCOMPARE(leaderboard::subtitle(t, t.addSecs(7500), false),
                 QString("Counted as 25-min standard pomodoros · 2h ago"));

        // 60 points in 400 pixels: every fifth bar has a label, starting with the first.
        LeaderboardDistributionChart chart;
        chart.setWidth(400);
        chart.setHeight(210);
        QVariantList points;
        // The points go in from 60 tomatoes down to 1, so the order checked below can only come
        // from the chart's own sorting.
        for (int i = 0; i < 60; ++i)
            points.append(QVariantMap{{"pomodoros", 60 - i}, {"userCount", i % 7}});
        chart.setPoints(points);
        const auto bars = chart.layoutBars();
        QCOMPARE(bars.size(), 60);
        QCOMPARE(bars.first().pomodoros, 1); // sorted by tomatoes
        for (int i = 0; i < bars.size(); ++i)
            QCOMPARE(bars[i].labelled, i % 5 == 0);
        // The same 2 pixels that barWidth(60) gives.
        QCOMPARE(bars.first().rect.width(), 2.0);
        // Without meta the bar at 0 tomatoes is the user's.
        chart.setPoints({QVariantMap{{"pomodoros", 0}, {"userCount", 3}},
                         QVariantMap{{"pomodoros", 2}, {"userCount", 1}}});
        QVERIFY(chart.layoutBars().at(0).mine && !chart.layoutBars().at(1).mine);
        // The largest user count is 3, and with a step of 1 the axis ends right there.
        QCOMPARE(chart.maxY(), 3);
    }

    // Follows the fixture through provider and view: the day window first, then the week with its
    // averages, then the year without a ranking.
    void showsTheSnapshot() {
        Screen screen(QStringLiteral("en"));
        QVERIFY(screen.root());
        // The day is the window shown at the start, so its data item appearing means that the
        // first load is done.
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        screen.window.grabWindow();
        QCOMPARE(screen.texts("leaderboardName"),
                 (QStringList{"Tomato <b>Fan</b>", "Anonymous (you)", "Anonymous", "Owl"}));
        QVERIFY(screen.texts("leaderboardAvg").isEmpty()); // no averages for today
        // Plain text format is what keeps the <b> in the first nickname from being read as markup.
        QCOMPARE(screen.item("leaderboardName")->property("textFormat").toInt(), int(Qt::PlainText));
        // Taken from the top tile down, so that index 0 is rank 1 with the gold medal and index 3
        // is rank 4 without one.
        const auto badges = inTiles(screen.root(), "leaderboardRankBadge");
        QCOMPARE(badges.at(0)->property("medal").value<QColor>(), QColor(0xFF, 0xC1, 0x07));
        QVERIFY(!badges.at(3)->property("hasMedal").toBool());
        // Flags: a lower-case code gets its flag, a missing or odd code none.
        QCOMPARE(allNamed(screen.root(), "leaderboardFlag").size(), 2);
        QCOMPARE(screen.texts("leaderboardRankLine"), QStringList{"Rank 20 · ahead of 4.8% of users"});
        QCOMPARE(screen.texts("leaderboardChartTitle"), QStringList{"Today pomodoro distribution"});
        QCOMPARE(screen.texts("leaderboardCountryStats"),
                 (QStringList{"3 users · 10.0 🍅/person", "1 user · 9.0 🍅/person"}));
        QCOMPARE(screen.texts("leaderboardCountryName").first(), QString("China"));
        QVERIFY(screen.texts("leaderboardSubtitle").first().endsWith(" · Just now"));
        saveShot(screen, "leaderboard_en.png");

        screen.selectTab("week");
        QTRY_VERIFY(screen.item("leaderboardData_week"));
        // From the fixture: 2.5, the string "1.26" rounded to 1.3, 1 as 1.0, and 0.5.
        QCOMPARE(screen.texts("leaderboardAvg"),
                 (QStringList{"(2.5/day)", "(1.3/day)", "(1.0/day)", "(0.5/day)"}));

        // A window with countries only shows the empty text alone.
        screen.selectTab("year");
        QTRY_VERIFY(screen.item("leaderboardEmpty"));
        QCOMPARE(screen.texts("leaderboardEmpty"),
                 QStringList{"No one on the board yet — go grow the first tomato"});
        QVERIFY(!screen.item("leaderboardCountries"));
        // One load makes four calls and brings all windows at once; the two tab changes above must
        // not have asked again.
        QCOMPARE(backend->requestsTo("/rest/v1/rpc/").size(), 4);
    }

    void chineseTexts() {
        Screen screen(QStringLiteral("zh"));
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        screen.window.grabWindow();
        QCOMPARE(screen.texts("leaderboardName").at(1), QString("匿名用户 (你)"));
        QCOMPARE(screen.texts("leaderboardRankLine"), QStringList{"你排名 20，超过 4.8% 的用户"});
        QCOMPARE(screen.texts("leaderboardCountryStats").first(), QString("3 人 · 人均 10.0 🍅"));
        saveShot(screen, "leaderboard_zh.png");
    }

    // One failed call out of four fails the whole load, first without any earlier success and then
    // after one.
    void errorAndRetry() {
        // Set before the Screen exists, as the view starts its load when it is created.
        backend->failNext("/rest/v1/rpc/leaderboard_meta", 500);
        Screen screen(QStringLiteral("en"));
        QTRY_VERIFY(screen.item("leaderboardError_day"));
        QVERIFY(screen.texts("leaderboardErrorText").first().contains("500"));
        // Nothing has been loaded yet, so the subtitle has no age to show.
        QCOMPARE(screen.texts("leaderboardSubtitle").first(),
                 QString("Counted as 25-min standard pomodoros"));
        saveShot(screen, "leaderboard_error_en.png");
        screen.click(screen.item("leaderboardRetry"));
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        // Four calls of the failed load and four of the retry: a retry asks for everything again,
        // not just for the call that failed.
        QCOMPARE(backend->requestsTo("/rest/v1/rpc/").size(), 8);

        // A failed refresh after a success shows the error, and the subtitle keeps the earlier age.
        backend->failNext("/rest/v1/rpc/top_countries", 503);
        QQuickItem *refresh = screen.item("leaderboardRefresh");
        screen.click(refresh);
        QTRY_VERIFY(screen.item("leaderboardError_day"));
        QVERIFY(screen.texts("leaderboardSubtitle").first().endsWith(" · Just now"));
        // The button has to be usable again after a failure, or the user could not ask once more.
        QVERIFY(refresh->isEnabled());
    }

    void signedOutShowsTheError() {
        // Signed out before the view loads. The error must come without any request being sent,
        // which the count of 0 below checks.
        client->signOut();
        Screen screen(QStringLiteral("en"));
        QTRY_VERIFY(screen.item("leaderboardError_day"));
        QVERIFY(screen.texts("leaderboardErrorText").first().contains("not_signed_in"));
        QCOMPARE(backend->requestsTo("/rest/v1/rpc/").size(), 0);
    }

    // A language switch reaches every text of the view at once, the averages and country lines too.
    void languageSwitchReachesEveryText() {
        Screen screen(QStringLiteral("en"));
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        screen.selectTab("week");
        QTRY_VERIFY(screen.item("leaderboardData_week"));
        QCOMPARE(screen.texts("leaderboardAvg").first(), QString("(2.5/day)"));
        QCOMPARE(screen.texts("leaderboardCountryStats").first(), QString("3 users · 10.0 🍅/person"));
        screen.strings.setLocaleName(QStringLiteral("zh"));
        // Compared without waiting: the texts must have changed by the time setLocaleName()
        // returns, and no new load is involved.
        QCOMPARE(screen.texts("leaderboardAvg"), (QStringList{"(2.5/天)", "(1.3/天)", "(1.0/天)", "(0.5/天)"}));
        QCOMPARE(screen.texts("leaderboardCountryStats"), (QStringList{"3 人 · 人均 10.0 🍅", "1 人 · 人均 9.0 🍅"}));
        QCOMPARE(screen.texts("leaderboardCountryName").first(), QString("中国"));
        QCOMPARE(screen.texts("leaderboardName").at(1), QString("匿名用户 (你)"));
        QCOMPARE(screen.texts("leaderboardChartTitle"), QStringList{"本周 番茄数分布"});
        QCOMPARE(screen.texts("leaderboardRankLine"), QStringList{"你排名 20，超过 4.8% 的用户"});
        QVERIFY(screen.texts("leaderboardSubtitle").first().startsWith("按 25 分钟标准番茄换算"));
    }

    // The pointer resting on a bar shows its tooltip, without a press; leaving the chart hides it.
    void hoveringABarShowsItsTooltip() {
        Screen screen(QStringLiteral("en"));
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        auto *chart = qobject_cast<LeaderboardDistributionChart *>(screen.item("leaderboardChart"));
        QVERIFY(chart);
        screen.window.grabWindow();
        // The bars' rectangles are in the chart's own coordinates, so they are mapped to the scene
        // before the pointer is sent there.
        const auto bars = chart->layoutBars();
        QCOMPARE(bars.size(), 8);
        const QPoint at = chart->mapToScene(bars[2].rect.center()).toPoint();
        // A bar below the window's edge could not be hovered, and the test would then fail for the
        // wrong reason.
        QVERIFY(at.y() < screen.window.height());
        QQuickItem *tip = screen.item("leaderboardChartTip");
        QVERIFY(!tip);
        // A window's first pointer move now and then reaches no item on a busy machine: the
        // pointer first rests above the chart until the title under it is hovered.
        QQuickItem *title = screen.item("leaderboardChartTitle");
        const QPoint above = title->mapToScene(QPointF(4, title->height() / 2)).toPoint();
        QTest::mouseMove(&screen.window, above);
        // One move from there onto the bar: the pointer enters the chart on the bar.
        QTest::mouseMove(&screen.window, at);
        // Bar index 2 is the third fixture row: 3 * 3 = 9 tomatoes and 9 - 3 = 6 users.
        QTRY_COMPARE(chart->hoverText(), QString("9 🍅 · 6 users"));
        tip = screen.item("leaderboardChartTip");
        QVERIFY(tip && tip->isVisible());
        QCOMPARE(tip->property("text").toString(), QString("9 🍅 · 6 users"));
        // The next bar, still without a press.
        QTest::mouseMove(&screen.window, chart->mapToScene(bars[3].rect.center()).toPoint());
        QTRY_COMPARE(chart->hoverText(), QString("12 🍅 · 5 users"));
        // Off the chart: gone.
        QTest::mouseMove(&screen.window, QPoint(screen.window.width() / 2, 4));
        QTRY_COMPARE(chart->hoverText(), QString());
        QVERIFY(!screen.item("leaderboardChartTip"));
    }

    // A press shows the bar's tooltip too; it goes when the pointer leaves, when the window tab
    // changes and when a refresh brings new bars, and it follows the language.
    void barTooltipGoesWithThePointerAndTheView() {
        Screen screen(QStringLiteral("en"));
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        auto *chart = qobject_cast<LeaderboardDistributionChart *>(screen.item("leaderboardChart"));
        QVERIFY(chart);
        screen.window.grabWindow();
        // Works the position out anew at each call, so it follows the chart when its layout has
        // changed in between.
        const auto barAt = [&](int i) {
            return chart->mapToScene(chart->layoutBars()[i].rect.center()).toPoint();
        };
        // Gives an empty string when no tooltip is visible, so the same wait works for its coming
        // and its going.
        const auto tipText = [&] {
            QQuickItem *tip = screen.item("leaderboardChartTip");
            return tip ? tip->property("text").toString() : QString();
        };
        // A point near the top edge of the window, off the chart.
        const QPoint away(screen.window.width() / 2, 4);

        // Pressed, then the pointer leaves.
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, barAt(3));
        QTRY_COMPARE(tipText(), QString("12 🍅 · 5 users"));
        QTest::mouseMove(&screen.window, away);
        QTRY_COMPARE(tipText(), QString());

        // Shown, then the language changes under it.
        QTest::mouseMove(&screen.window, barAt(3));
        QTRY_COMPARE(tipText(), QString("12 🍅 · 5 users"));
        // The pointer does not move here: the tooltip that is already open has to be worded anew
        // by the language change alone.
        screen.strings.setLocaleName(QStringLiteral("zh"));
        QTRY_COMPARE(tipText(), QString("番茄数：12，人数：5"));
        screen.strings.setLocaleName(QStringLiteral("en"));
        QTRY_COMPARE(tipText(), QString("12 🍅 · 5 users"));

        // Pressed, then another window tab.
        QTest::mouseClick(&screen.window, Qt::LeftButton, {}, barAt(2));
        QTRY_COMPARE(tipText(), QString("9 🍅 · 6 users"));
        screen.selectTab("week");
        QTRY_VERIFY(screen.item("leaderboardData_week"));
        QCOMPARE(chart->hoverText(), QString());
        // Back to the day, whose bars the last part presses.
        screen.selectTab("day");

        // Held down on a bar, then a refresh brings new bars.
        QTest::mouseMove(&screen.window, away);
        QTRY_COMPARE(chart->hoverText(), QString());
        // The button stays down across the refresh and is released at the end, so the tooltip has
        // to go because of the new bars and not because of a release.
        QTest::mousePress(&screen.window, Qt::LeftButton, {}, barAt(2));
        QTRY_COMPARE(chart->hoverText(), QString("9 🍅 · 6 users"));
        // Earlier loads are in the count already, so the refresh is measured as four calls on top
        // of it.
        const qsizetype asked = backend->requestsTo("/rest/v1/rpc/").size();
        provider.refresh();
        QTRY_COMPARE(backend->requestsTo("/rest/v1/rpc/").size(), asked + 4);
        // The requests are counted when they are sent, before the answers are in; new bars are
        // there once loading has ended.
        QTRY_VERIFY(!provider.loading());
        // Looked up again, as new data may have brought a new chart item in place of the one found
        // at the start.
        auto *fresh = qobject_cast<LeaderboardDistributionChart *>(screen.item("leaderboardChart"));
        QVERIFY(fresh);
        QTRY_COMPARE(fresh->hoverText(), QString());
        QTest::mouseRelease(&screen.window, Qt::LeftButton, {}, barAt(2));
    }

    // At the window's default width the subtitle keeps the board's age, on a second line if need be.
    void subtitleShowsWholeAtTheNarrowWidth_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("zh") << "zh";
    }
    void subtitleShowsWholeAtTheNarrowWidth() {
        QFETCH(QString, locale);
        Screen screen(locale);
        // Narrower than the 420 pixels a Screen starts with.
        screen.window.resize(360, 700);
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        screen.window.grabWindow();
        QQuickItem *subtitle = screen.item("leaderboardSubtitle");
        QVERIFY(
            subtitle->property("text").toString().endsWith(locale == "en" ? " · Just now" : " · 刚刚更新"));
        // The age at the end of the text alone proves little, as the text property also holds what
        // is cut off on screen; `truncated` tells whether something was.
        QVERIFY(!subtitle->property("truncated").toBool());
    }

    // The left axis shows every value in full, beside the axis name and not over it.
    void axisValuesShowWhole_data() {
        QTest::addColumn<int>("users");
        QTest::addColumn<QString>("top");
        QTest::newRow("3") << 3 << "3";
        QTest::newRow("31") << 31 << "40";
        QTest::newRow("40000") << 40000 << "40000";
        QTest::newRow("123456") << 123456 << "125000";
    }
    void axisValuesShowWhole() {
        QFETCH(int, users);
        QFETCH(QString, top);
        LeaderboardDistributionChart chart;
        // There is no QML around this chart to set the font, so the test sets it; the widths are
        // then measured with the chart's own labelFont().
        chart.setProperty("fontFamily", appFontFamilies().first());
        chart.setWidth(388);
        chart.setHeight(210);
        chart.setPoints({QVariantMap{{"pomodoros", 1}, {"userCount", users}},
                         QVariantMap{{"pomodoros", 4}, {"userCount", 1}}});
        const auto labels = chart.axisLabels();
        QVERIFY(!labels.isEmpty());
        // Labels run from the bottom of the axis to the top.
        QCOMPARE(labels.first().text, QString("0"));
        QCOMPARE(labels.last().text, top);
        const QFontMetricsF metrics(chart.labelFont());
        const QRectF plot = chart.plotRect();
        for (const auto &label : labels) {
            // Each label needs a box at least as wide as its text, must start right of the 16
            // pixels for the axis name, and must end before the plot begins.
            QVERIFY2(label.rect.width() >= metrics.horizontalAdvance(label.text), qPrintable(label.text));
            QVERIFY2(label.rect.left() >= 16, qPrintable(label.text)); // the axis name's space
            QVERIFY2(label.rect.right() < plot.left(), qPrintable(label.text));
        }
        // The reserved width stays 28 while the values fit in it.
        if (users < 1000)
            QCOMPARE(plot.left(), 16.0 + 28.0);
    }

    // A backend answering with a hundred thousand rows: the list holds the rows the board shows,
    // makes tiles only for those in view, and the window goes on turning.
    void aHundredThousandRowsKeepTheWindowTurning() {
        QByteArray top = "[";
        // Writes the JSON array by hand, with a comma before each row but the first. Ranks run
        // from 1 and tomatoes fall from 100000, so the rows are already in order.
        for (int i = 0; i < 100000; ++i)
            top += QByteArray(i ? "," : "") +
                   "{\"window_kind\":\"day\",\"rank\":" + QByteArray::number(i + 1) + ",\"user_id\":\"u" +
                   QByteArray::number(i) + "\",\"nickname\":\"Grower\",\"country\":\"DE\",\"pomodoros\":" +
                   QByteArray::number(100000 - i) + ",\"avg_per_day\":1.5}";
        backend->setRpcResult(QStringLiteral("leaderboard_top"), top + "]");
        // The load is started and waited for before a view exists, with a limit of two minutes
        // that suits an answer of this size. An error ends the wait early, and the row count after
        // it then fails.
        provider.watch();
        QTRY_VERIFY_WITH_TIMEOUT(provider.hasSnapshot() || provider.hasError(), 120000);
        QCOMPARE(provider.rowsFor(QStringLiteral("day")).size(), kLeaderboardRowsPerWindow);

        Screen screen(QStringLiteral("en"));
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        QQuickItem *list = screen.item("leaderboardList");
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), kLeaderboardRowsPerWindow);
        screen.window.grabWindow();
        // Tiles are made for the visible part of the list; reaching half of the kept rows would
        // mean that the list builds them all or nearly so.
        const qsizetype made = allNamed(screen.root(), "leaderboardTile").size();
        QVERIFY2(made > 0 && made < kLeaderboardRowsPerWindow / 2, qPrintable(QString::number(made)));
        bool turned = false;
        // The timer can only fire when control gets back to the event loop, so it shows that the
        // window is not stuck in work on the rows.
        QTimer::singleShot(0, &screen.window, [&turned] { turned = true; });
        QTRY_VERIFY(turned);
        // Scrolled to its end, the list shows the last row kept.
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        screen.window.grabWindow();
        // Ranks start at 1 without gaps, so the last kept row carries the row limit as its rank.
        QTRY_VERIFY(screen.texts("leaderboardRankText").contains(QString::number(kLeaderboardRowsPerWindow)));
        QCOMPARE(inTiles(screen.root(), "leaderboardRankText").last()->property("text").toString(),
                 QString::number(kLeaderboardRowsPerWindow));
    }

    // Ranks and counts of any size stay inside their boxes and the window, in both languages.
    void numbersOfAnySizeStayInTheirBoxes_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("zh") << "zh";
    }
    // Puts extreme numbers into a window only 300 pixels wide and checks that nothing runs out of
    // its box or past the right edge.
    void numbersOfAnySizeStayInTheirBoxes() {
        QFETCH(QString, locale);
        QJsonArray top;
        // Ranks below 1 are shown as a dash, 7 and 999 as they are, and from 1000 on as "999+",
        // which keeps the text short enough for the badge.
        const QList<qint64> ranks = {std::numeric_limits<int>::min(), 0, 7, 999, 1000,
                                     std::numeric_limits<int>::max()};
        // These rows replace the fixture's top rows and belong to the week alone; the day still
        // opens with its other data. An average of 1e300 written out in full would take 301
        // digits.
        for (qint64 rank : ranks)
            top.append(QJsonObject{{"window_kind", "week"},
                                   {"rank", rank},
                                   {"user_id", "u" + QString::number(rank)},
                                   {"nickname", "Grower"},
                                   {"country", "DE"},
                                   {"pomodoros", std::numeric_limits<int>::max()},
                                   {"avg_per_day", 1e300}});
        backend->setRpcRows("leaderboard_top", top);
        Screen screen(locale);
        screen.window.resize(300, 600);
        QTRY_VERIFY(screen.item("leaderboardData_day"));
        screen.selectTab("week");
        // All six tiles have to exist before their texts are compared, or the list below would
        // come out short.
        QTRY_COMPARE(inTiles(screen.root(), "leaderboardRankText").size(), ranks.size());
        screen.window.grabWindow();
        const auto texts = inTiles(screen.root(), "leaderboardRankText");
        QStringList shown;
        for (QQuickItem *text : texts) {
            shown << text->property("text").toString();
            QQuickItem *badge = text->parentItem();
            // contentWidth is the width the text really takes, which can be more than the item's
            // own width, so it is the one compared with the badge.
            QVERIFY(text->property("contentWidth").toReal() <= badge->width());
        }
        QCOMPARE(shown, (QStringList{"\u2013", "\u2013", "7", "999", "999+", "999+"}));
        for (const char *name : {"leaderboardTile", "leaderboardCount", "leaderboardAvg", "leaderboardName"})
            for (QQuickItem *item : allNamed(screen.root(), name)) {
                // Scene coordinates are the window's coordinates, so the right edge can be
                // compared with the window's width directly.
                const qreal right = item->mapToScene(QPointF(item->width(), 0)).x();
                QVERIFY2(right <= screen.window.width(), name);
                // Text items have a `truncated` property and tiles do not, so the width check
                // skips items without one. Half a pixel is allowed for rounding.
                if (item->property("truncated").isValid())
                    QVERIFY(item->property("contentWidth").toReal() <= item->width() + 0.5);
            }
        saveShot(screen, qPrintable("leaderboard_numbers_" + locale + ".png"));
    }

private:
    // Saves the screen in light and then in dark colours, the second with a "dark_" prefix, into
    // the directory named by the environment variable. Without the variable it does nothing, and
    // the tests run the same.
    static void saveShot(Screen &screen, const char *name) {
        const QString dir = qEnvironmentVariable("QLM_LEADERBOARD_SHOTS");
        if (dir.isEmpty())
            return;
        screen.window.grabWindow().save(QDir(dir).filePath(QString::fromLatin1(name)));
        // The theme is the singleton of this window's own engine, so the change to dark reaches
        // this view.
        auto *theme =
            screen.window.engine()->singletonInstance<Theme *>(qmlTypeId("Quillmere", 1, 0, "Theme"));
        // Without this the colours would fade over and the picture could catch them halfway.
        theme->setTransitionDuration(0);
        theme->setThemeMode("dark");
        // The window's own background is no part of the QML theme and has to be changed along with
        // it.
        screen.window.setColor(theme->background());
        QTest::qWait(50);
        screen.window.grabWindow().save(QDir(dir).filePath("dark_" + QString::fromLatin1(name)));
        // Back to light, because a test such as errorAndRetry goes on using the screen after its
        // picture.
        theme->setThemeMode("light");
        screen.window.setColor(Qt::white);
    }
};

// Makes the main() that runs the private slots. The moc file is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLeaderboardView)
#include "tst_leaderboard_view.moc"
