#include "app/main_shell_controller.h"
#include "app/main_shell_wiring.h"
#include "core/find_named.h"
#include "core/notification_service.h"
#include "core/slice_incubation_controller.h"
#include "core/strings.h"
#include "core/theme/theme.h"
#include "features/tasks/task_edit_sheet_opener.h"
#include "features/timer/timer_view_model.h"
#include "support/qml_warnings.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(QuillmerePlugin)

namespace {

// The root view as start-up shows it, over a shell whose services are stand-ins.
struct RootView {
    explicit RootView(std::optional<int> pending = std::nullopt, const QString &locale = QStringLiteral("en"),
                      std::optional<UpdateOffer> offer = std::nullopt)
        : strings(locale), pendingTab(pending), updateOffer(std::move(offer)) {
        settings.locale = locale;
        MainShellController::Services s;
        s.settings = [this] { return settings; };
        s.strings = &strings;
        s.notifications = &notifications;
        s.pendingTab = [this] { return pendingTab; };
        s.setPendingTab = [this](std::optional<int> tab) { pendingTab = tab; };
        s.timer = [this] { return timerSnapshot; };
        s.startTimer = [this] { ++starts; };
        s.restAgain = [this] { ++restAgains; };
        s.quit = [] {};
        if (updateOffer)
            s.checkForUpdate = [this]() -> QCoro::Task<std::optional<UpdateOffer>> { co_return updateOffer; };
        shell = std::make_unique<MainShellController>(std::move(s));
        timer = std::make_unique<TimerViewModel>();

        engine.addImportPath(QStringLiteral("qrc:/"));
        RunInstance<Strings>::set(&strings);
        RunInstance<TaskEditSheetOpener>::set(&editor);
        engine.load(QUrl(QStringLiteral("qrc:/Quillmere/app/Main.qml")));
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return;
        window->resize(360, 700);
        window->show();
        shell->attachWindow(window);
        showMainShell(window, shell.get(), timer.get(), nullptr);
    }

    // The tabs are built in slices over the frames after the first: a route that ends before
    // they are whole finishes them, as the app does when it ends.
    ~RootView() { SliceIncubationController::finishViews(engine, {}, QDeadlineTimer(30000)); }

    template <typename T = QQuickItem> T *find(const char *name) const {
        return window ? qobject_cast<T *>(findNamed(window->contentItem(), QString::fromLatin1(name)))
                      : nullptr;
    }
    QQuickItem *pages() const { return find("tabPages"); }
    int pageIndex() const { return pages() ? pages()->property("currentIndex").toInt() : -1; }
    QQuickItem *focus() const { return window ? window->activeFocusItem() : nullptr; }
    bool focusIn(const char *name) const {
        for (QQuickItem *it = focus(); it; it = it->parentItem())
            if (it->objectName() == QLatin1String(name))
                return true;
        return false;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.data(), Qt::Key(key), modifiers);
    }
    // Presses Tab until the item called `name` has the focus (at most a round of 30).
    bool tabTo(const char *name) {
        for (int i = 0; i < 30; ++i) {
            if (focusIn(name))
                return true;
            key(Qt::Key_Tab);
        }
        return focusIn(name);
    }
    void click(QQuickItem *item) {
        QVERIFY(item);
        window->grabWindow();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }

    AppSettings settings;
    Strings strings;
    NotificationService notifications;
    std::optional<int> pendingTab;
    std::optional<UpdateOffer> updateOffer;
    MainShellController::TimerSnapshot timerSnapshot;
    int starts = 0;
    int restAgains = 0;
    std::unique_ptr<MainShellController> shell;
    std::unique_ptr<TimerViewModel> timer;
    // The run's editor, with no store behind it.
    TaskEditSheetOpener editor{TaskEditServices{}};
    QQmlApplicationEngine engine;
    QPointer<QQuickWindow> window;
};

} // namespace

class TestMainShellView : public QObject {
    Q_OBJECT
private slots:
    void init() { failOnQmlWarnings(); }
    void initTestCase();
    void showsTheThreeTabsAndStartsAtTheFirstFrame();
    void theOtherTabsAreBuiltOneAtATime();
    void firstFrameViewsCompile_data();
    void firstFrameViewsCompile();
    void firstFrameViewsAreTheOnesTheShellBuilds();
    void initialOpenLinkSelectsItsTabAtTheFirstFrame();
    void bottomBarSwitchesTabs();
    void bottomBarFollowsThePosition();
    void historyModeBarMarksTheMode_data();
    void historyModeBarMarksTheMode();
    void breakEndDialog_data();
    void breakEndDialog();
    void updatePromptKeepsALongVersionNameInItsBox_data();
    void updatePromptKeepsALongVersionNameInItsBox();
    void settingsPageOpensAndCloses();
    void keyboardStaysInTheShownTab();
    void settingsPageByKeys();
    void messageBarShowsReminders();
    void themeFollowsTheSettings();
};

void TestMainShellView::initTestCase() {
    Theme::installApplicationFont();
}

void TestMainShellView::showsTheThreeTabsAndStartsAtTheFirstFrame() {
    RootView view;
    QVERIFY(view.window);
    // The tab shown is there for the first frame; the others are built after it.
    QVERIFY(view.find("taskListScreen"));
    QTRY_VERIFY(view.shell->started());
    QTRY_VERIFY(view.find("timerScreen"));
    QTRY_VERIFY(view.find("historyScreen"));
    QCOMPARE(view.pageIndex(), 0);
    QCOMPARE(qobject_cast<QQuickItem *>(findNamed(view.find("bottomBarItem1"), QStringLiteral("label")))
                 ->property("text")
                 .toString(),
             QStringLiteral("Tomato"));
}

// After the first frame the tabs not shown are built one after the other, each over the frames
// that follow, so that the window answers in between: never two at once, and the next only once
// the one before is whole.
void TestMainShellView::theOtherTabsAreBuiltOneAtATime() {
    RootView view;
    QVERIFY(view.window);
    QObject *timerPage = view.find<QObject>("timerPage");
    QObject *historyPage = view.find<QObject>("historyPage");
    QVERIFY(timerPage && historyPage);
    // Loader.Ready is 1, Loader.Loading 2.
    const auto status = [](QObject *page) { return page->property("status").toInt(); };
    bool together = false;
    QStringList order;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, this, [&] {
        together = together || (status(timerPage) == 2 && status(historyPage) == 2);
        if (status(timerPage) == 1 && !order.contains(QStringLiteral("timer")))
            order << QStringLiteral("timer");
        if (status(historyPage) == 1 && !order.contains(QStringLiteral("history")))
            order << QStringLiteral("history");
    });
    poll.start();
    QTRY_VERIFY(view.shell->started());
    QTRY_COMPARE(order.size(), 2);
    QVERIFY(!together);
    QCOMPARE(order, (QStringList{"timer", "history"}));
}

void TestMainShellView::firstFrameViewsCompile_data() {
    QTest::addColumn<bool>("quickAdd");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("views");
    QTest::newRow("quick-add card") << true << 0 << 2;
    QTest::newRow("task tab") << false << 0 << 3;
    QTest::newRow("timer tab") << false << 1 << 3;
    QTest::newRow("history tab") << false << 2 << 3;
}

void TestMainShellView::firstFrameViewsCompile() {
    QFETCH(bool, quickAdd);
    QFETCH(int, tab);
    QFETCH(int, views);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const QList<QUrl> urls = firstFrameViews(quickAdd, tab);
    QCOMPARE(urls.size(), views);
    compileAhead(&engine, urls);
    const QList<QQmlComponent *> compiling = engine.findChildren<QQmlComponent *>();
    QCOMPARE(compiling.size(), views);
    for (QQmlComponent *component : compiling) {
        QTRY_VERIFY(!component->isLoading());
        QVERIFY2(component->isReady(), qPrintable(component->errorString()));
        QVERIFY(urls.contains(component->url()));
    }
}

void TestMainShellView::firstFrameViewsAreTheOnesTheShellBuilds() {
    RootView view;
    QVERIFY(view.window);
    const auto sourceOf = [&](const char *screen) {
        QQuickItem *item = view.find(screen);
        return item && item->parentItem() ? item->parentItem()->property("source").toUrl() : QUrl();
    };
    QCOMPARE(firstFrameViews(false, 0),
             (QList<QUrl>{qmlContext(view.window)->baseUrl(),
                          view.find("shellLoader")->property("source").toUrl(), sourceOf("taskListScreen")}));
    // The other two tabs are built in the background, in no fixed order.
    QTRY_VERIFY(view.find("historyScreen") && view.find("timerScreen"));
    QCOMPARE(firstFrameViews(false, 1).constLast(), sourceOf("timerScreen"));
    QCOMPARE(firstFrameViews(false, 2).constLast(), sourceOf("historyScreen"));
}

void TestMainShellView::initialOpenLinkSelectsItsTabAtTheFirstFrame() {
    // An "open" link that launched the app left tab 2 pending before the shell existed.
    RootView view(2);
    QCOMPARE(view.shell->currentTab(), 0);
    QTRY_VERIFY(view.shell->started());
    QCOMPARE(view.shell->currentTab(), 2);
    QTRY_COMPARE(view.pageIndex(), 2);
    QTRY_COMPARE(view.pendingTab, std::nullopt);
}

void TestMainShellView::bottomBarSwitchesTabs() {
    RootView view;
    QTRY_VERIFY(view.shell->started());
    view.click(view.find("bottomBarItem2"));
    QCOMPARE(view.shell->currentTab(), 2);
    QTRY_COMPARE(view.pageIndex(), 2);
    // The bar follows the page animation to its end.
    QTRY_COMPARE(view.find("bottomBar")->property("position").toReal(), 2.0);

    // The shell switching (a finished period) moves the pages too.
    view.shell->setCurrentTab(1);
    QTRY_COMPARE(view.pageIndex(), 1);
}

void TestMainShellView::bottomBarFollowsThePosition() {
    RootView view;
    QTRY_VERIFY(view.shell->started());
    QQuickItem *bar = view.find("bottomBar");
    bar->setProperty("position", 0.5);
    const auto part = [&](int item, const char *name) {
        return qobject_cast<QQuickItem *>(
            findNamed(view.find(QStringLiteral("bottomBarItem%1").arg(item).toLatin1().constData()),
                      QString::fromLatin1(name)));
    };
    QCOMPARE(part(0, "pill")->property("color").value<QColor>().alpha(), 15);
    QCOMPARE(part(1, "pill")->property("color").value<QColor>().alpha(), 15);
    QCOMPARE(part(2, "pill")->property("color").value<QColor>().alpha(), 0);
    QCOMPARE(part(0, "icon")->opacity(), 0.775);
    QCOMPARE(part(1, "icon")->opacity(), 0.775);
    QCOMPARE(part(2, "icon")->opacity(), 0.55);
}

void TestMainShellView::historyModeBarMarksTheMode_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("other");
    QTest::newRow("en") << "en"
                        << "zh";
    QTest::newRow("zh") << "zh"
                        << "en";
}

// The history tab is built after the first frame, over several frames, as the app builds it; its
// mode bar then marks the mode its body shows, in view, and keeps doing so when the language
// changes.
void TestMainShellView::historyModeBarMarksTheMode() {
    QFETCH(QString, locale);
    QFETCH(QString, other);
    RootView view(std::nullopt, locale);
    QTRY_VERIFY(view.shell->started());
    QTRY_VERIFY(view.find("historyScreen"));
    view.click(view.find("bottomBarItem2"));
    QTRY_COMPARE(view.pageIndex(), 2);
    // The pages have slid to the tab, so clicks land where its items are drawn.
    QTRY_COMPARE(view.find("bottomBar")->property("position").toReal(), 2.0);
    QObject *model = view.find("historyScreen")->property("model").value<QObject *>();
    QVERIFY(model);
    QQuickItem *bar = view.find("modeSelector");
    QVERIFY(bar);
    const auto marked = [&](int mode) {
        QQuickItem *tab = view.find(QStringLiteral("modeTab%1").arg(mode).toLatin1().constData());
        if (!tab || bar->property("currentIndex").toInt() != mode || !tab->property("checked").toBool())
            return false;
        for (int i = 0; i < 6; ++i) {
            QQuickItem *t = view.find(QStringLiteral("modeTab%1").arg(i).toLatin1().constData());
            if (i != mode && (!t || t->property("checked").toBool()))
                return false;
        }
        const QRectF shown = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        const QRectF r = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height()));
        return r.left() >= shown.left() - 0.5 && r.right() <= shown.right() + 0.5;
    };
    const int mode = model->property("mode").toInt();
    QCOMPARE(mode, 0);
    QTRY_VERIFY(marked(mode));

    view.strings.setLocaleName(other);
    QTRY_COMPARE(view.find("modeTab0")->property("text").toString(),
                 other == QLatin1String("zh") ? QStringLiteral("日") : QStringLiteral("Day"));
    QTRY_VERIFY(marked(mode));

    // Another mode chosen with the mouse stays marked through a language switch too.
    view.click(view.find("modeTab1"));
    QTRY_COMPARE(model->property("mode").toInt(), 1);
    QTRY_VERIFY(marked(1));
    view.strings.setLocaleName(locale);
    QTRY_COMPARE(view.find("modeTab1")->property("text").toString(),
                 locale == QLatin1String("zh") ? QStringLiteral("周") : QStringLiteral("Week"));
    QTRY_VERIFY(marked(1));
}

void TestMainShellView::breakEndDialog_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("rest a bit more") << QStringLiteral("restAgainButton");
    QTest::newRow("start next pomodoro") << QStringLiteral("startNextButton");
}

void TestMainShellView::breakEndDialog() {
    QFETCH(QString, button);
    RootView view;
    QTRY_VERIFY(view.shell->started());
    view.timerSnapshot.breakEndedTick = 1;
    view.shell->onTimerStateChanged();
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = view.find<QObject>("breakEndDialog")));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(view.shell->focusLocked());
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Break finished"));

    auto *target = qobject_cast<QQuickItem *>(findNamed(dialog, button));
    QVERIFY(target);
    QMetaObject::invokeMethod(target, "clicked");
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(view.restAgains, button == QLatin1String("restAgainButton") ? 1 : 0);
    QCOMPARE(view.starts, button == QLatin1String("startNextButton") ? 1 : 0);
    QVERIFY(!view.shell->breakEndDialogOpen());
    QVERIFY(!view.shell->focusLocked());
}

void TestMainShellView::updatePromptKeepsALongVersionNameInItsBox_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("zh") << QStringLiteral("zh");
}

// The version name comes from the download host and can be as long as a manifest allows: the
// prompt shows its start in a few lines, and the dialog with its buttons stays in the window.
void TestMainShellView::updatePromptKeepsALongVersionNameInItsBox() {
    QFETCH(QString, locale);
    RootView view(std::nullopt, locale, UpdateOffer{9, QString(8000, u'D')});
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = view.find<QObject>("updateDialog")));
    QTRY_VERIFY(dialog->property("opened").toBool());
    auto *message = qobject_cast<QQuickItem *>(findNamed(dialog, QStringLiteral("updateMessage")));
    QVERIFY(message);
    view.window->grabWindow();
    QVERIFY(message->property("truncated").toBool());
    QVERIFY(message->property("lineCount").toInt() <= 4);
    QVERIFY(dialog->property("height").toReal() < view.window->height() / 2);
    for (const char *name : {"updateMessage", "updateSkipButton", "updateDownloadButton"}) {
        auto *item = qobject_cast<QQuickItem *>(findNamed(dialog, QString::fromLatin1(name)));
        QVERIFY(item);
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(QRectF(0, 0, view.window->width(), view.window->height()).contains(box), name);
    }
    if (const QString dir = qEnvironmentVariable("QLM_WALK_SHOTS"); !dir.isEmpty())
        view.window->grabWindow().save(QDir(dir).filePath("update_prompt_" + locale + ".png"));
}

void TestMainShellView::settingsPageOpensAndCloses() {
    RootView view;
    QTRY_VERIFY(view.shell->started());
    // The task tab's settings button asks the shell, which pushes the page over it.
    QQuickItem *tasks = view.find("taskListScreen");
    QVERIFY(tasks);
    QMetaObject::invokeMethod(tasks, "settingsRequested");
    QObject *navigator = view.find<QObject>("appNavigator");
    QTRY_COMPARE(navigator->property("depth").toInt(), 1);
    QObject *page = navigator->property("currentItem").value<QObject *>();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("settingsScreen"));
    QTRY_VERIFY(!navigator->property("busy").toBool());
    QMetaObject::invokeMethod(page, "closeRequested");
    QTRY_COMPARE(navigator->property("depth").toInt(), 0);
}

void TestMainShellView::keyboardStaysInTheShownTab() {
    RootView view;
    QTRY_VERIFY(view.shell->started());
    QTRY_VERIFY(view.find("timerScreen") && view.find("historyScreen"));
    // At start the task tab's add field has the focus.
    QTRY_VERIFY(view.focusIn("addTaskField"));

    // Tab and Shift+Tab go round the task tab and the bar, never into a hidden tab.
    const auto walk = [&](int key, Qt::KeyboardModifiers modifiers, const char *shownTab) {
        QSet<QString> seen;
        for (int i = 0; i < 14; ++i) {
            view.key(key, modifiers);
            QVERIFY(view.focus());
            for (const char *tab : {"taskListScreen", "timerScreen", "historyScreen"})
                if (qstrcmp(tab, shownTab) != 0)
                    QVERIFY2(!view.focusIn(tab), qPrintable(view.focus()->objectName()));
            for (const char *name : {"bottomBarItem0", "bottomBarItem1", "bottomBarItem2", "addTaskField"})
                if (view.focusIn(name))
                    seen << QString::fromLatin1(name);
        }
        QVERIFY(seen.contains(QStringLiteral("bottomBarItem1")));
    };
    walk(Qt::Key_Tab, {}, "taskListScreen");
    walk(Qt::Key_Backtab, {}, "taskListScreen");
    walk(Qt::Key_Tab, Qt::ShiftModifier, "taskListScreen");

    // Space on the bar's timer button shows the timer tab, whose first control takes the focus.
    QVERIFY(view.tabTo("bottomBarItem1"));
    view.key(Qt::Key_Space);
    QTRY_COMPARE(view.pageIndex(), 1);
    QTRY_VERIFY(view.focusIn("startButton"));
    // Once the pages have slid over, the task tab is out of the focus chain.
    QTRY_COMPARE(view.find("bottomBar")->property("position").toReal(), 1.0);
    walk(Qt::Key_Tab, {}, "timerScreen");

    // Enter on the bar's task button: the add field has the focus again.
    QVERIFY(view.tabTo("bottomBarItem0"));
    view.key(Qt::Key_Return);
    QTRY_COMPARE(view.pageIndex(), 0);
    QTRY_VERIFY(view.focusIn("addTaskField"));
}

void TestMainShellView::settingsPageByKeys() {
    RootView view;
    QTRY_VERIFY(view.shell->started());
    QTRY_VERIFY(view.focusIn("addTaskField"));
    QVERIFY(view.tabTo("settingsButton"));
    view.key(Qt::Key_Space);
    QObject *navigator = view.find<QObject>("appNavigator");
    QTRY_COMPARE(navigator->property("depth").toInt(), 1);
    QTRY_VERIFY(!navigator->property("busy").toBool());
    // Tab stays on the page: the shell under it takes no focus.
    QTRY_VERIFY(view.focusIn("settingsScreen"));
    for (int i = 0; i < 10; ++i) {
        view.key(Qt::Key_Tab);
        QVERIFY(view.focusIn("settingsScreen"));
    }
    // Escape closes it and the settings button has the focus again.
    view.key(Qt::Key_Escape);
    QTRY_COMPARE(navigator->property("depth").toInt(), 0);
    QTRY_VERIFY(view.focusIn("settingsButton"));
}

void TestMainShellView::messageBarShowsReminders() {
    RootView view;
    QTRY_VERIFY(view.shell->started());
    MessageArea *area = notificationService().messengerKey.messageArea();
    QVERIFY(area);
    QQuickItem *box = view.find("messageBox");
    QQuickItem *text = view.find("messageText");
    QVERIFY(!box->isVisible());
    area->showMessage(QStringLiteral("first &lt;b&gt;"), 150);
    area->showMessage(QStringLiteral("second"), 150);
    QVERIFY(box->isVisible());
    QCOMPARE(text->property("text").toString(), QStringLiteral("first &lt;b&gt;"));
    QTRY_COMPARE(text->property("text").toString(), QStringLiteral("second"));
    QTRY_VERIFY(!box->isVisible());

    // Gone with the view: the key never points at a destroyed bar.
    delete view.window;
    QCOMPARE(notificationService().messengerKey.messageArea(), nullptr);
}

void TestMainShellView::themeFollowsTheSettings() {
    RootView view;
    QTRY_VERIFY(view.shell->started());
    auto *theme = view.engine.singletonInstance<Theme *>(qmlTypeId("Quillmere", 1, 0, "Theme"));
    QVERIFY(theme);
    view.settings.themeMode = ThemeMode::dark;
    view.shell->onSettingsChanged();
    QCOMPARE(theme->themeMode(), QStringLiteral("dark"));
    QTRY_VERIFY(theme->isDark());
}

QTEST_MAIN(TestMainShellView)
#include "tst_main_shell_view.moc"
