import QtQuick
import QtQml.Models
import Quillmere

// The main window's content: the three tabs (tasks, timer, history) above the animated bottom
// bar, the break-end dialog and the attribution sheet. What happens when lives in the controllers.
Item {
    id: shell
    objectName: "mainShell"

    required property MainShellController controller
    required property TimerViewModel timer
    // Shows the attribution sheet of a finished tomato; none: no sheet opens.
    property AttributionSheetDriver attribution: null
    readonly property real bottomBarHeight: bar.height
    // The task tab's settings button was pressed.
    signal settingsRequested

    // Builds a tab's screen once; `later` lets it build over the coming frames.
    function loadTab(index, later) {
        const page = [taskPage, timerPage, historyPage][index];
        if (!page || page.source.toString() !== "")
            return;
        page.asynchronous = later;
        // The task tab makes its rows out of view only once the first frame is out.
        if (index === 0)
            page.setSource("../features/tasks/TaskListScreen.qml", {buildAhead: shell.controller.started});
        else if (index === 1)
            page.setSource("../features/timer/TimerScreen.qml", {timer: shell.timer});
        else
            page.setSource("../features/history/HistoryScreen.qml");
    }
    // The tabs not built yet, one after another: each over the frames that follow (loaded
    // asynchronously), the next only once the one before is whole and the window has had a
    // moment, so that a tap or a key in between is answered at once.
    property var tabsToBuild: []
    function loadAllTabs() {
        tabsToBuild = [0, 1, 2];
        buildNextTab();
    }
    function buildNextTab() {
        while (tabsToBuild.length > 0) {
            const index = tabsToBuild.shift();
            const page = [taskPage, timerPage, historyPage][index];
            if (page.source.toString() !== "")
                continue;
            loadTab(index, true);
            return;
        }
    }
    Timer {
        id: nextTabSlice
        interval: 50
        onTriggered: shell.buildNextTab()
    }

    // The tab shown gets the keyboard focus on its first control (the task tab: its add field),
    // at start and after every switch; a tab still being built takes it once it is there.
    property int focusPending: -1
    function focusTab(index) {
        const page = [taskPage, timerPage, historyPage][index];
        if (!page)
            return;
        if (page.status !== Loader.Ready || !page.item) {
            focusPending = index;
            return;
        }
        focusPending = -1;
        const first = page.nextItemInFocusChain(true);
        for (let it = first; it; it = it.parent)
            if (it === page) {
                first.forceActiveFocus(Qt.OtherFocusReason);
                return;
            }
    }
    function pageLoaded(index) {
        if (focusPending === index && pages.currentIndex === index)
            focusTab(index);
        if (tabsToBuild.length > 0)
            nextTabSlice.restart();
    }

    // Dialogs and sheets are built on first use.
    property var breakEndDialog: null
    property var updateDialog: null
    property var attributionSheet: null
    // The view in `url`, ready to build; null (with a warning) when it cannot load.
    function loadComponent(url) {
        const component = Qt.createComponent(url);
        if (component.status !== Component.Ready) {
            console.warn("Could not build " + url + ": " + component.errorString());
            return null;
        }
        return component;
    }
    function build(url, properties) {
        const component = loadComponent(url);
        return component ? component.createObject(shell, properties) : null;
    }
    function openBreakEndDialog() {
        if (!breakEndDialog) {
            breakEndDialog = build("BreakEndDialog.qml", {objectName: "breakEndDialog",
                                                          hostWidth: Qt.binding(() => shell.width)});
            if (!breakEndDialog)
                return;
            breakEndDialog.restAgain.connect(() => shell.controller.restAgain());
            breakEndDialog.startNext.connect(() => shell.controller.startNextPomodoro());
            // The dialog can finish closing while the window is torn down, after the controller.
            breakEndDialog.closed.connect(() => { if (shell.controller) shell.controller.breakEndDialogClosed(); });
        }
        breakEndDialog.open();
    }
    function askUpdate(title, message, skipText, laterText, downloadText) {
        if (!updateDialog) {
            updateDialog = build("UpdateDialog.qml", {objectName: "updateDialog",
                                                      hostWidth: Qt.binding(() => shell.width)});
            if (!updateDialog)
                return;
            updateDialog.answered.connect(choice => shell.controller.answerUpdatePrompt(choice));
        }
        updateDialog.ask(title, message, skipText, laterText, downloadText);
    }
    // The attribution sheet is built in slices between frames (built in one turn, it held the
    // window for 30 ms and more as a tomato ended), and opens once it is whole.
    property var attributionIncubator: null
    function showAttributionSheet() {
        const sheetController = shell.attribution ? shell.attribution.sheet : null;
        if (attributionSheet || attributionIncubator || !sheetController)
            return;
        const url = "AttributionSheet.qml";
        const component = loadComponent(url);
        if (!component)
            return;
        const incubator = component.incubateObject(shell, {controller: sheetController});
        if (!incubator) {
            console.warn("Could not build " + url);
            return;
        }
        const built = () => {
            attributionIncubator = null;
            if (incubator.status !== Component.Ready) {
                console.warn("Could not build " + url + ": " + component.errorString());
                return;
            }
            attributionSheet = incubator.object;
            // Opens itself whenever its controller is set, closes when it goes; the tomato may
            // have been settled elsewhere while the sheet was being built.
            attributionSheet.controller = Qt.binding(() => shell.attribution ? shell.attribution.sheet : null);
            if (attributionSheet.controller)
                attributionSheet.open();
        };
        if (incubator.status !== Component.Loading) {
            built();
            return;
        }
        attributionIncubator = incubator;
        incubator.onStatusChanged = status => {
            if (status !== Component.Loading)
                built();
        };
    }
    onAttributionChanged: showAttributionSheet()
    Component.onCompleted: showAttributionSheet()

    Connections {
        target: shell.attribution
        function onSheetChanged() {
            shell.showAttributionSheet();
        }
    }

    ListView {
        id: pages
        objectName: "tabPages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bar.top
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 250
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: Math.max(0, width * 3)
        clip: true
        // Tab position while tabs change or are dragged: 0 to 2.
        readonly property real position: width > 0 ? (contentX - originX) / width : currentIndex

        // The tab shown first is built with the shell; the others after the first frame (or at
        // once when the user goes there), so that start-up pays only for what it shows.
        model: ObjectModel {
            Loader {
                id: taskPage
                objectName: "taskPage"
                width: pages.width
                height: pages.height
                // A screen built over several frames shows and takes input only once it is whole,
                // and only the selected tab takes the focus and the keys: Tab never walks into a
                // hidden one, nor into the one sliding out.
                readonly property bool ready: status === Loader.Ready
                visible: ready
                enabled: ready && pages.currentIndex === 0
                onLoaded: shell.pageLoaded(0)
            }
            Loader {
                id: timerPage
                objectName: "timerPage"
                width: pages.width
                height: pages.height
                // A screen built over several frames shows and takes input only once it is whole,
                // and only the selected tab takes the focus and the keys: Tab never walks into a
                // hidden one, nor into the one sliding out.
                readonly property bool ready: status === Loader.Ready
                visible: ready
                enabled: ready && pages.currentIndex === 1
                onLoaded: shell.pageLoaded(1)
            }
            Loader {
                id: historyPage
                objectName: "historyPage"
                width: pages.width
                height: pages.height
                // A screen built over several frames shows and takes input only once it is whole,
                // and only the selected tab takes the focus and the keys: Tab never walks into a
                // hidden one, nor into the one sliding out.
                readonly property bool ready: status === Loader.Ready
                visible: ready
                enabled: ready && pages.currentIndex === 2
                onLoaded: shell.pageLoaded(2)
            }
        }

        Component.onCompleted: {
            currentIndex = shell.controller.currentTab;
            shell.loadTab(currentIndex, false);
            positionViewAtIndex(currentIndex, ListView.Beginning);
            if (shell.controller.started)
                shell.loadAllTabs();
            shell.focusTab(currentIndex);
        }
        onCurrentIndexChanged: {
            shell.controller.currentTab = currentIndex;
            shell.loadTab(currentIndex, false);
            // After the pages' bindings have followed the new index (the tab is enabled then).
            Qt.callLater(shell.focusTab, currentIndex);
        }
    }

    Connections {
        target: shell.controller
        function onCurrentTabChanged() {
            pages.currentIndex = shell.controller.currentTab;
        }
        function onStartedChanged() {
            if (!shell.controller.started)
                return;
            if (taskPage.item)
                taskPage.item.buildAhead = true;
            shell.loadAllTabs();
        }
        function onBreakEndDialogRequested() {
            shell.openBreakEndDialog();
        }
        function onUpdatePromptRequested(title, message, skipText, laterText, downloadText) {
            shell.askUpdate(title, message, skipText, laterText, downloadText);
        }
    }

    Connections {
        target: taskPage.item
        ignoreUnknownSignals: true
        function onSettingsRequested() {
            shell.settingsRequested();
        }
    }

    // The task rows open the task editor.
    Connections {
        target: taskPage.item
        ignoreUnknownSignals: true
        function onEditTaskRequested(taskId) {
            TaskEditSheetOpener.showTaskEditSheet(taskId, "");
        }
        function onNewSubtaskRequested(parentId) {
            TaskEditSheetOpener.showTaskEditSheet("", parentId);
        }
    }

    ShellBottomBar {
        id: bar
        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        position: pages.position
        onTabClicked: index => shell.controller.currentTab = index
    }

}
