// Routes through the real start-up over screens whose layout or painting depends on the language,
// the theme or the size of the figures: the task row's meta line, the break-end question, the
// timer's buttons and the delete question, the attribution sheet's top edge, the bell pickers, the
// tag suggestions, the schedule sheet's modes and the history over a real account's numbers. Any
// QML warning fails a route.

#include "support/qml_warnings.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include "core/app_identity.h"
#include "core/theme/theme_data.h"
#include "data/local/rows.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <algorithm>
#include <functional>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// QLM_WALK_THEME=dark runs the routes that do not choose a theme in the dark one, so that they
// can be looked at in both (see shot()).
StoreSetup inLanguageAndTheme(const QString &locale, const QString &theme = QString()) {
    return inLanguage(
        locale, theme.isEmpty() ? qEnvironmentVariable("QLM_WALK_THEME", QStringLiteral("light")) : theme);
}

// With QLM_WALK_SHOTS set to a folder, a picture of the window there, named after the route, its
// data row and `step`, for a look at the screen as the route left it.
void shot(const Walker &walk, const QString &step) {
    const QString folder = qEnvironmentVariable("QLM_WALK_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(300); // a change of theme at start has ended
    QString name = QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                   QString::fromLatin1(QTest::currentDataTag() ? QTest::currentDataTag() : "") + u'-' + step +
                   u'-' + qEnvironmentVariable("QLM_WALK_THEME", QStringLiteral("light")) +
                   QStringLiteral(".png");
    walk.window()->grabWindow().save(folder + u'/' + name);
}

bool truncated(const QQuickItem *text) {
    return text->property("truncated").toBool();
}

// The baseline of a text item in the window.
qreal baselineOf(const QQuickItem *text) {
    return text->mapToScene(QPointF(0, text->baselineOffset())).y();
}

// The first text item at or under `item`.
QQuickItem *textIn(QQuickItem *item) {
    if (!item)
        return nullptr;
    if (item->inherits("QQuickText"))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = textIn(child))
            return found;
    return nullptr;
}

bool sameColour(QColor a, QColor b, int tolerance = 3) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString colourText(QColor c) {
    return c.name(QColor::HexRgb);
}

} // namespace

class TestWalkScreensDrawing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        setApplicationIdentity();
        QGuiApplication::styleHints()->setUseHoverEffects(true);
    }
    void init() { failOnQmlWarnings(); }

    void taskRowMetaKeepsTheReminderTime_data();
    void taskRowMetaKeepsTheReminderTime();
    void cancelQuestionAnswersLookApart_data();
    void cancelQuestionAnswersLookApart();
    void detailSheetRowsStayForTheActions();
    void breakEndQuestionPutsRestFirst_data();
    void breakEndQuestionPutsRestFirst();
    void timerIconsStandWithTheirLabels_data();
    void timerIconsStandWithTheirLabels();
    void deleteQuestionAnswersLineUp_data();
    void deleteQuestionAnswersLineUp();
    void attributionSheetShowsNoHandle();
    void bellPickersStandAtOneHeight_data();
    void bellPickersStandAtOneHeight();
    void tagSuggestionHighlightIsOneFill_data();
    void tagSuggestionHighlightIsOneFill();
    void scheduleModesShowTheirIcons_data();
    void scheduleModesShowTheirIcons();
    void historyGivesLargeNumbersTheirWidth_data();
    void historyGivesLargeNumbersTheirWidth();
};

void TestWalkScreensDrawing::taskRowMetaKeepsTheReminderTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    // 0: due tomorrow at 09:00, reminded the same day at 08:00. 1: a daily all-day task due the
    // day after tomorrow, reminded the day before at 18:00.
    QTest::addColumn<int>("task");
    for (const char *locale : {"en", "zh"})
        for (int width : {360, 300})
            for (int task : {0, 1})
                QTest::addRow("%s-%d-%s", locale, width, task == 0 ? "timed" : "daily")
                    << QString::fromLatin1(locale) << width << task;
}

// A task with a deadline, a reminder on another day than today and one subtask, at 360 and 300
// pixels: the meta line keeps the deadline, the reminder's time and the count readable, in order,
// each whole and inside the line (on a line of its own where they do not fit side by side), and
// a reminder shown without its words keeps its date: the time alone would read as today.
void TestWalkScreensDrawing::taskRowMetaKeepsTheReminderTime() {
    QFETCH(QString, locale);
    QFETCH(int, width);
    QFETCH(int, task);
    StoreSetup setup = inLanguageAndTheme(locale);
    const QDate tomorrow = QDate::currentDate().addDays(1);
    const QString title = task == 0 ? QStringLiteral("Plan the trip") : QStringLiteral("Water the plants");
    setup.write = [=](AppContainer &container) {
        TaskRepository *repo = container.taskRepoProvider();
        TaskCreateOptions o;
        if (task == 0) {
            o.deadline = QDateTime(tomorrow, QTime(9, 0));
            o.reminderAt = QDateTime(tomorrow, QTime(8, 0));
        } else {
            o.deadline = QDateTime(tomorrow.addDays(1), QTime(0, 0), Qt::UTC);
            o.deadlineIsDateOnly = true;
            o.reminderAt = QDateTime(tomorrow, QTime(18, 0));
            o.repeatType = QStringLiteral("daily");
        }
        const Task parent = await(repo->create(title, o));
        TaskCreateOptions sub;
        sub.parentId = parent.id;
        await(repo->create(QStringLiteral("Fill the can"), sub));
    };
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    launch.app->window()->resize(width, launch.app->window()->height());
    QTRY_COMPARE(launch.app->window()->width(), width);
    QVERIFY(launch.waitRowTitle(title));
    QQuickItem *row = launch.row(title);
    QVERIFY(row);
    QQuickItem *line = walk.waitNamed(QStringLiteral("metaLine"), row);
    QQuickItem *deadline = walk.named(QStringLiteral("deadlineLabel"), row);
    QQuickItem *reminder = walk.named(QStringLiteral("reminderLabel"), row);
    QQuickItem *count = walk.named(QStringLiteral("subtaskCount"), row);
    QQuickItem *countText = walk.named(QStringLiteral("subtaskCountText"), row);
    QVERIFY(line && deadline && reminder && count && countText);
    QVERIFY(walk.waitStill(line));
    shot(walk, QStringLiteral("row"));
    const QString reminderText = reminder->property("text").toString();
    const QString time = task == 0 ? QStringLiteral("08:00") : QStringLiteral("18:00");
    const bool zh = locale == QLatin1String("zh");
    const QString words = task == 0 ? (zh ? QStringLiteral("当天") : QStringLiteral("Same day"))
                                    : (zh ? QStringLiteral("前一天") : QStringLiteral("1 day before"));
    // The whole label, or the one without words that keeps its date: the time alone stands for
    // today.
    QVERIFY2(!truncated(reminder) && (reminderText == words + u' ' + time ||
                                      reminderText == tomorrow.toString(QStringLiteral("MM/dd ")) + time),
             qPrintable(reminderText));
    QVERIFY2(!truncated(deadline), qPrintable(deadline->property("text").toString()));
    QCOMPARE(deadline->property("text").toString(),
             task == 0 ? tomorrow.toString(QStringLiteral("MM/dd")) + " 09:00"
                       : tomorrow.addDays(1).toString(QStringLiteral("MM/dd")));
    QVERIFY2(!truncated(countText), qPrintable(countText->property("text").toString()));
    QVERIFY(countText->property("text").toString().startsWith(QStringLiteral("0/1")));
    // In order: side by side on one line, or the later one on a line below; all inside the line.
    const QRectF l = sceneBox(line);
    const QRectF parts[] = {sceneBox(deadline), sceneBox(reminder), sceneBox(count)};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(l.adjusted(-0.5, -0.5, 0.5, 0.5).contains(parts[i]), qPrintable(QString::number(i)));
        if (i == 0)
            continue;
        const QRectF &a = parts[i - 1], &b = parts[i];
        QVERIFY2((qAbs(a.center().y() - b.center().y()) < 1 && a.right() <= b.left()) ||
                     b.top() >= a.bottom(),
                 qPrintable(QStringLiteral("%1: %2,%3 %4,%5")
                                .arg(i)
                                .arg(a.right())
                                .arg(a.top())
                                .arg(b.left())
                                .arg(b.top())));
    }
    for (const QQuickItem *text : {deadline, reminder, countText})
        QVERIFY(text->width() + 0.5 >= text->property("implicitWidth").toReal());
    // The row holds its meta line whole.
    QVERIFY(sceneBox(row).contains(l));
}

void TestWalkScreensDrawing::cancelQuestionAnswersLookApart_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("width");
    for (const char *locale : {"en", "zh"})
        for (const char *theme : {"light", "dark"})
            for (int width : {360, 300})
                QTest::addRow("%s-%s-%d", locale, theme, width)
                    << QString::fromLatin1(locale) << QString::fromLatin1(theme) << width;
}

// The cancel question of a running tomato: "Keep growing" is the filled default, "Cancel
// pomodoro" outlined in the error colour, so that the safe and the destructive answer do not look
// alike; both whole, in the dialog, in order, side by side on one baseline or stacked.
void TestWalkScreensDrawing::cancelQuestionAnswersLookApart() {
    QFETCH(QString, locale);
    QFETCH(QString, theme);
    QFETCH(int, width);
    Launch launch(false, inLanguageAndTheme(locale, theme));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    launch.app->window()->resize(width, launch.app->window()->height());
    QTRY_COMPARE(launch.app->window()->width(), width);
    QQuickItem *pause = nullptr, *cancel = nullptr;
    QVERIFY(tapStartTimer(walk, pause, cancel));
    QVERIFY(walk.tap(cancel));
    QVERIFY(waitOpened(walk, QStringLiteral("abandonDialog")));
    QQuickItem *keep = walk.waitNamed(QStringLiteral("keepGrowingButton"));
    QQuickItem *confirm = walk.waitNamed(QStringLiteral("confirmAbandonButton"));
    QVERIFY(keep && confirm);
    QVERIFY(walk.waitStill(keep) && walk.waitStill(confirm));
    // The pointer off both, so that neither shows its hover tint.
    QTest::mouseMove(walk.window(), QPoint(2, 2));
    auto *dialog =
        walk.object(QStringLiteral("abandonDialog"))->property("contentItem").value<QQuickItem *>();
    QVERIFY(dialog);
    const ThemeColorScheme &colours =
        appTheme(theme == QLatin1String("dark") ? Brightness::Dark : Brightness::Light).colorScheme();
    const QRectF k = sceneBox(keep), c = sceneBox(confirm);
    // Inside each button, clear of its text and corners; and the cancel's border.
    QColor keepFill, confirmFill, confirmBorder;
    const auto look = [&] {
        const QImage image = walk.window()->grabWindow();
        keepFill = pixel(image, QPointF(k.left() + 6, k.center().y()));
        confirmFill = pixel(image, QPointF(c.left() + 6, c.center().y()));
        confirmBorder = pixel(image, QPointF(c.left() + 0.5, c.center().y()));
        return sameColour(keepFill, colours.primary, 12) && sameColour(confirmFill, colours.surface, 12) &&
               sameColour(confirmBorder, colours.error, 40);
    };
    // Once the stored theme has taken over and the hover tints have faded.
    QVERIFY2(waitFor(look), qPrintable(colourText(keepFill) + u' ' + colourText(confirmFill) + u' ' +
                                       colourText(confirmBorder)));
    QVERIFY2(distance(keepFill, confirmFill) > 150,
             qPrintable(colourText(keepFill) + u' ' + colourText(confirmFill)));
    saveShot(walk, QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                       QString::fromLatin1(QTest::currentDataTag()));
    for (QQuickItem *button : {keep, confirm}) {
        QQuickItem *text = textIn(button);
        QVERIFY(text && !truncated(text));
    }
    const QRectF box = sceneBox(dialog->parentItem());
    QVERIFY2(box.contains(k) && box.contains(c),
             qPrintable(QStringLiteral("%1 %2").arg(k.left()).arg(c.right())));
    if (qAbs(k.top() - c.top()) < 0.5) {
        QVERIFY(k.right() + 8 <= c.left() + 0.5);
        QCOMPARE(baselineOf(textIn(keep)), baselineOf(textIn(confirm)));
    } else {
        QVERIFY(k.bottom() + 8 <= c.top() + 0.5);
    }
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("abandonDialog")));
}

// The demo's detail sheet, todos, in selection mode: the first row chosen brings in the bulk
// actions, and the rows stay where they were, so the next tap on the bottom row chooses it too.
void TestWalkScreensDrawing::detailSheetRowsStayForTheActions() {
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(keysOpenHistoryDetail(walk));
    QVERIFY(walk.tapNamed(QStringLiteral("segment1")));
    QVERIFY(walk.tapNamed(QStringLiteral("selectButton")));
    QQuickItem *list = walk.waitNamed(QStringLiteral("recordList"));
    QVERIFY(list && walk.waitStill(list));
    // The todo rows on screen, top to bottom.
    const auto rows = [&] {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> scan = [&](QQuickItem *item) {
            if (item->objectName().startsWith(QLatin1String("taskRow_")) && walk.isShown(item))
                found << item;
            for (QQuickItem *child : item->childItems())
                scan(child);
        };
        scan(list);
        std::sort(found.begin(), found.end(),
                  [](QQuickItem *a, QQuickItem *b) { return sceneBox(a).top() < sceneBox(b).top(); });
        return found;
    };
    QVERIFY(waitFor([&] { return rows().size() >= 2; }));
    // By name and place: a choice makes the rows again.
    const auto shown = [&] {
        QList<QPair<QString, QRectF>> out;
        for (QQuickItem *row : rows())
            out << qMakePair(row->objectName(), sceneBox(row));
        return out;
    };
    const QList<QPair<QString, QRectF>> before = shown();
    const QRectF listBox = sceneBox(list);
    QVERIFY(walk.tap(rows().first()));
    QVERIFY(walk.waitNamed(QStringLiteral("bulkActions")));
    QVERIFY(walk.waitStill(walk.named(QStringLiteral("bulkActions"))));
    shot(walk, QStringLiteral("one-chosen"));
    QCOMPARE(sceneBox(list), listBox);
    QCOMPARE(shown(), before);
    QVERIFY(walk.tap(rows().last()));
    QVERIFY(waitFor([&] { return walk.textOf(QStringLiteral("selectionCounter")).startsWith(u'2'); }));
    QVERIFY(!popupOpen(walk, QStringLiteral("confirmDialog")));
}

void TestWalkScreensDrawing::breakEndQuestionPutsRestFirst_data() {
    localeRows();
}

// A paused break with two seconds left is resumed and ends: the question shows the outlined
// "Rest a bit more" first (left of "Start next pomodoro", or above it where they stack), both
// whole and inside the dialog.
void TestWalkScreensDrawing::breakEndQuestionPutsRestFirst() {
    QFETCH(QString, locale);
    StoreSetup setup = inLanguageAndTheme(locale);
    setup.settings << qMakePair(QStringLiteral("timer_phase"), QStringLiteral("rest"))
                   << qMakePair(QStringLiteral("timer_status"), QStringLiteral("paused"))
                   << qMakePair(QStringLiteral("timer_totalSeconds"), QStringLiteral("300"))
                   << qMakePair(QStringLiteral("timer_remainingSeconds"), QStringLiteral("2"))
                   << qMakePair(QStringLiteral("timer_completedWorkCount"), QStringLiteral("1"));
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem1")));
    QVERIFY(waitTabReady(walk, 1));
    QVERIFY(walk.tapNamed(QStringLiteral("resumeButton")));
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("breakEndDialog")); }, 60000));
    QObject *dialog = walk.object(QStringLiteral("breakEndDialog"));
    QQuickItem *rest = walk.waitNamed(QStringLiteral("restAgainButton"));
    QQuickItem *start = walk.waitNamed(QStringLiteral("startNextButton"));
    QVERIFY(dialog && rest && start);
    QVERIFY(walk.waitStill(rest) && walk.waitStill(start));
    shot(walk, QStringLiteral("dialog"));
    const QRectF a = sceneBox(rest), b = sceneBox(start);
    if (qAbs(a.top() - b.top()) < 0.5)
        QVERIFY2(a.right() + 8 <= b.left() + 0.5,
                 qPrintable(QStringLiteral("%1 %2").arg(a.right()).arg(b.left())));
    else
        QVERIFY2(a.bottom() + 8 <= b.top() + 0.5,
                 qPrintable(QStringLiteral("%1 %2").arg(a.bottom()).arg(b.top())));
    auto *surface = dialog->property("background").value<QQuickItem *>();
    QVERIFY(surface);
    const QRectF box = sceneBox(surface);
    for (const QRectF &button : {a, b})
        QVERIFY(box.contains(button));
    QStringList cut;
    collectCut(rest, cut);
    collectCut(start, cut);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    if (locale == QLatin1String("en"))
        QVERIFY(a.top() < b.top()); // the two do not fit one line at 360
    QVERIFY(walk.tap(rest));
    QVERIFY(waitFor([&] { return !dialog->property("visible").toBool(); }));
}

void TestWalkScreensDrawing::timerIconsStandWithTheirLabels_data() {
    localeRows();
}

// A running tomato: the icons of Pause and of Cancel stand level with their labels, as drawn: the
// middle of each icon's ink is the middle of its label's letters (their descenders aside).
void TestWalkScreensDrawing::timerIconsStandWithTheirLabels() {
    QFETCH(QString, locale);
    Launch launch(false, inLanguageAndTheme(locale));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QQuickItem *pause = nullptr, *cancel = nullptr;
    QVERIFY(tapStartTimer(walk, pause, cancel));
    shot(walk, QStringLiteral("buttons"));
    const QImage image = walk.window()->grabWindow();
    const qreal dpr = image.devicePixelRatio();
    for (QQuickItem *button : {pause, cancel}) {
        QQuickItem *glyph = walk.named(QStringLiteral("actionGlyph"), button);
        QQuickItem *label = walk.named(QStringLiteral("actionLabel"), button);
        QVERIFY(glyph && label);
        const QRectF b = sceneBox(button);
        // The button's own colour, between its padding and the glyph.
        const QColor fill =
            image.pixelColor(QPointF(sceneBox(glyph).left() - 4, b.center().y()).toPoint() * dpr);
        // The rows of a box that hold ink, down to `lowest`.
        const auto inkRows = [&](const QRectF &box, qreal lowest) {
            QPair<qreal, qreal> rows(-1, -1);
            for (qreal y = box.top(); y <= std::min(box.bottom(), lowest); y += 1.0 / dpr) {
                for (qreal x = box.left(); x <= box.right(); x += 1.0 / dpr) {
                    if (sameColour(image.pixelColor(QPointF(x, y).toPoint() * dpr), fill, 60))
                        continue;
                    if (rows.first < 0)
                        rows.first = y;
                    rows.second = y;
                    break;
                }
            }
            return rows;
        };
        const QPair<qreal, qreal> g = inkRows(sceneBox(glyph), 1e9);
        // Latin descenders aside; Chinese characters reach a little below the baseline.
        const bool chinese = label->property("text").toString().contains(
            QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
        const QPair<qreal, qreal> t = inkRows(sceneBox(label), chinese ? 1e9 : baselineOf(label) + 0.5);
        QVERIFY(g.first >= 0 && t.first >= 0);
        const qreal gMid = (g.first + g.second) / 2, tMid = (t.first + t.second) / 2;
        QVERIFY2(qAbs(gMid - tMid) <= 1.0, qPrintable(QStringLiteral("%1: icon %2..%3, label %4..%5")
                                                          .arg(button->objectName())
                                                          .arg(g.first)
                                                          .arg(g.second)
                                                          .arg(t.first)
                                                          .arg(t.second)));
    }
}

void TestWalkScreensDrawing::deleteQuestionAnswersLineUp_data() {
    localeRows();
}

// The editor's delete question: "Delete" and "Cancel" stand on one baseline.
void TestWalkScreensDrawing::deleteQuestionAnswersLineUp() {
    QFETCH(QString, locale);
    Launch launch(false, inLanguageAndTheme(locale));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(keysAddTask(launch, QStringLiteral("Plan the week")));
    QVERIFY(walk.tap(launch.waitRowTitle(QStringLiteral("Plan the week"))));
    QVERIFY(walk.tapNamed(QStringLiteral("editorDelete")));
    QVERIFY(waitOpened(walk, QStringLiteral("deleteDialog")));
    QQuickItem *cancel = textIn(walk.waitNamed(QStringLiteral("deleteCancel")));
    QQuickItem *confirm = textIn(walk.waitNamed(QStringLiteral("deleteConfirm")));
    QVERIFY(cancel && confirm);
    QVERIFY(walk.waitStill(cancel));
    shot(walk, QStringLiteral("dialog"));
    QVERIFY2(qAbs(baselineOf(cancel) - baselineOf(confirm)) < 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(baselineOf(cancel)).arg(baselineOf(confirm))));
    QVERIFY(walk.tapNamed(QStringLiteral("deleteCancel")));
    QVERIFY(walk.waitGone(QStringLiteral("deleteDialog")));
    QVERIFY(walk.tapNamed(QStringLiteral("editorClose")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
}

// The demo's tomato ends and its attribution sheet slides up: the sheet cannot be dragged, so
// its top edge shows no handle, only the sheet's own colour above the title.
void TestWalkScreensDrawing::attributionSheetShowsNoHandle() {
    Waiting waiting;
    Launch launch(true);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    waiting.pass(940);
    QVERIFY(waitFor([&] { return popupOpen(walk, QStringLiteral("attributionSheet")); }));
    QQuickItem *surface = walk.waitNamed(QStringLiteral("sheetSurface"));
    QVERIFY(surface);
    QVERIFY(walk.waitStill(surface));
    shot(walk, QStringLiteral("sheet"));
    const QRectF top = sceneBox(surface);
    const QImage image = walk.window()->grabWindow();
    const qreal dpr = image.devicePixelRatio();
    const QColor fill = image.pixelColor(QPointF(top.left() + 24, top.top() + 12).toPoint() * dpr);
    // The band where a handle would stand (32 by 4, 10 below the edge): all the sheet's colour.
    for (qreal y = top.top() + 6; y <= top.top() + 18; y += 1)
        for (qreal x = top.center().x() - 24; x <= top.center().x() + 24; x += 2) {
            const QColor c = image.pixelColor(QPointF(x, y).toPoint() * dpr);
            QVERIFY2(sameColour(c, fill, 2), qPrintable(QStringLiteral("%1 at %2,%3 (%4)")
                                                            .arg(colourText(c))
                                                            .arg(x)
                                                            .arg(y)
                                                            .arg(colourText(fill))));
        }
}

void TestWalkScreensDrawing::bellPickersStandAtOneHeight_data() {
    localeRows();
}

// The settings page at 360 pixels, its timer section opened: the two bell pickers stand at one
// height, their titles whole.
void TestWalkScreensDrawing::bellPickersStandAtOneHeight() {
    QFETCH(QString, locale);
    Launch launch(false, inLanguageAndTheme(locale));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QCOMPARE(launch.app->window()->width(), 360);
    QVERIFY(tapOpenSettings(walk));
    QObject *section = walk.object(QStringLiteral("timerSection"));
    QVERIFY(section);
    QVERIFY(walk.tap(walk.scrollTo(QStringLiteral("timerSectionHeader"))));
    QVERIFY(waitFor([&] { return section->property("expanded").toBool(); }));
    QQuickItem *breakPicker = walk.scrollTo(QStringLiteral("breakBellPicker"));
    QQuickItem *workPicker = walk.waitNamed(QStringLiteral("workBellPicker"));
    QVERIFY(breakPicker && workPicker);
    QVERIFY(walk.waitStill(breakPicker) && walk.waitStill(workPicker));
    shot(walk, QStringLiteral("pickers"));
    QCOMPARE(workPicker->height(), breakPicker->height());
    for (QQuickItem *picker : {workPicker, breakPicker}) {
        QQuickItem *title = walk.named(QStringLiteral("tileTitle"), picker);
        QVERIFY(title);
        QVERIFY2(!truncated(title), qPrintable(title->property("text").toString()));
        QCOMPARE(title->property("lineCount").toInt(), 1);
    }
}

void TestWalkScreensDrawing::tagSuggestionHighlightIsOneFill_data() {
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

// "#" typed into the add field offers the known tags: the highlighted row, first and then last
// (Up wraps round), is one even fill of 12 % of the primary colour over the list's surface.
void TestWalkScreensDrawing::tagSuggestionHighlightIsOneFill() {
    QFETCH(QString, theme);
    StoreSetup setup = inLanguage(QStringLiteral("en"), theme);
    setup.write = [](AppContainer &container) {
        TaskRepository *repo = container.taskRepoProvider();
        await(repo->create(QStringLiteral("#work Report")));
        await(repo->create(QStringLiteral("#home Dishes")));
        await(repo->create(QStringLiteral("#study Notes")));
    };
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("addTaskField")); }));
    // The stored theme has taken over from the one the window opened in: the page shows its
    // background below the rows.
    const ThemeData &look = appTheme(theme == QLatin1String("dark") ? Brightness::Dark : Brightness::Light);
    QVERIFY(waitFor([&] {
        const QImage image = walk.window()->grabWindow();
        return sameColour(image.pixelColor(QPoint(180, 500) * image.devicePixelRatio()),
                          look.scaffoldBackgroundColor(), 2);
    }));
    walk.type(QStringLiteral("#"));
    QQuickItem *rows = walk.waitNamed(QStringLiteral("tagSuggestionRows"));
    QVERIFY(rows);
    QVERIFY(waitFor([&] { return rows->property("count").toInt() == 3; }));
    const ThemeColorScheme scheme = look.colorScheme();
    const QColor expected = QColor::fromRgbF(scheme.surface.redF() * 0.88 + scheme.primary.redF() * 0.12,
                                             scheme.surface.greenF() * 0.88 + scheme.primary.greenF() * 0.12,
                                             scheme.surface.blueF() * 0.88 + scheme.primary.blueF() * 0.12);
    const auto checkRow = [&](int index) -> bool {
        if (!waitFor([&] { return rows->property("currentIndex").toInt() == index; }))
            return false;
        auto *row = rows->property("currentItem").value<QQuickItem *>();
        if (!row || !walk.waitStill(row))
            return false;
        shot(walk, QString::number(index));
        const QRectF box = sceneBox(row);
        const QImage image = walk.window()->grabWindow();
        const qreal dpr = image.devicePixelRatio();
        // A column right of the tag's text, from just inside the top edge to just inside the
        // bottom one, clear of the rounded corners.
        const qreal x = box.right() - 20;
        for (qreal y = box.top() + 2; y <= box.bottom() - 2; y += 1) {
            const QColor c = image.pixelColor(QPointF(x, y).toPoint() * dpr);
            if (!sameColour(c, expected, 3)) {
                qWarning().noquote() << "row" << index << "at" << y - box.top() << colourText(c) << "not"
                                     << colourText(expected);
                return false;
            }
        }
        return true;
    };
    QVERIFY(checkRow(0));
    walk.key(Qt::Key_Up);
    QVERIFY(checkRow(2));
    walk.key(Qt::Key_Escape);
}

void TestWalkScreensDrawing::scheduleModesShowTheirIcons_data() {
    localeRows();
}

// Editor, then Schedule: the two mode segments carry an event icon and a repeat icon before their
// labels, each inside its segment.
void TestWalkScreensDrawing::scheduleModesShowTheirIcons() {
    QFETCH(QString, locale);
    Launch launch(false, inLanguageAndTheme(locale));
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(keysAddTask(launch, QStringLiteral("Water the plants")));
    QVERIFY(walk.tap(launch.waitRowTitle(QStringLiteral("Water the plants"))));
    QVERIFY(walk.tapNamed(QStringLiteral("scheduleRow")));
    QVERIFY(waitOpened(walk, QStringLiteral("scheduleSheet")));
    QQuickItem *modes = walk.waitNamed(QStringLiteral("scheduleMode"));
    QVERIFY(modes);
    QVERIFY(walk.waitStill(modes));
    shot(walk, QStringLiteral("sheet"));
    const QStringList glyphs{QStringLiteral("event"), QStringLiteral("repeat")};
    for (int i = 0; i < 2; ++i) {
        QQuickItem *segment = walk.named(QStringLiteral("segment%1").arg(i), modes);
        QVERIFY(segment);
        QQuickItem *glyph = walk.named(QStringLiteral("segmentGlyph"), segment);
        QQuickItem *label = walk.named(QStringLiteral("segmentLabel"), segment);
        QVERIFY2(glyph, qPrintable(QString::number(i)));
        QVERIFY(label);
        QCOMPARE(glyph->property("name").toString(), glyphs.at(i));
        const QRectF g = sceneBox(glyph), t = sceneBox(label), s = sceneBox(segment);
        QVERIFY(g.right() <= t.left());
        QVERIFY(s.contains(g) && s.contains(t));
        QVERIFY(qAbs(g.center().y() - t.center().y()) <= 1);
        QVERIFY(!truncated(label));
    }
    QVERIFY(walk.tapNamed(QStringLiteral("scheduleCancel")));
    QVERIFY(walk.waitGone(QStringLiteral("scheduleSheet")));
    QVERIFY(walk.tapNamed(QStringLiteral("editorClose")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
}

void TestWalkScreensDrawing::historyGivesLargeNumbersTheirWidth_data() {
    localeRows();
}

// A real account's history: 10,500 tomatoes of one tagged task over three years, 1,200 of them
// this month. The all-time tag bars keep five-digit counts clear of the tomato icon, and the
// year chart's four-digit axis labels are not cut at its left edge.
void TestWalkScreensDrawing::historyGivesLargeNumbersTheirWidth() {
    QFETCH(QString, locale);
    StoreSetup setup = inLanguageAndTheme(locale);
    const QDateTime now = QDateTime::currentDateTime();
    setup.write = [now](AppContainer &container) {
        const QDateTime created = now.addDays(-3 * 365 - 10);
        TasksCompanion task = tasksCompanionInsert(QStringLiteral("big-task"),
                                                   QStringLiteral("Write the book"), created, created);
        task.tags = std::optional<QString>(QStringLiteral("writing"));
        QList<PomodoroSessionsCompanion> sessions;
        QList<SessionAttributionsCompanion> links;
        const QDateTime monthStart(QDate(now.date().year(), now.date().month(), 1), QTime(0, 0));
        const qint64 thisMonth = std::max<qint64>(1, monthStart.secsTo(now) - 1);
        const qint64 before = 3 * 365 * 86400LL;
        for (int i = 0; i < 10500; ++i) {
            // The first 1,200 fall in this month, the rest in the three years before it.
            const QDateTime started = i < 1200
                                          ? monthStart.addSecs(qint64(i) * thisMonth / 1200)
                                          : monthStart.addSecs(-before + qint64(i - 1200) * before / 9300);
            const QString id = QStringLiteral("20000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            PomodoroSessionsCompanion s =
                pomodoroSessionsCompanionInsert(id, QStringLiteral("work"), started, 25,
                                                QStringLiteral("completed"), started, started.addSecs(1500));
            s.endedAt = std::optional<QDateTime>(started.addSecs(1500));
            s.taskId = std::optional<QString>(QStringLiteral("big-task"));
            sessions << s;
            SessionAttributionsCompanion a;
            a.sessionId = id;
            a.taskId = QStringLiteral("big-task");
            a.createdAt = started.addSecs(1500);
            a.updatedAt = started.addSecs(1500);
            links << a;
        }
        await(container.dbProvider()->transaction([task, sessions, links](SqlExecutor &ex) {
            ex.insert(TasksTable(), task);
            for (const auto &s : sessions)
                ex.insert(PomodoroSessionsTable(), s);
            for (const auto &a : links)
                ex.insert(SessionAttributionsTable(), a);
        }));
    };
    Launch launch(false, setup);
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem2")));
    QVERIFY(waitTabReady(walk, 2));

    // All time: the count stands right of the tomato icon, whole.
    QVERIFY(walk.tap(walk.waitNamed(QStringLiteral("modeTab4"))));
    QQuickItem *bar = walk.waitNamed(QStringLiteral("tagBar0"));
    QVERIFY(bar);
    QQuickItem *count = walk.named(QStringLiteral("tagBarCount"), bar);
    QVERIFY(count);
    QVERIFY(waitFor([&] { return count->property("text").toString() == QLatin1String("10500"); }));
    QVERIFY(walk.waitStill(bar));
    shot(walk, QStringLiteral("alltime"));
    QQuickItem *icon = nullptr;
    for (QQuickItem *child : bar->childItems())
        if (child->inherits("TomatoIcon"))
            icon = child;
    QVERIFY(icon);
    const QRectF c = sceneBox(count), t = sceneBox(icon);
    const qreal inkLeft = c.right() - count->property("contentWidth").toReal();
    QVERIFY2(inkLeft >= t.right() + 2.5, qPrintable(QStringLiteral("%1 %2").arg(inkLeft).arg(t.right())));
    QVERIFY(c.right() <= sceneBox(bar).right() + 0.5);

    // The year: the axis reads up to four digits, all inside the chart.
    QVERIFY(walk.tap(walk.waitNamed(QStringLiteral("modeTab3"))));
    QQuickItem *canvas = walk.waitNamed(QStringLiteral("chartCanvas"));
    QVERIFY(canvas);
    QVERIFY(waitFor([&] { return canvas->property("maxY").toInt() >= 1000; }));
    QVERIFY(walk.waitStill(canvas));
    shot(walk, QStringLiteral("year"));
    const QRectF chart = sceneBox(canvas);
    const QImage image = walk.window()->grabWindow();
    const qreal dpr = image.devicePixelRatio();
    const QColor background = image.pixelColor(QPointF(chart.left() + 1, chart.top() + 1).toPoint() * dpr);
    // The top label, at the top of the plot (10 below the canvas's edge): no ink in the canvas's
    // first two columns, where a cut label would reach.
    int ink = 0;
    for (qreal y = chart.top(); y <= chart.top() + 22; y += 1)
        for (qreal x = chart.left(); x < chart.left() + 2; x += 1)
            if (!sameColour(image.pixelColor(QPointF(x, y).toPoint() * dpr), background, 12))
                ++ink;
    QCOMPARE(ink, 0);
    // And the label is drawn at all: ink left of the plot in that band.
    const qreal plotLeft = 28;
    int labelInk = 0;
    for (qreal y = chart.top(); y <= chart.top() + 22; y += 1)
        for (qreal x = chart.left(); x < chart.left() + plotLeft - 6; x += 1)
            if (!sameColour(image.pixelColor(QPointF(x, y).toPoint() * dpr), background, 40))
                ++labelInk;
    QVERIFY(labelInk > 0);
}

QTEST_MAIN(TestWalkScreensDrawing)
#include "tst_walk_screens_drawing.moc"
