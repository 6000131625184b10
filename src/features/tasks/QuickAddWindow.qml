import QtQuick
import QtQuick.Window
import Quillmere

// The quick-add card of a running app, in a small window of its own.
Window {
    id: window
    objectName: "quickAddWindow"

    required property QuickAddController controller

    flags: Qt.Dialog
    color: Theme.background
    onClosing: controller.close()

    QuickAddScreen {
        anchors.fill: parent
        controller: window.controller
    }
}
