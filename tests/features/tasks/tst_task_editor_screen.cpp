#include "core/clock.h"
#include "core/find_named.h"
#include "core/strings.h"
#include "core/text_window.h"
#include "core/theme/theme.h"
#include "features/tasks/quick_add_screen.h"
#include "features/tasks/schedule_sheet.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/tasks/task_edit_sheet_state.h"
#include "support/qml_warnings.h"
#include "support/task_repo_fixture.h"
#include "support/text_lines.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTimeZone>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

using namespace Qt::Literals::StringLiterals;
using namespace storetest;

namespace {

struct Window {
    QQuickView view;

    void load(const QString &source, const QVariantMap &properties, Strings *strings) {
        view.engine()->addImportPath(u"qrc:/"_s);
        RunInstance<Strings>::set(strings);
        view.setInitialProperties(properties);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(400, 760);
        view.setSource(QUrl(source));
        view.show();
    }
    QObject *object(const QString &name) const {
        if (QObject *o = findNamed(view.contentItem(), name))
            return o;
        return findNamed(view.rootObject(), name);
    }
    QQuickItem *item(const QString &name) const { return qobject_cast<QQuickItem *>(object(name)); }
    // The one shown among the items called `name` (two sheets exist while one fades out).
    QQuickItem *shownItem(const QString &name) const { return shownBelow(view.contentItem(), name); }
    static QQuickItem *shownBelow(QObject *at, const QString &name) {
        auto *item = qobject_cast<QQuickItem *>(at);
        if (item && at->objectName() == name && item->isVisible())
            return item;
        if (item)
            for (QQuickItem *child : item->childItems())
                if (QQuickItem *found = shownBelow(child, name))
                    return found;
        for (QObject *child : at->children())
            if (!qobject_cast<QQuickItem *>(child))
                if (QQuickItem *found = shownBelow(child, name))
                    return found;
        return nullptr;
    }
    QString text(const QString &name) const {
        QObject *o = object(name);
        return o ? o->property("text").toString() : u"<missing>"_s;
    }
    // The text item of the editor's title field.
    QQuickItem *titleText() const {
        QObject *field = object(u"titleField"_s);
        if (!field)
            return nullptr;
        if (auto *inner = field->property("editor").value<QQuickItem *>())
            return inner;
        return qobject_cast<QQuickItem *>(field);
    }
    void type(const char *keys) {
        for (const char *k = keys; *k; ++k)
            QTest::keyClick(&view, *k);
    }
    // The title field colours hashtags and offers tags (not the plain form of a subtask).
    bool titleHasTags() const {
        QObject *field = object(u"titleField"_s);
        return field && field->property("editor").value<QQuickItem *>() != nullptr &&
               !field->property("plain").toBool();
    }
    bool opened(const QString &name) const {
        QObject *o = object(name);
        return o && o->property("opened").toBool();
    }
    // Closed and gone: its exit transition over, so it no longer takes the clicks.
    bool gone(const QString &name) const {
        QObject *o = object(name);
        return !o || !o->property("visible").toBool();
    }
    // The first item below `root` whose text is `text`.
    static QQuickItem *itemWithText(QQuickItem *root, const QString &text) {
        if (!root)
            return nullptr;
        for (QQuickItem *child : root->childItems()) {
            if (child->isVisible() && child->property("text").toString() == text)
                return child;
            if (QQuickItem *found = itemWithText(child, text))
                return found;
        }
        return nullptr;
    }
    QPoint centreOf(QQuickItem *i) const {
        return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    }
    // One notch of the mouse wheel over the item: up (+1) or down (-1).
    void wheelOver(QQuickItem *i, int notches) {
        const QPoint at = centreOf(i);
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&view, &event);
    }
    // Shown where a user sees it: visible, and wholly inside the window.
    bool onScreen(const QString &name) const {
        QQuickItem *i = item(name);
        if (!i || !i->isVisible())
            return false;
        const QRectF r = i->mapRectToScene(QRectF(0, 0, i->width(), i->height()));
        return r.width() > 0 && QRectF(0, 0, view.width(), view.height()).contains(r);
    }
    // The top of the popup called `name` in the window, or the window's height when it is none.
    qreal top(const QString &name) const {
        QObject *o = object(name);
        QQuickItem *background = o ? o->property("background").value<QQuickItem *>() : nullptr;
        return background ? background->mapToScene(QPointF(0, 0)).y() : view.height();
    }
    bool click(const QString &name) { return click(item(name)); }
    // The item called `name` inside the one called `container` (several calendars name their days
    // alike).
    bool clickIn(const QString &container, const QString &name) {
        return click(qobject_cast<QQuickItem *>(findNamed(object(container), name)));
    }
    bool click(QQuickItem *i) {
        view.grabWindow();
        if (!i || !i->isVisible() || !i->isEnabled())
            return false;
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }
};

// The task editor's host in a window of its own, over a private store.
struct EditorScreen {
    explicit EditorScreen(const QString &locale = u"en"_s)
        : strings(locale), editor(TaskEditServices{&store.repo, [] { return AppSettings{}; }, &strings}) {
        RunInstance<TaskEditSheetOpener>::set(&editor);
        window.load(u"qrc:/Quillmere/features/tasks/TaskEditSheetHost.qml"_s,
                    {{u"editor"_s, QVariant::fromValue<QObject *>(&editor)}}, &strings);
    }
    QList<QVariantMap> rows() {
        return await(store.db.get()->customSelect(
            u"SELECT title, tags, estimated_pomodoros, repeat_type, is_template, deleted_at FROM tasks "
            u"WHERE is_template = 0 ORDER BY created_at"_s));
    }

    TaskRepoFixture store;
    Strings strings;
    TaskEditSheetOpener editor;
    Window window;
};

} // namespace

class TestTaskEditorScreen : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnQmlWarnings(); }
    void initTestCase() {
        pinTimeZone();
        Theme::installApplicationFont();
    }
    void newTaskWithARepeatRule();
    void enterAndSaveStoreOnce();
    void headersInBothLanguages_data();
    void headersInBothLanguages();
    void tagSuggestionsInTheTitle();
    void deleteAsksFirst();
    void repeatingTaskAsksTheScope();
    void scheduleSheetOpensEveryTime();
    void scopeSheetAsksEveryTime();
    void quickAddCard();
    void reminderListsStayInsideTheWindow_data();
    void reminderListsStayInsideTheWindow();
    void scheduleSummaryWrapsToShowItsEnd();
    void scheduleSummaryKeepsTheCountWithItsWord();
    void tooltipGoesWhenItsButtonIsPressed();
    void timePickerTakesClicksAndTheWheel_data();
    void timePickerTakesClicksAndTheWheel();
    void keptSheetStartsEachEditorAfresh();
    void keptSheetTakesItsPopupsAlongWhenReplaced();
    void requestEndsWhenItsEditorIsFreedAsItCloses();
};

void TestTaskEditorScreen::newTaskWithARepeatRule() {
    EditorScreen s;
    auto shown = s.editor.showTaskEditSheet();
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.text(u"editorHeader"_s), u"Plant a todo"_s);
    QCOMPARE(s.window.text(u"editorSave"_s), u"Plant"_s);
    QVERIFY(!s.window.item(u"editorDelete"_s)->isVisible());
    QVERIFY(s.window.titleHasTags());
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    QCOMPARE(s.window.text(u"scheduleSummary"_s), u"Not set"_s);
    QCOMPARE(s.window.text(u"estimateValue"_s), u"Not set"_s);
    QVERIFY(!s.window.item(u"estimateMinus"_s)->isEnabled());

    s.window.titleText()->setProperty("text", u"Buy milk #shop"_s);
    QVERIFY(s.window.click(u"estimatePlus"_s));
    QVERIFY(s.window.click(u"estimatePlus"_s));
    QCOMPARE(s.window.text(u"estimateValue"_s), u"2"_s);

    QVERIFY(s.window.click(u"scheduleRow"_s));
    QTRY_VERIFY(s.window.opened(u"scheduleSheet"_s));
    QVERIFY(s.window.click(u"segment1"_s));
    QVERIFY(s.window.click(u"typeChip-weekly"_s));
    QTRY_VERIFY(s.window.item(u"weekdayChip-1"_s)->isVisible());
    QVERIFY(!s.window.item(u"scheduleOk"_s)->isEnabled());
    QVERIFY(s.window.click(u"weekdayChip-1"_s));
    QTRY_VERIFY(s.window.item(u"scheduleOk"_s)->isEnabled());
    QVERIFY(s.window.click(u"scheduleOk"_s));
    QTRY_VERIFY(s.window.gone(u"scheduleSheet"_s));
    QCOMPARE(s.window.text(u"scheduleSummary"_s), u"Weekly on Mon all day"_s);
    // The default reminder of an all-day deadline: the same day at 09:00.
    QCOMPARE(s.editor.current()->reminderDays(), 0);
    QCOMPARE(s.editor.current()->reminderSecond(), 9);

    QVERIFY(s.window.click(u"editorSave"_s));
    QTRY_VERIFY(!s.window.opened(u"taskEditSheet"_s));
    await(std::move(shown));
    const auto rows = s.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(u"title"_s).toString(), u"Buy milk"_s);
    QCOMPARE(rows.first().value(u"tags"_s).toString(), u"shop"_s);
    QCOMPARE(rows.first().value(u"estimated_pomodoros"_s).toInt(), 2);
    QCOMPARE(rows.first().value(u"repeat_type"_s).toString(), u"weekly"_s);
}

void TestTaskEditorScreen::enterAndSaveStoreOnce() {
    EditorScreen s;
    auto shown = s.editor.showTaskEditSheet();
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    s.window.titleText()->setProperty("text", u"Once"_s);
    QTest::keyClick(&s.window.view, Qt::Key_Return);
    QTest::keyClick(&s.window.view, Qt::Key_Return);
    s.window.click(u"editorSave"_s);
    await(std::move(shown));
    QCOMPARE(s.rows().size(), 1);
}

void TestTaskEditorScreen::headersInBothLanguages_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("newHeader");
    QTest::addColumn<QString>("editHeader");
    QTest::addColumn<QString>("saveText");
    QTest::newRow("en") << "en"
                        << "Plant a sub-todo"
                        << "Edit todo"
                        << "Save";
    QTest::newRow("zh") << "zh"
                        << "埋一个小土豆"
                        << "编辑土豆"
                        << "保存";
}

void TestTaskEditorScreen::headersInBothLanguages() {
    QFETCH(QString, locale);
    QFETCH(QString, newHeader);
    QFETCH(QString, editHeader);
    QFETCH(QString, saveText);
    EditorScreen s(locale);
    const Task parent = await(s.store.repo.create(u"#home Parent"_s));
    auto child = s.editor.showTaskEditSheet(std::nullopt, parent.id);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.text(u"editorHeader"_s), newHeader);
    // A subtask's title takes no hashtags: a plain field, focused.
    QVERIFY(!s.window.titleHasTags());
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    QVERIFY(s.window.click(u"editorClose"_s));
    await(std::move(child));

    auto edit = s.editor.showTaskEditSheet(parent);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.text(u"editorHeader"_s), editHeader);
    QCOMPARE(s.window.text(u"editorSave"_s), saveText);
    QVERIFY(s.window.titleHasTags());
    QCOMPARE(s.window.text(u"titleField"_s), u"#home Parent"_s);
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    QCOMPARE(s.window.titleText()->property("cursorPosition").toInt(), 0);
    QVERIFY(s.window.item(u"editorDelete"_s)->isVisible());
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    await(std::move(edit));
    QCOMPARE(s.rows().size(), 1);
}

void TestTaskEditorScreen::tagSuggestionsInTheTitle() {
    EditorScreen s;
    auto shown = s.editor.showTaskEditSheet();
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QObject *field = s.window.object(u"titleField"_s);
    field->setProperty("knownTags", QStringList{u"home"_s, u"work"_s});
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    s.window.type("Call #h");
    QTRY_VERIFY(field->property("listShown").toBool());
    // Escape closes the list, not the sheet; Enter then saves.
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    QTRY_VERIFY(!field->property("listShown").toBool());
    QTest::qWait(300);
    QVERIFY(s.window.opened(u"taskEditSheet"_s));
    s.window.type("om");
    QTRY_VERIFY(field->property("listShown").toBool());
    // Enter with the list shown completes the tag; the next Enter saves.
    QTest::keyClick(&s.window.view, Qt::Key_Return);
    QTRY_COMPARE(s.window.text(u"titleField"_s), u"Call #home "_s);
    QVERIFY(s.window.opened(u"taskEditSheet"_s));
    QTest::keyClick(&s.window.view, Qt::Key_Return);
    await(std::move(shown));
    const auto rows = s.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(u"title"_s).toString(), u"Call"_s);
    QCOMPARE(rows.first().value(u"tags"_s).toString(), u"home"_s);
}

void TestTaskEditorScreen::deleteAsksFirst() {
    EditorScreen s;
    const Task t = await(s.store.repo.create(u"Old"_s));
    auto edit = s.editor.showTaskEditSheet(t);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QVERIFY(s.window.click(u"editorDelete"_s));
    QTRY_VERIFY(s.window.opened(u"deleteDialog"_s));
    QCOMPARE(s.window.object(u"deleteDialog"_s)->property("title").toString(), u"Delete this todo?"_s);
    QVERIFY(s.window.click(u"deleteCancel"_s));
    QTRY_VERIFY(s.window.gone(u"deleteDialog"_s));
    QVERIFY(!s.store.row(t.id).deletedAt);
    QVERIFY(s.window.opened(u"taskEditSheet"_s));
    QVERIFY(s.window.click(u"editorDelete"_s));
    QTRY_VERIFY(s.window.opened(u"deleteDialog"_s));
    QVERIFY(s.window.click(u"deleteConfirm"_s));
    await(std::move(edit));
    QVERIFY(s.store.row(t.id).deletedAt);
}

void TestTaskEditorScreen::repeatingTaskAsksTheScope() {
    EditorScreen s(u"zh"_s);
    TaskCreateOptions o;
    o.repeatType = u"daily"_s;
    const Task instance = await(s.store.repo.create(u"Run"_s, o));
    auto edit = s.editor.showTaskEditSheet(instance);
    QTRY_VERIFY(s.window.opened(u"repeatScopeSheet"_s));
    QVERIFY(s.window.click(u"scopeSeries"_s));
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.editor.current()->existing()->id, *instance.repeatTemplateId);
    QCOMPARE(s.window.text(u"scheduleSummary"_s), u"每天 全天"_s);
    QVERIFY(s.window.click(u"editorClose"_s));
    await(std::move(edit));
}

// In the 360-pixel window a long rule does not fit one line of the schedule row: it goes on to a
// second line, so its end (the count, set last) stays readable, the count beside its word.
void TestTaskEditorScreen::scheduleSummaryWrapsToShowItsEnd() {
    EditorScreen s;
    s.window.view.resize(360, 700);
    TaskCreateOptions o;
    o.deadline = QDateTime(QDate(2025, 3, 17), QTime(0, 0), QTimeZone::utc());
    o.deadlineIsDateOnly = true;
    o.repeatType = u"weekly"_s;
    o.repeatConfig = u"{\"days\":[1,2,3,4,5,6,7]}"_s;
    o.repeatCount = 3;
    const Task instance = await(s.store.repo.create(u"Stretch"_s, o));
    auto edit = s.editor.showTaskEditSheet(instance);
    QTRY_VERIFY(s.window.opened(u"repeatScopeSheet"_s));
    QVERIFY(s.window.click(u"scopeSeries"_s));
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QQuickItem *summary = s.window.item(u"scheduleSummary"_s);
    QVERIFY(summary->property("text").toString().startsWith(u"Weekly on Mon/"_s));
    const QString text = summary->property("text").toString();
    QVERIFY(text.endsWith(u"times"_s));
    s.window.view.grabWindow();
    QTRY_COMPARE(summary->property("lineCount").toInt(), 2);
    QVERIFY(!summary->property("truncated").toBool());
    // The count and its word stand on one line.
    const QList<int> lines = lineStartsOf(summary);
    QCOMPARE(lines.size(), 2);
    const int count = int(text.lastIndexOf(u'3'));
    QCOMPARE(lineOfChar(lines, count), lineOfChar(lines, int(text.size()) - 1));
    // The summary stays beside its label and clear button, inside the row, which grows with it.
    QQuickItem *row = s.window.item(u"scheduleRow"_s);
    const QRectF inRow = summary->mapRectToItem(row, QRectF(0, 0, summary->width(), summary->height()));
    QVERIFY(inRow.left() >= 0 && inRow.right() <= row->width());
    QVERIFY(inRow.top() >= 0 && inRow.bottom() <= row->height());
    QVERIFY(s.window.click(u"editorClose"_s));
    await(std::move(edit));
}

// Whatever the rule, wherever its summary wraps in the 360-pixel window, the count keeps its
// word: every set of weekdays, repeated 3 and 12 times.
void TestTaskEditorScreen::scheduleSummaryKeepsTheCountWithItsWord() {
    EditorScreen s;
    s.window.view.resize(360, 700);
    auto edit = s.editor.showTaskEditSheet();
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    TaskEditSheetState *editor = s.editor.current();
    QVERIFY(editor);
    QQuickItem *summary = s.window.item(u"scheduleSummary"_s);
    QVERIFY(summary);
    int wrapped = 0;
    for (const QString &count : {u"3"_s, u"12"_s}) {
        for (int days = 1; days < 128; ++days) {
            ScheduleSheetModel rule;
            editor->prepareSchedule(&rule);
            rule.setMode(1);
            rule.chooseType(u"weekly"_s);
            for (int day = 1; day <= 7; ++day)
                if (days & (1 << (day - 1)))
                    rule.toggleDay(day);
            rule.setAllDay(false);
            rule.setEndMode(int(schedule::EndMode::Count));
            rule.setCountText(count);
            editor->applySchedule(&rule);
            const QString text = summary->property("text").toString();
            QVERIFY2(text.endsWith(u"times"_s), qPrintable(text));
            s.window.view.grabWindow();
            const QList<int> starts = lineStartsOf(summary);
            QCOMPARE(summary->property("lineCount").toInt(), int(starts.size()));
            wrapped += starts.size() > 1 ? 1 : 0;
            const int at = int(text.lastIndexOf(count));
            QVERIFY2(lineOfChar(starts, at) == lineOfChar(starts, int(text.size()) - 1), qPrintable(text));
        }
    }
    QVERIFY(wrapped > 0);
    QVERIFY(s.window.click(u"editorClose"_s));
    await(std::move(edit));
}

// A tooltip goes when its button is pressed or another popup opens over it; the next hover
// brings it back.
void TestTaskEditorScreen::tooltipGoesWhenItsButtonIsPressed() {
    // As on a desktop with a mouse (the offscreen platform says no): controls track hover.
    const bool hoverEffects = QGuiApplication::styleHints()->useHoverEffects();
    QGuiApplication::styleHints()->setUseHoverEffects(true);
    const auto restore =
        qScopeGuard([hoverEffects] { QGuiApplication::styleHints()->setUseHoverEffects(hoverEffects); });
    EditorScreen s;
    const Task t = await(s.store.repo.create(u"Old"_s));
    for (const bool pressed : {false, true}) {
        auto edit = s.editor.showTaskEditSheet(t);
        QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
        s.window.view.grabWindow();
        QQuickItem *trash = s.window.item(u"editorDelete"_s);
        QObject *tip = s.window.object(u"editorDeleteTip"_s);
        QVERIFY(trash && tip);
        // The move that enters the button now and then reaches no item: the pointer moves on by
        // a pixel until the button sees it.
        QTest::mouseMove(&s.window.view, s.window.centreOf(s.window.item(u"editorHeader"_s)));
        for (int i = 0; i < 30 && !trash->property("hovered").toBool(); ++i) {
            QTest::mouseMove(&s.window.view, s.window.centreOf(trash) + QPoint(i % 2, 0));
            QTest::qWait(100);
        }
        QTRY_VERIFY(tip->property("opened").toBool());
        if (pressed) // the confirmation comes without the tooltip under its scrim
            QTest::mouseClick(&s.window.view, Qt::LeftButton, {}, s.window.centreOf(trash));
        else // another popup opens over it (by keys, the pointer still on the button)
            QMetaObject::invokeMethod(s.window.object(u"deleteDialog"_s), "open");
        QTRY_VERIFY(s.window.opened(u"deleteDialog"_s));
        QTRY_VERIFY(!tip->property("visible").toBool());
        QVERIFY(s.window.click(u"deleteCancel"_s));
        QTRY_VERIFY(s.window.gone(u"deleteDialog"_s));
        QVERIFY(!tip->property("visible").toBool());
        QVERIFY(s.window.click(u"editorClose"_s));
        await(std::move(edit));
        QTRY_VERIFY(s.window.gone(u"taskEditSheet"_s));
    }
}

void TestTaskEditorScreen::timePickerTakesClicksAndTheWheel_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("use12Hour");
    QTest::addColumn<QString>("picked");
    QTest::newRow("en 24-hour") << "en" << false << "10:59";
    QTest::newRow("zh 12-hour") << "zh" << true << "上午10:59";
}

// A click on an hour picks it, each notch of the wheel over the minutes steps them; drag and keys
// are the tumbler's own.
void TestTaskEditorScreen::timePickerTakesClicksAndTheWheel() {
    QFETCH(QString, locale);
    QFETCH(bool, use12Hour);
    QFETCH(QString, picked);
    EditorScreen s(locale);
    auto shown = s.editor.showTaskEditSheet();
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QObject *sheet = s.window.object(u"scheduleSheet"_s);
    sheet->setProperty("use12Hour", use12Hour);
    QVERIFY(s.window.click(u"scheduleRow"_s));
    QTRY_VERIFY(s.window.opened(u"scheduleSheet"_s));
    QVERIFY(s.window.click(u"allDaySwitch"_s));
    QTRY_VERIFY(s.window.item(u"timeRow"_s)->isVisible());
    QVERIFY(s.window.click(u"timeRow"_s));
    QTRY_VERIFY(s.window.opened(u"scheduleTimePicker"_s));

    // The editor has a time picker of its own for reminders: take the schedule sheet's.
    QObject *picker = s.window.object(u"scheduleTimePicker"_s);
    auto *hours = qobject_cast<QQuickItem *>(findNamed(picker, u"timePickerHours"_s));
    auto *minutes = qobject_cast<QQuickItem *>(findNamed(picker, u"timePickerMinutes"_s));
    QVERIFY(hours && minutes);
    const int nine = use12Hour ? 8 : 9; // the 12-hour wheel starts at 1
    QTRY_COMPARE(hours->property("currentIndex").toInt(), nine);
    QCOMPARE(minutes->property("currentIndex").toInt(), 0);

    // The wheel turns to the opening time; then "10" sits one row below the middle.
    const auto settled = [](QQuickItem *wheel, const QString &text) {
        QQuickItem *cell = Window::itemWithText(wheel, text);
        return cell && std::abs(cell->y() + cell->height() / 2 - wheel->height() / 2) < 1;
    };
    QTRY_VERIFY(settled(hours, u"09"_s));
    QQuickItem *ten = Window::itemWithText(hours, u"10"_s);
    QVERIFY(ten);
    QVERIFY(s.window.click(ten));
    QTRY_COMPARE(hours->property("currentIndex").toInt(), nine + 1);

    s.window.wheelOver(minutes, -1);
    QTRY_COMPARE(minutes->property("currentIndex").toInt(), 1);
    // Up past the first value wraps round to the last.
    s.window.wheelOver(minutes, 1);
    s.window.wheelOver(minutes, 1);
    QTRY_COMPARE(minutes->property("currentIndex").toInt(), 59);
    // The wheel over the hours steps them, and leaves the minutes alone.
    s.window.wheelOver(hours, -1);
    QTRY_COMPARE(hours->property("currentIndex").toInt(), nine + 2);
    s.window.wheelOver(hours, 1);
    QTRY_COMPARE(hours->property("currentIndex").toInt(), nine + 1);
    QCOMPARE(minutes->property("currentIndex").toInt(), 59);

    QVERIFY(s.window.click(u"timePickerOk"_s));
    QTRY_VERIFY(s.window.gone(u"scheduleTimePicker"_s));
    QTRY_COMPARE(s.window.text(u"timeText"_s), picked);
    QVERIFY(s.window.click(u"scheduleCancel"_s));
    QTRY_VERIFY(s.window.gone(u"scheduleSheet"_s));
    QVERIFY(s.window.click(u"editorClose"_s));
    await(std::move(shown));
}

// The sheet opens again after each way of closing it; none of them touches the editor or its
// unsaved edits, and only OK changes the schedule.
void TestTaskEditorScreen::scheduleSheetOpensEveryTime() {
    ScopedClock clock(local(2026, 12, 16, 10));
    EditorScreen s;
    const Task t = await(s.store.repo.create(u"Old"_s));
    auto edit = s.editor.showTaskEditSheet(t);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    s.window.titleText()->setProperty("text", u"Renamed"_s);

    QVERIFY(s.window.click(u"scheduleRow"_s));
    QTRY_VERIFY(s.window.onScreen(u"scheduleOk"_s));
    QVERIFY(s.window.clickIn(u"scheduleCalendar"_s, u"day-2026-12-18"_s));
    QVERIFY(s.window.click(u"scheduleOk"_s));
    QTRY_VERIFY(s.window.gone(u"scheduleSheet"_s));
    QCOMPARE(s.window.text(u"scheduleSummary"_s), u"12/18 all day"_s);

    enum Dismissal { Cancel, CloseButton, TapOutside, Escape };
    for (Dismissal way : {Cancel, CloseButton, TapOutside, Escape}) {
        QVERIFY(s.window.click(u"scheduleRow"_s));
        QTRY_VERIFY2(s.window.onScreen(u"scheduleOk"_s), qPrintable(QString::number(way)));
        // A day picked and then dropped with the sheet.
        QVERIFY(s.window.clickIn(u"scheduleCalendar"_s, u"day-2026-12-20"_s));
        switch (way) {
        case Cancel:
            QVERIFY(s.window.click(u"scheduleCancel"_s));
            break;
        case CloseButton:
            QVERIFY(s.window.click(u"scheduleClose"_s));
            break;
        case TapOutside: {
            const qreal top = s.window.top(u"scheduleSheet"_s);
            QVERIFY(top > 10);
            QTest::mouseClick(&s.window.view, Qt::LeftButton, {},
                              QPoint(s.window.view.width() / 2, int(top / 2)));
            break;
        }
        case Escape:
            QTest::keyClick(&s.window.view, Qt::Key_Escape);
            break;
        }
        QTRY_VERIFY2(s.window.gone(u"scheduleSheet"_s), qPrintable(QString::number(way)));
        QVERIFY2(s.window.opened(u"taskEditSheet"_s), qPrintable(QString::number(way)));
        QVERIFY(s.window.onScreen(u"editorSave"_s));
        QCOMPARE(s.window.text(u"scheduleSummary"_s), u"12/18 all day"_s);
        QCOMPARE(s.window.titleText()->property("text").toString(), u"Renamed"_s);
    }

    QVERIFY(s.window.click(u"editorSave"_s));
    await(std::move(edit));
    const Task saved = s.store.row(t.id);
    QCOMPARE(saved.title, u"Renamed"_s);
    QVERIFY(saved.deadlineIsDateOnly);
    QCOMPARE(saved.deadline, QDateTime(QDate(2026, 12, 18), QTime(0, 0), Qt::UTC));
}

// The scope question of a repeating task comes back for every edit of one: after either answer
// and after a tap outside it.
void TestTaskEditorScreen::scopeSheetAsksEveryTime() {
    EditorScreen s;
    TaskCreateOptions o;
    o.repeatType = u"daily"_s;
    const Task instance = await(s.store.repo.create(u"Run"_s, o));
    for (const QString &answer :
         {u"scopeThisInstance"_s, u"outside"_s, u"scopeSeries"_s, u"scopeThisInstance"_s}) {
        auto edit = s.editor.showTaskEditSheet(instance);
        QTRY_VERIFY2(s.window.onScreen(u"scopeSeries"_s), qPrintable(answer));
        if (answer == u"outside"_s) {
            QTest::mouseClick(&s.window.view, Qt::LeftButton, {}, QPoint(s.window.view.width() / 2, 20));
            await(std::move(edit));
            QTRY_VERIFY(s.window.gone(u"repeatScopeSheet"_s));
            QVERIFY(!s.window.opened(u"taskEditSheet"_s));
            continue;
        }
        QVERIFY(s.window.click(answer));
        QTRY_VERIFY2(s.window.onScreen(u"editorSave"_s), qPrintable(answer));
        QCOMPARE(s.editor.current()->existing()->id,
                 answer == u"scopeSeries"_s ? *instance.repeatTemplateId : instance.id);
        QVERIFY(s.window.click(u"editorClose"_s));
        await(std::move(edit));
        // The closed sheet is out of the way before the next edit.
        QTRY_VERIFY(s.window.gone(u"taskEditSheet"_s));
    }
}

void TestTaskEditorScreen::quickAddCard() {
    Strings strings(u"en"_s);
    QStringList created;
    int pushes = 0;
    QuickAddController::Services services;
    services.create = [&created](QString title) -> QCoro::Task<void> {
        created << title;
        co_await QCoro::sleepFor(std::chrono::milliseconds(150));
    };
    services.pushHomeWidget = [&pushes](QList<Task>, QList<Task>, TimerState) -> QCoro::Task<void> {
        ++pushes;
        co_return;
    };

    {
        // Blank: closes without a task and without touching the widget.
        QuickAddController controller(services);
        QSignalSpy pops(&controller, &QuickAddController::popRequested);
        Window w;
        w.load(u"qrc:/Quillmere/features/tasks/QuickAddScreen.qml"_s,
               {{u"controller"_s, QVariant::fromValue(&controller)}}, &strings);
        QTRY_VERIFY(w.item(u"quickAddField"_s)->hasActiveFocus());
        QCOMPARE(w.object(u"quickAddField"_s)->property("hintText").toString(), u"Plant a new todo…"_s);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&w.view, Qt::Key_Space);
        QVERIFY(w.click(u"quickAddPlant"_s));
        QCOMPARE(pops.count(), 1);
        QVERIFY(created.isEmpty());
        QCOMPARE(pushes, 0);
        // Cancel and a tap on the scrim close too.
        QVERIFY(w.click(u"quickAddCancel"_s));
        QTest::mouseClick(&w.view, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(pops.count(), 3);
        // A tap on the card does not.
        QVERIFY(w.click(u"quickAddCard"_s));
        QCOMPARE(pops.count(), 3);
    }
    {
        QuickAddController controller(services);
        QSignalSpy pops(&controller, &QuickAddController::popRequested);
        Window w;
        w.load(u"qrc:/Quillmere/features/tasks/QuickAddScreen.qml"_s,
               {{u"controller"_s, QVariant::fromValue(&controller)}}, &strings);
        QTRY_VERIFY(w.item(u"quickAddField"_s)->hasActiveFocus());
        QMetaObject::invokeMethod(w.object(u"quickAddField"_s), "setText",
                                  Q_ARG(QVariant, QVariant(u" Call mum #home "_s)));
        QTest::keyClick(&w.view, Qt::Key_Return);
        QVERIFY(controller.saving());
        QVERIFY(!w.item(u"quickAddPlant"_s)->isEnabled());
        QTest::keyClick(&w.view, Qt::Key_Return);
        QTRY_COMPARE(pops.count(), 1);
        QCOMPARE(created, QStringList{u"Call mum #home"_s});
        QCOMPARE(pushes, 1);
    }
    {
        // A long paste is kept whole, as the add bar keeps it.
        QuickAddController controller(services);
        QSignalSpy pops(&controller, &QuickAddController::popRequested);
        Window w;
        w.load(u"qrc:/Quillmere/features/tasks/QuickAddScreen.qml"_s,
               {{u"controller"_s, QVariant::fromValue(&controller)}}, &strings);
        QTRY_VERIFY(w.item(u"quickAddField"_s)->hasActiveFocus());
        const QString pasted = u"Plan #idea "_s.repeated(4000);
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(&w.view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.object(u"quickAddField"_s)->property("text").toString(), pasted);
        // The field's text item holds only a window around the caret.
        QVERIFY(w.object(u"tagFieldEdit"_s)->property("text").toString().size() <= TextWindow::kMaxShown);
        QTest::keyClick(&w.view, Qt::Key_Return);
        QTRY_COMPARE(pops.count(), 1);
        QCOMPARE(created.constLast(), pasted.trimmed());
    }
}

void TestTaskEditorScreen::reminderListsStayInsideTheWindow_data() {
    QTest::addColumn<QVariant>("deadline");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QVariant>("reminder");
    QTest::addColumn<QString>("dropdown");
    const QDateTime timed = local(2030, 5, 10, 9);
    const QDateTime day(QDate(2030, 5, 10), QTime(0, 0), QTimeZone::utc());
    QTest::newRow("lead of a timed deadline")
        << QVariant(timed) << false << QVariant(local(2030, 5, 10, 8, 30)) << "reminderSecond";
    QTest::newRow("days of a timed deadline")
        << QVariant(timed) << false << QVariant(local(2030, 5, 10, 8, 30)) << "reminderDays";
    QTest::newRow("hour of an all-day deadline")
        << QVariant(day) << true << QVariant(local(2030, 5, 9, 9)) << "reminderSecond";
    QTest::newRow("no deadline") << QVariant() << false << QVariant() << "reminderNoDeadline";
}

// In the 360-pixel window each reminder list opens wholly inside the window.
void TestTaskEditorScreen::reminderListsStayInsideTheWindow() {
    QFETCH(QVariant, deadline);
    QFETCH(bool, allDay);
    QFETCH(QVariant, reminder);
    QFETCH(QString, dropdown);
    EditorScreen s;
    s.window.view.resize(360, 700);
    TaskCreateOptions o;
    if (deadline.isValid())
        o.deadline = deadline.toDateTime();
    o.deadlineIsDateOnly = allDay;
    if (reminder.isValid())
        o.reminderAt = reminder.toDateTime();
    const Task task = await(s.store.repo.create(u"Call the dentist"_s, o));
    auto editing = s.editor.showTaskEditSheet(task);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QTRY_VERIFY(s.window.item(dropdown) && s.window.item(dropdown)->isVisible());
    QVERIFY(s.window.click(dropdown));
    auto *popup = s.window.item(dropdown)->property("popup").value<QObject *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    auto *box = popup->property("background").value<QQuickItem *>();
    QVERIFY(box);
    const QRectF list = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    const QRectF window(0, 0, s.window.view.width(), s.window.view.height());
    QVERIFY2(window.contains(list),
             qPrintable(u"%1,%2 %3x%4"_s.arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height())));
    QVERIFY(list.width() >= 150);
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    await(std::move(editing));
}

// The host keeps one sheet and opens it for every editor: each opening shows its own task with
// fresh fields, whatever the last one left typed, undoable, scrolled, open or focused.
void TestTaskEditorScreen::keptSheetStartsEachEditorAfresh() {
    EditorScreen s;
    TaskCreateOptions withDetails;
    withDetails.notes = u"Alpha notes"_s;
    withDetails.estimatedPomodoros = 3;
    withDetails.deadline = local(2030, 5, 10, 9);
    const Task alpha = await(s.store.repo.create(u"#home Alpha"_s, withDetails));
    const Task beta = await(s.store.repo.create(u"Beta"_s));

    auto first = s.editor.showTaskEditSheet(alpha);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QObject *const sheet = s.window.object(u"taskEditSheet"_s);
    QCOMPARE(s.window.text(u"titleField"_s), u"#home Alpha"_s);
    QCOMPARE(s.window.text(u"notesField"_s), u"Alpha notes"_s);
    QCOMPARE(s.window.text(u"estimateValue"_s), u"3"_s);
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    s.window.type(" typed");
    QVERIFY(s.window.click(u"estimatePlus"_s));
    QVERIFY(s.window.click(u"notesField"_s));
    QTRY_VERIFY(s.window.item(u"notesField"_s)->hasActiveFocus());
    QTest::keyClick(&s.window.view, Qt::Key_End, Qt::ControlModifier);
    s.window.type(" more");
    QCOMPARE(s.window.text(u"notesField"_s), u"Alpha notes more"_s);
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    await(std::move(first));
    QTRY_VERIFY(s.window.gone(u"taskEditSheet"_s));

    // Another task in the same sheet: its own texts, the caret in the title, nothing to undo.
    auto second = s.editor.showTaskEditSheet(beta);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.object(u"taskEditSheet"_s), sheet);
    QCOMPARE(s.window.text(u"editorHeader"_s), u"Edit todo"_s);
    QCOMPARE(s.window.text(u"titleField"_s), u"Beta"_s);
    QCOMPARE(s.window.text(u"notesField"_s), QString());
    QCOMPARE(s.window.text(u"estimateValue"_s), u"Not set"_s);
    QCOMPARE(s.window.text(u"scheduleSummary"_s), u"Not set"_s);
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    QVERIFY(!s.window.item(u"notesField"_s)->hasActiveFocus());
    QCOMPARE(s.window.titleText()->property("cursorPosition").toInt(), 0);
    QTest::keyClick(&s.window.view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.window.text(u"titleField"_s), u"Beta"_s);
    // Notes typed and taken back again leave the same empty text as the next task's.
    QVERIFY(s.window.click(u"notesField"_s));
    QTRY_VERIFY(s.window.item(u"notesField"_s)->hasActiveFocus());
    s.window.type("x");
    QTest::keyClick(&s.window.view, Qt::Key_Backspace);
    QCOMPARE(s.window.text(u"notesField"_s), QString());
    QVERIFY(s.window.click(u"editorClose"_s));
    await(std::move(second));
    QTRY_VERIFY(s.window.gone(u"taskEditSheet"_s));

    auto third = s.editor.showTaskEditSheet(beta);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.object(u"taskEditSheet"_s), sheet);
    QVERIFY(s.window.click(u"notesField"_s));
    QTRY_VERIFY(s.window.item(u"notesField"_s)->hasActiveFocus());
    QTest::keyClick(&s.window.view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.window.text(u"notesField"_s), QString());
    QVERIFY(s.window.click(u"editorClose"_s));
    await(std::move(third));
    QTRY_VERIFY(s.window.gone(u"taskEditSheet"_s));

    // A new subtask and then a new task, in the same sheet, with empty fields; nothing of the
    // edits above was stored.
    auto sub = s.editor.showTaskEditSheet(std::nullopt, alpha.id);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.object(u"taskEditSheet"_s), sheet);
    QCOMPARE(s.window.text(u"editorHeader"_s), u"Plant a sub-todo"_s);
    QVERIFY(!s.window.titleHasTags());
    QCOMPARE(s.window.text(u"titleField"_s), QString());
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    await(std::move(sub));
    QTRY_VERIFY(s.window.gone(u"taskEditSheet"_s));
    auto fresh = s.editor.showTaskEditSheet();
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.text(u"editorHeader"_s), u"Plant a todo"_s);
    QVERIFY(s.window.titleHasTags());
    QCOMPARE(s.window.text(u"titleField"_s), QString());
    QCOMPARE(s.window.text(u"notesField"_s), QString());
    QTRY_VERIFY(s.window.titleText()->hasActiveFocus());
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    await(std::move(fresh));
    const Task stored = s.store.row(alpha.id);
    QCOMPARE(stored.title, u"Alpha"_s);
    QCOMPARE(stored.notes, std::optional<QString>(u"Alpha notes"_s));
    QCOMPARE(stored.estimatedPomodoros, std::optional<qint64>(3));
}

// An editor replaced while its sheet shows a dialog (a link that opens another task): the dialog
// goes with the sheet, and the next task opens in a sheet of its own while the kept one fades.
void TestTaskEditorScreen::keptSheetTakesItsPopupsAlongWhenReplaced() {
    EditorScreen s;
    const Task alpha = await(s.store.repo.create(u"Alpha"_s));
    const Task beta = await(s.store.repo.create(u"Beta"_s));
    auto first = s.editor.showTaskEditSheet(alpha);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QVERIFY(s.window.click(u"editorDelete"_s));
    QTRY_VERIFY(s.window.opened(u"deleteDialog"_s));
    QObject *dialog = s.window.object(u"deleteDialog"_s);

    QObject *kept = s.window.object(u"taskEditSheet"_s);
    QPointer<TaskEditSheetState> firstEditor = s.editor.current();
    QVERIFY(firstEditor);

    auto second = s.editor.showTaskEditSheet(beta);
    await(std::move(first));
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // The replaced editor lasts as long as its sheet shows it, and goes once the sheet has gone.
    bool freedEarly = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const bool shown = kept->property("visible").toBool();
            freedEarly = freedEarly || (shown && !firstEditor);
            return !shown;
        },
        5000));
    QVERIFY(!freedEarly);
    QTRY_VERIFY(!firstEditor);
    QTRY_COMPARE(s.editor.current() ? s.editor.current()->existing()->id : QString(), beta.id);
    // The other sheet, the one shown.
    QQuickItem *title = nullptr;
    QTRY_VERIFY((title = s.window.shownItem(u"tagFieldEdit"_s)) != nullptr);
    QCOMPARE(title->property("text").toString(), u"Beta"_s);
    QTRY_VERIFY(title->hasActiveFocus());
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    await(std::move(second));
    QVERIFY(!s.store.row(alpha.id).deletedAt);

    // Once both have gone, the kept sheet serves the next edit again.
    QTRY_VERIFY(s.window.gone(u"taskEditSheet"_s));
    auto third = s.editor.showTaskEditSheet(alpha);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    QCOMPARE(s.window.text(u"titleField"_s), u"Alpha"_s);
    QVERIFY(!dialog->property("visible").toBool());
    QPointer<TaskEditSheetState> thirdEditor = s.editor.current();
    QVERIFY(thirdEditor);
    QTest::keyClick(&s.window.view, Qt::Key_Escape);
    await(std::move(third));
    // Closed with no editor after it, it is freed all the same.
    QTRY_VERIFY(!thirdEditor);
}

// A host may free the editor the moment it closes (before anything queued for the editor has
// run): whoever asked for it still learns that it has closed.
void TestTaskEditorScreen::requestEndsWhenItsEditorIsFreedAsItCloses() {
    EditorScreen s;
    const Task alpha = await(s.store.repo.create(u"Alpha"_s));
    auto shown = s.editor.showTaskEditSheet(alpha);
    QTRY_VERIFY(s.window.opened(u"taskEditSheet"_s));
    TaskEditSheetState *editor = s.editor.current();
    QVERIFY(editor);
    QObject *sheet = s.window.object(u"taskEditSheet"_s);
    QVERIFY(sheet);
    QObject::connect(editor, &TaskEditSheetState::closed, editor, [&s, sheet, editor] {
        sheet->setProperty("editor", QVariant::fromValue<QObject *>(s.editor.restingEditor()));
        delete editor;
    });
    editor->close();
    await(std::move(shown), 5000);
    QVERIFY(!s.editor.current());
}

QTEST_MAIN(TestTaskEditorScreen)
#include "tst_task_editor_screen.moc"
