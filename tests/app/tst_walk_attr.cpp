// The attribution sheet as a user reaches it: a tomato finishes (the app's clock moved on as the
// user waits) and the sheet opens over the timer tab. Routes by mouse and by keys alone; any
// QML warning fails a route.

#include "app/app_startup.h"
#include "app/attribution_sheet_controller.h"
#include "app/attribution_sheet_driver.h"
#include "core/app_identity.h"
#include "core/text_window.h"
#include "support/qml_warnings.h"
#include "support/tagged_text.h"
#include "support/walk_launch.h"
#include "support/walk_steps.h"
#include "support/walker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>


Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace walk;

namespace {

// The task the demo's running tomato runs for.
const QString kTimerTask = QStringLiteral("demo-task-spec");

// A list that overflows the sheet's box, written while the app is closed: eight errands, a
// parent with one subtask below them, a task due in three days (the future group) and one that
// the walk completes while the tomato runs (the completed group). Tomatoes last a minute.
StoreSetup longList() {
    StoreSetup setup;
    setup.settings = {{QStringLiteral("locale"), QStringLiteral("en")},
                      {QStringLiteral("workDuration"), QStringLiteral("1")}};
    setup.write = [](AppContainer &container) {
        TaskRepository *repo = container.taskRepoProvider();
        const Task garden = await(repo->create(QStringLiteral("Garden")));
        TaskCreateOptions sub;
        sub.parentId = garden.id;
        await(repo->create(QStringLiteral("Water the roses"), sub));
        for (int i = 8; i >= 1; --i)
            await(repo->create(QStringLiteral("Errand %1").arg(i)));
        TaskCreateOptions later;
        later.deadline = QDateTime(QDate::currentDate().addDays(3), QTime(10, 0));
        await(repo->create(QStringLiteral("Renew passport"), later));
        await(repo->create(QStringLiteral("Sort the mail")));
    };
    return setup;
}

// Waits until the sheet shows, slid in all the way.
bool sheetShown(const Walker &walk) {
    return waitFor([&] {
        QObject *view = walk.object(QStringLiteral("attributionSheet"));
        return view && view->property("opened").toBool() && walk.named(QStringLiteral("attributionList"));
    });
}

QString taskId(const Launch &launch, const QString &title) {
    return sqlValue(launch.file(), QStringLiteral("SELECT id FROM tasks WHERE title = ") + quoted(title));
}

// Starts the demo and waits until its running tomato (932 s left) has finished and the sheet
// shows.
bool startAndFinishTheTomato(Launch &launch, Waiting &waiting) {
    if (!launch.start())
        return false;
    waiting.pass(940);
    return sheetShown(*launch.walk);
}

// Starts the app, then by keys a tomato of the long list's minute, and waits until it has
// finished and the sheet shows.
bool startAndFinishTheTomatoByKeys(Launch &launch, Waiting &waiting) {
    if (!launch.start() || !startTimerByKeys(*launch.walk))
        return false;
    waiting.pass(61);
    return sheetShown(*launch.walk);
}

QQuickItem *list(const Walker &walk) {
    return walk.named(QStringLiteral("attributionList"));
}

qreal contentY(const Walker &walk) {
    QQuickItem *l = list(walk);
    return l ? l->property("contentY").toReal() : -1;
}

// The objectName of the list's current item (its row, header or the tile for no task).
QString currentRow(const Walker &walk) {
    QQuickItem *l = list(walk);
    auto *loader = l ? l->property("currentItem").value<QQuickItem *>() : nullptr;
    auto *tile = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    return tile ? tile->objectName() : QString();
}

// Turns the mouse wheel over the list until the item called `name` shows (the list makes its
// rows as they come into view); `up` scrolls towards the top.
QQuickItem *wheelTo(Walker &walk, const QString &name, bool up = false) {
    // The list has filled and come to rest: not moving, its height and place unchanged a moment.
    // A list that never rests is wheeled all the same: the wait for the row decides.
    const auto settled = [&] {
        QElapsedTimer still;
        QPair<qreal, qreal> last(-1, -1);
        return waitFor([&] {
            QQuickItem *view = list(walk);
            if (!view || view->property("moving").toBool()) {
                still.invalidate();
                return false;
            }
            const QPair<qreal, qreal> now(view->property("contentHeight").toReal(),
                                          view->property("contentY").toReal());
            if (!still.isValid() || now != last) {
                last = now;
                still.start();
                return false;
            }
            return still.elapsed() >= Walker::kStillMs;
        });
    };
    settled();
    for (int step = 0; step < 40; ++step) {
        if (QQuickItem *shown = walk.named(name)) {
            settled();
            return shown;
        }
        QQuickItem *view = list(walk);
        if (!view)
            return nullptr;
        const QPointF at = Walker::centreOf(view);
        QWheelEvent wheel(at, walk.window()->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Flickable tells a turn of the wheel from the time since the last one.
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        wheel.setTimestamp(ulong(clock.elapsed()) + 1000);
        QCoreApplication::sendEvent(walk.window(), &wheel);
        QTest::qWait(50);
    }
    settled();
    return walk.waitNamed(name, nullptr, 1000);
}

// Whether the list's rows have the keyboard focus (not its add row).
bool focusOnRows(const Walker &walk) {
    return walk.focusIn(QStringLiteral("attributionList")) &&
           !walk.focusIn(QStringLiteral("attributionAddRow"));
}

// Presses Tab (Shift+Tab with `backwards`) until the list's rows have the focus, then waits
// for that row to be built: a row can take the focus while it is still being made.
bool tabToList(Walker &walk, bool backwards = false) {
    for (int i = 0; i < 40; ++i) {
        if (focusOnRows(walk))
            return waitFor([&] { return !currentRow(walk).isEmpty(); });
        walk.key(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return false;
}

// Presses Down (or Up) until the list's current item is `name`.
bool keyTo(Walker &walk, const QString &name, Qt::Key key = Qt::Key_Down) {
    for (int i = 0; i < 40; ++i) {
        if (currentRow(walk) == name)
            return true;
        walk.key(key);
    }
    return currentRow(walk) == name;
}

AttributionSheetController *sheet(const Launch &launch) {
    QObject *view = launch.walk->object(QStringLiteral("attributionSheet"));
    return view ? view->property("controller").value<AttributionSheetController *>() : nullptr;
}

// How many texts reading `text` show within `item`.
int shownTexts(const QQuickItem *item, const QString &text) {
    if (!item || !item->isVisible())
        return 0;
    int n = item->inherits("QQuickText") && item->property("text").toString() == text;
    for (const QQuickItem *child : item->childItems())
        n += shownTexts(child, text);
    return n;
}

bool rowSelected(const Walker &walk, const QString &taskId) {
    QQuickItem *row = walk.named(QStringLiteral("attributionRow_") + taskId);
    return row && row->property("selected").toBool();
}

} // namespace

class TestWalkAttr : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setApplicationIdentity(); }
    void init() { failOnQmlWarnings(); }

    void rowMenuEditsAndComesBack();
    void listKeepsItsPlaceOnTaps();
    void keysWorkTheSheet();
    void keysTabFollowsTheDrawnOrder();
    void keysPasteAMegabyteIntoARemark();
    void guardMessageCoversNoButton();
};

// The "⋯" of a row opens its menu and leaves the selection alone; Edit opens the editor on that
// task, Save brings the sheet back with its choices and remarks.
void TestWalkAttr::rowMenuEditsAndComesBack() {
    Waiting waiting;
    Launch launch(true);
    QVERIFY(startAndFinishTheTomato(launch, waiting));
    Walker &walk = *launch.walk;

    QVERIFY(walk.tap(walk.waitNamed(QStringLiteral("attributionRemark_") + kTimerTask)));
    walk.type(QStringLiteral(" v2"));
    const QString callMom = QStringLiteral("demo-task-callmom");
    QVERIFY(walk.tap(wheelTo(walk, QStringLiteral("attributionMenu_") + callMom)));
    QVERIFY(walk.waitNamed(QStringLiteral("attributionMenuEdit")));
    // Each entry reads once, beside its icon.
    QCOMPARE(shownTexts(walk.named(QStringLiteral("attributionMenuEdit")), QStringLiteral("Edit")), 1);
    QCOMPARE(shownTexts(walk.named(QStringLiteral("attributionMenuAddSub")), QStringLiteral("Add sub-todo")), 1);
    QVERIFY(!rowSelected(walk, callMom));
    QVERIFY(rowSelected(walk, kTimerTask));

    QVERIFY(walk.tapNamed(QStringLiteral("attributionMenuEdit")));
    QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), QStringLiteral("#personal Call mom"));
    QVERIFY(walk.tapNamed(QStringLiteral("editorSave")));
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));

    QVERIFY(sheetShown(walk));
    QQuickItem *remark = walk.waitNamed(QStringLiteral("attributionRemark_") + kTimerTask);
    QVERIFY(remark);
    QCOMPARE(remark->property("text").toString(), QStringLiteral(" v2"));
    QVERIFY(waitFor([&] { return rowSelected(walk, kTimerTask); }));
    QVERIFY(sheet(launch));
    QCOMPARE(sheet(launch)->selectedIds(), QStringList{kTimerTask});
}

// With the list scrolled down, opening the future and the completed group, picking a row and
// opening a parent's subtask leave the list where it was, with the tapped item and what it opened
// in view.
void TestWalkAttr::listKeepsItsPlaceOnTaps() {
    Waiting waiting;
    Launch launch(false, longList());
    QVERIFY(launch.start());
    Walker &walk = *launch.walk;
    QVERIFY(tapStartTimer(walk));
    QVERIFY(walk.tapNamed(QStringLiteral("bottomBarItem0")));
    QQuickItem *circle = nullptr;
    QVERIFY(waitFor([&] {
        QQuickItem *mailRow = launch.row(QStringLiteral("Sort the mail"));
        return (circle = mailRow ? walk.named(QStringLiteral("checkCircle"), mailRow) : nullptr) != nullptr;
    }));
    QVERIFY(walk.tap(circle));
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT is_completed FROM tasks WHERE title = 'Sort the mail'")),
        QStringLiteral("1"), Walker::kTimeoutMs);
    waiting.pass(61);
    QVERIFY(sheetShown(walk));

    const QString passportId = taskId(launch, QStringLiteral("Renew passport"));
    const QString passport = QStringLiteral("attributionRow_") + passportId;
    const QString mail = QStringLiteral("attributionRow_") + taskId(launch, QStringLiteral("Sort the mail"));
    const QString roses =
        QStringLiteral("attributionRow_") + taskId(launch, QStringLiteral("Water the roses"));
    const QString garden = taskId(launch, QStringLiteral("Garden"));

    // The group headers come last: the list is scrolled down to them.
    QQuickItem *future = wheelTo(walk, QStringLiteral("attributionHeader_future"));
    QVERIFY(future);
    QVERIFY(waitFor([&] { return contentY(walk) > 0; }));
    qreal y = contentY(walk);
    QVERIFY(walk.tap(future));
    QVERIFY(walk.waitNamed(passport));
    QVERIFY(walk.isShown(future));
    QVERIFY2(contentY(walk) >= y, qPrintable(QString::number(contentY(walk))));

    QQuickItem *completed = wheelTo(walk, QStringLiteral("attributionHeader_completed"), true);
    QVERIFY(completed);
    y = contentY(walk);
    QVERIFY(y > 0);
    QVERIFY(walk.tap(completed));
    QVERIFY(walk.waitNamed(mail));
    QVERIFY(walk.isShown(completed));
    QVERIFY(contentY(walk) >= y);

    // A row: picked, still in view, the list where it was.
    QQuickItem *row = wheelTo(walk, passport);
    QVERIFY(row);
    y = contentY(walk);
    QVERIFY(y > 0);
    QVERIFY(walk.tap(row));
    QVERIFY(waitFor([&] { return row->property("selected").toBool(); }));
    QVERIFY(walk.isShown(row));
    QCOMPARE(contentY(walk), y);

    // A parent's "1 ⌄": its subtask opens beneath it; the parent stays in view, unselected.
    QQuickItem *expand = wheelTo(walk, QStringLiteral("attributionExpand_") + garden, true);
    QVERIFY(expand);
    QVERIFY(contentY(walk) > 0);
    QVERIFY(walk.tap(expand));
    QVERIFY(walk.waitNamed(roses));
    QVERIFY(walk.isShown(expand));
    QVERIFY(contentY(walk) > 0);
    QVERIFY(!rowSelected(walk, garden));
    QCOMPARE(sheet(launch)->selectedIds(), QStringList{passportId});
}

// By keys alone: Tab reaches the list, Up and Down walk its rows and headers, Space selects or
// opens, the menu key opens a row's menu (Escape closes it), Shift+F10 and Edit go to the editor
// and back; the new chip's remark takes the typing, Tab goes on to the chips' remove buttons and
// to Harvest.
void TestWalkAttr::keysWorkTheSheet() {
    Waiting waiting;
    Launch launch(false, longList());
    QVERIFY(startAndFinishTheTomatoByKeys(launch, waiting));
    Walker &walk = *launch.walk;
    const QString errand = taskId(launch, QStringLiteral("Errand 3"));
    const QString errand5 = taskId(launch, QStringLiteral("Errand 5"));
    const QString errand7 = taskId(launch, QStringLiteral("Errand 7"));
    const QString passport = taskId(launch, QStringLiteral("Renew passport"));
    const QString session = sqlValue(launch.file(), QStringLiteral("SELECT id FROM pomodoro_sessions"));

    QVERIFY(tabToList(walk));
    // "Not linked to any todo" first.
    QCOMPARE(currentRow(walk), QStringLiteral("attributionUnlinkedTile"));
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] { return sheet(launch) && sheet(launch)->unlinked(); }));
    QVERIFY(sheet(launch)->selectedIds().isEmpty());

    // The future header opens with Space.
    QVERIFY(keyTo(walk, QStringLiteral("attributionHeader_future")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitNamed(QStringLiteral("attributionRow_") + passport));
    QCOMPARE(currentRow(walk), QStringLiteral("attributionHeader_future"));

    // The menu key opens a row's menu; Escape closes it and leaves the sheet as it was.
    QVERIFY(keyTo(walk, QStringLiteral("attributionRow_") + errand, Qt::Key_Up));
    walk.key(Qt::Key_Menu);
    QVERIFY(walk.waitNamed(QStringLiteral("attributionMenuEdit")));
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("attributionMenuEdit")));
    QVERIFY(waitFor([&] { return focusOnRows(walk); }));
    QVERIFY(!walk.object(QStringLiteral("attributionDiscardDialog"))->property("visible").toBool());

    // Space selects it; its new chip's remark field takes the typing.
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("attributionRemark_") + errand); }));
    walk.type(QStringLiteral(" later"));
    QCOMPARE(sheet(launch)->remark(errand), QStringLiteral(" later"));

    // Back in the list, Shift+F10 and Edit: the editor of that task; Escape brings the sheet back.
    QVERIFY(tabToList(walk, true));
    QCOMPARE(currentRow(walk), QStringLiteral("attributionRow_") + errand);
    walk.key(Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(walk.waitNamed(QStringLiteral("attributionMenuEdit")));
    QVERIFY(waitFor([&] {
        if (walk.focusIn(QStringLiteral("attributionMenuEdit")))
            return true;
        walk.key(Qt::Key_Down);
        return false;
    }));
    walk.key(Qt::Key_Return);
    QQuickItem *field = walk.waitNamed(QStringLiteral("titleField"));
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), QStringLiteral("Errand 3"));
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("titleField")); }));
    walk.key(Qt::Key_Escape);
    QVERIFY(walk.waitGone(QStringLiteral("taskEditSheet")));
    QVERIFY(walk.waitNamed(QStringLiteral("attributionRemark_") + errand));
    QCOMPARE(sheet(launch)->selectedIds(), QStringList{errand});

    // The list, then the remark and the chip's remove button, then the buttons: a second task's
    // chip goes again with its remove button, and the list has the focus back.
    QVERIFY(tabToList(walk));
    QVERIFY(keyTo(walk, QStringLiteral("attributionRow_") + errand5));
    walk.key(Qt::Key_Space);
    QVERIFY(waitFor([&] { return walk.focusIn(QStringLiteral("attributionRemark_") + errand5); }));
    QVERIFY(walk.tabTo(QStringLiteral("attributionChipRemove_") + errand5));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("attributionChip_") + errand5));
    QVERIFY(waitFor([&] { return focusOnRows(walk); }));
    QCOMPARE(sheet(launch)->selectedIds(), QStringList{errand});

    // Enter marks a row done (and picks it).
    QVERIFY(keyTo(walk, QStringLiteral("attributionRow_") + errand7));
    walk.key(Qt::Key_Return);
    QVERIFY(waitFor([&] { return sheet(launch)->markedIds() == QStringList{errand7}; }));
    QCOMPARE(sheet(launch)->selectedIds(), (QStringList{errand, errand7}));

    QVERIFY(walk.tabTo(QStringLiteral("attributionHarvestButton")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("attributionList")));
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT note FROM pomodoro_sessions WHERE id = ") + quoted(session)),
        QStringLiteral("Errand 3 later + Errand 7"), Walker::kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT is_completed FROM tasks WHERE id = ") + quoted(errand7)),
        QStringLiteral("1"), Walker::kTimeoutMs);
    for (const QString &id : {errand, errand7})
        QCOMPARE(
            sqlValue(launch.file(), QStringLiteral("SELECT COUNT(*) FROM session_attributions WHERE "
                                                   "deleted_at IS NULL AND session_id = %1 AND task_id = %2")
                                        .arg(quoted(session), quoted(id))),
            QStringLiteral("1"));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone, with a task chosen: a round of Tab over the sheet goes down it as it is drawn:
// the remark and its remove button above the list, the list, "+ New todo", Abandon, Harvest, and
// round to the remark again.
void TestWalkAttr::keysTabFollowsTheDrawnOrder() {
    Waiting waiting;
    Launch launch(false, longList());
    QVERIFY(startAndFinishTheTomatoByKeys(launch, waiting));
    Walker &walk = *launch.walk;
    const QString errand = taskId(launch, QStringLiteral("Errand 3"));
    QVERIFY(tabToList(walk));
    QVERIFY(keyTo(walk, QStringLiteral("attributionRow_") + errand));
    walk.key(Qt::Key_Space);
    const QString remark = QStringLiteral("attributionRemark_") + errand;
    QVERIFY(waitFor([&] { return walk.focusIn(remark); }));

    // The stops from the remark round to it again, each where it is drawn as it takes the focus.
    QStringList names;
    QList<QRectF> boxes;
    for (int i = 0; i < 12; ++i) {
        walk.key(Qt::Key_Tab);
        QVERIFY(waitFor([&] { return walk.focus() && walk.waitStill(walk.focus(), 2000); }));
        if (walk.focusIn(remark))
            break;
        QQuickItem *focus = walk.focus();
        names << (walk.focusIn(QStringLiteral("attributionAddRow")) ? QStringLiteral("add")
                  : walk.focusIn(QStringLiteral("attributionList")) ? QStringLiteral("list")
                                                                    : focus->objectName());
        // The list scrolls its rows and "+ New todo" into view: they stand where the list does.
        boxes << sceneBox(walk.focusIn(QStringLiteral("attributionList")) ? list(walk) : focus);
    }
    QVERIFY2(walk.focusIn(remark), qPrintable(names.join(u' ')));
    QCOMPARE(names, (QStringList{QStringLiteral("attributionChipRemove_") + errand, QStringLiteral("list"),
                                 QStringLiteral("add"), QStringLiteral("attributionAbandonButton"),
                                 QStringLiteral("attributionHarvestButton")}));
    // Each stop right of the one before on its line, or below it (in the list, after it).
    for (int i = 1; i < boxes.size(); ++i)
        QVERIFY2(boxes[i].top() >= boxes[i - 1].bottom() - 1 || boxes[i] == boxes[i - 1] ||
                     (qAbs(boxes[i].center().y() - boxes[i - 1].center().y()) < 4 &&
                      boxes[i].left() >= boxes[i - 1].right() - 1),
                 qPrintable(names[i]));
    QCOMPARE(walk.pointerEvents(), 0);
}

// By keys alone: a megabyte pasted into a chip's remark. The field holds all of it while its text
// item lays out only a window around the caret, the sheet keeps answering, typing goes on at the
// end, and Harvest stores the whole remark behind the title in the session's note.
void TestWalkAttr::keysPasteAMegabyteIntoARemark() {
    Waiting waiting;
    Launch launch(false, longList());
    QVERIFY(startAndFinishTheTomatoByKeys(launch, waiting));
    Walker &walk = *launch.walk;
    const QString errand = taskId(launch, QStringLiteral("Errand 3"));
    const QString session = sqlValue(launch.file(), QStringLiteral("SELECT id FROM pomodoro_sessions"));

    QVERIFY(tabToList(walk));
    QVERIFY(keyTo(walk, QStringLiteral("attributionRow_") + errand));
    walk.key(Qt::Key_Space);
    const QString name = QStringLiteral("attributionRemark_") + errand;
    QVERIFY(waitFor([&] { return walk.focusIn(name); }));
    QQuickItem *remark = walk.named(name);
    QVERIFY(remark);
    const auto *edit = remark->property("editor").value<QQuickItem *>();
    QVERIFY(edit);

    const QString pasted = taggedText(1024 * 1024, 5);
    QGuiApplication::clipboard()->setText(pasted);
    walk.key(Qt::Key_V, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(sheet(launch)->remark(errand).size(), pasted.size(), Walker::kTimeoutMs);
    QVERIFY(edit->property("text").toString().size() <= TextWindow::kMaxShown);
    // The chip keeps its width: the field shows the end of the text.
    QVERIFY(remark->width() <= 150);
    QVERIFY(answers(walk.window()));
    walk.type(QStringLiteral(" end"));
    QTRY_COMPARE_WITH_TIMEOUT(sheet(launch)->remark(errand), pasted + QStringLiteral(" end"), Walker::kTimeoutMs);
    QVERIFY(answers(walk.window()));

    QVERIFY(walk.tabTo(QStringLiteral("attributionHarvestButton")));
    walk.key(Qt::Key_Space);
    QVERIFY(walk.waitGone(QStringLiteral("attributionList")));
    QTRY_COMPARE_WITH_TIMEOUT(
        sqlValue(launch.file(),
                 QStringLiteral("SELECT length(note) FROM pomodoro_sessions WHERE id = ") + quoted(session)),
        QString::number(QStringLiteral("Errand 3").size() + pasted.size() + 4), Walker::kTimeoutMs);
    QCOMPARE(sqlValue(launch.file(), QStringLiteral("SELECT note FROM pomodoro_sessions WHERE id = ") + quoted(session)),
             QStringLiteral("Errand 3") + pasted + QStringLiteral(" end"));
    QCOMPARE(walk.pointerEvents(), 0);
}

// Harvest with nothing chosen: the message shows at the bottom of the window, below the
// buttons, naming the tile as it reads.
void TestWalkAttr::guardMessageCoversNoButton() {
    Waiting waiting;
    Launch launch(true);
    QVERIFY(startAndFinishTheTomato(launch, waiting));
    Walker &walk = *launch.walk;

    QVERIFY(walk.tapNamed(QStringLiteral("attributionChipRemove_") + kTimerTask));
    QVERIFY(walk.waitGone(QStringLiteral("attributionChip_") + kTimerTask));
    QVERIFY(walk.tapNamed(QStringLiteral("attributionHarvestButton")));
    QQuickItem *message = walk.waitNamed(QStringLiteral("messageBox"));
    QVERIFY(message);
    // The sheet moves up to leave it room as it shows.
    walk.window()->grabWindow();
    const QRectF shown = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
    for (const char *name : {"attributionHarvestButton", "attributionAbandonButton", "attributionList"}) {
        QQuickItem *control = walk.named(QString::fromLatin1(name));
        QVERIFY2(control, name);
        QVERIFY2(
            !shown.intersects(control->mapRectToScene(QRectF(0, 0, control->width(), control->height()))),
            name);
    }
    QVERIFY(shown.bottom() <= walk.window()->height());
    QVERIFY(shown.bottom() >= walk.window()->height() - 40);

    const QString tile =
        walk.named(QStringLiteral("attributionTitle_"), walk.named(QStringLiteral("attributionUnlinkedTile")))
            ->property("text")
            .toString();
    QCOMPARE(tile, QStringLiteral("Not linked to any todo"));
    const QString text = walk.waitTextOf(QStringLiteral("messageText"));
    QVERIFY2(text.contains((QLatin1Char('"') + tile + QLatin1Char('"')).toHtmlEscaped()), qPrintable(text));
    QVERIFY(walk.isOnTop(walk.named(QStringLiteral("messageText"))));
    QVERIFY(sheet(launch) && !sheet(launch)->isFinished());
}

QTEST_MAIN(TestWalkAttr)
#include "tst_walk_attr.moc"
