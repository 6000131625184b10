import QtQuick
import QtQuick.Window
import Quillmere

// The root view: the one window with the main shell inside, the message bar of the reminder
// service, the task editor's sheets, and the theme that follows the settings. Start-up sizes,
// titles and shows the window, hands over the shell's controller and view model (or, for the start
// route "/quickAdd", the quick-add card's controller), and then sets `started`.
Window {
    id: root
    objectName: "quillmereApp"

    property MainShellController controller: null
    property TimerViewModel timer: null
    property AttributionSheetDriver attribution: null
    property bool started: false
    // The run's TaskEditor; its sheets open over this window.
    property QtObject taskEditor: null
    // "/quickAdd": the quick-add card is the only view.
    property string route: "/"
    property QuickAddController quickAdd: null
    // The theme while there is no shell controller (the card alone).
    property string themeMode: "system"
    readonly property bool quickAddRoute: route === "/quickAdd"
    // The view the screenshot mode pictures.
    readonly property Item shellView: shellBoundary

    visible: false
    color: Theme.background

    Binding {
        target: Theme
        property: "themeMode"
        value: root.controller ? root.controller.themeMode : root.themeMode
    }

    Rectangle {
        id: shellBoundary
        objectName: "shellBoundary"
        anchors.fill: parent
        color: Theme.background

        Loader {
            id: shell
            objectName: "shellLoader"
            anchors.fill: parent
            active: root.started && !root.quickAddRoute && root.controller !== null && root.timer !== null
            sourceComponent: Component {
                MainShell {
                    controller: root.controller
                    timer: root.timer
                    attribution: root.attribution
                }
            }
        }

        Loader {
            objectName: "quickAddLoader"
            anchors.fill: parent
            active: root.started && root.quickAddRoute && root.quickAdd !== null
            sourceComponent: Component {
                QuickAddScreen {
                    controller: root.quickAdd
                }
            }
        }

        TaskEditorHost {
            objectName: "taskEditorHost"
            anchors.fill: parent
            editor: root.quickAddRoute ? null : root.taskEditor
        }

        MessageBar {
            objectName: "messageBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: (shell.item ? shell.item.bottomBarHeight : 0) + 8
            active: root.started
        }
    }
}
