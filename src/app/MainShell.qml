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

        model: ObjectModel {
            TaskListScreen {
                id: taskScreen
                width: pages.width
                height: pages.height
            }
            TimerScreen {
                width: pages.width
                height: pages.height
                timer: shell.timer
            }
            HistoryScreen {
                width: pages.width
                height: pages.height
            }
        }

        Component.onCompleted: {
            currentIndex = shell.controller.currentTab;
            positionViewAtIndex(currentIndex, ListView.Beginning);
        }
        onCurrentIndexChanged: shell.controller.currentTab = currentIndex
    }

    Connections {
        target: shell.controller
        function onCurrentTabChanged() {
            pages.currentIndex = shell.controller.currentTab;
        }
        function onBreakEndDialogRequested() {
            breakEndDialog.open();
        }
    }

    // The task rows open the task editor.
    Connections {
        target: taskScreen
        ignoreUnknownSignals: true
        function onEditTaskRequested(taskId) {
            TaskEditor.showTaskEditSheet(taskId, "");
        }
        function onNewSubtaskRequested(parentId) {
            TaskEditor.showTaskEditSheet("", parentId);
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

    BreakEndDialog {
        id: breakEndDialog
        objectName: "breakEndDialog"
        hostWidth: shell.width
        onRestAgain: shell.controller.restAgain()
        onStartNext: shell.controller.startNextPomodoro()
        onClosed: shell.controller.breakEndDialogClosed()
    }

    AttributionSheet {
        controller: shell.attribution ? shell.attribution.sheet : null
    }
}
