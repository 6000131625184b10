import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
import Quillmere

// The root view: the one window with the main shell inside, the message bar of the reminder
// service, the task editor's sheets, and the theme that follows the settings. Start-up sizes,
// titles and shows the window, then runs the view: showShell() hands the shell the objects it
// shows, or, for the start route "/quickAdd", showQuickAdd() shows the quick-add card alone.
Window {
    id: root
    objectName: "quillmereApp"

    // The shell's controller while the shell runs.
    readonly property MainShellController controller: shell.item ? shell.item.controller : null
    // The shell or the card runs.
    readonly property bool started: shell.item !== null || quickAddCard.item !== null
    // The theme of the card alone, which has no shell controller.
    property string cardThemeMode: "system"

    // The main shell over the run's controller, timer view model and attribution sheet driver.
    function showShell(controller, timer, attribution) {
        if (!shell.item && !quickAddCard.item)
            shell.setSource("MainShell.qml", {controller: controller, timer: timer, attribution: attribution});
    }
    // The quick-add card alone, over its controller, in the stored theme.
    function showQuickAdd(controller, themeMode) {
        if (shell.item || quickAddCard.item)
            return;
        cardThemeMode = themeMode;
        quickAddCard.setSource("../features/tasks/QuickAddScreen.qml", {controller: controller});
    }
    // Full pages over the shell (the settings page).
    readonly property alias navigator: navigator

    // Pushes the settings page.
    function openSettings() {
        if (navigator.depth > 0)
            return navigator.currentItem;
        settingsOpener = root.activeFocusItem;
        settingsOpen = true;
        navigatorShown = true;
        const page = navigator.push("../features/settings/SettingsScreen.qml");
        if (page) {
            page.closeRequested.connect(root.closeSettings);
            page.forceActiveFocus();
        }
        return page;
    }
    // The control that had the focus when the page opened gets it back when it closes.
    property Item settingsOpener: null
    property bool settingsOpen: false
    // The page is the stack's only item, which pop() leaves in place: clear it with the pop
    // transition.
    function closeSettings() {
        navigator.clear(T.StackView.PopTransition);
        settingsOpen = false;
        Qt.callLater(root.followNavigator);
        if (!navigator.busy)
            Qt.callLater(root.refocusOpener);
    }
    // The navigator shows while it holds a page or one slides out. Read a moment after it
    // changes: a clear does not announce its new depth, and the end of a transition is announced
    // while the view still counts itself busy, so a binding on the two would keep the empty view
    // over the shell for good, taking the pointer's hover from the rows under it.
    property bool navigatorShown: false
    function followNavigator() {
        navigatorShown = navigator.depth > 0 || navigator.busy;
    }
    // Once the page has gone.
    function refocusOpener() {
        if (navigator.depth > 0 || navigator.busy)
            return;
        if (settingsOpener)
            settingsOpener.forceActiveFocus();
        settingsOpener = null;
    }

    visible: false
    color: Theme.background

    Binding {
        target: Theme
        property: "themeMode"
        value: root.controller ? root.controller.themeMode : root.cardThemeMode
    }

    Rectangle {
        id: shellBoundary
        objectName: "shellBoundary"
        anchors.fill: parent
        color: Theme.background

        // Built by URL, so that nothing of the shell or its tabs is compiled before it is wanted.
        Loader {
            id: shell
            objectName: "shellLoader"
            anchors.fill: parent
            // Under the settings page the shell takes neither focus nor keys.
            enabled: !root.settingsOpen
        }
        Connections {
            target: shell.item
            function onSettingsRequested() {
                root.openSettings();
            }
        }

        T.StackView {
            id: navigator
            objectName: "appNavigator"
            anchors.fill: parent
            visible: root.navigatorShown
            onBusyChanged: {
                Qt.callLater(root.followNavigator);
                if (!busy)
                    Qt.callLater(root.refocusOpener);
            }

            pushEnter: Transition { NumberAnimation { property: "x"; from: navigator.width; to: 0; duration: 220; easing.type: Easing.OutCubic } }
            pushExit: Transition {}
            popEnter: Transition {}
            popExit: Transition { NumberAnimation { property: "x"; from: 0; to: navigator.width; duration: 180; easing.type: Easing.InCubic } }
        }

        Loader {
            id: quickAddCard
            objectName: "quickAddLoader"
            anchors.fill: parent
        }

        TaskEditSheetHost {
            objectName: "taskEditSheetHost"
            anchors.fill: parent
            // The run's editor, once the shell runs; its sheets open over this window.
            editor: shell.item ? TaskEditSheetOpener : null
        }

        MessageBar {
            objectName: "messageBar"
            // Above the shell's tab bar while it shows.
            bottomMargin: (shell.item && !root.navigatorShown ? shell.item.bottomBarHeight : 0) + 8
            active: root.started
        }
    }
}
