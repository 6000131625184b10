import QtQuick
import QtQuick.Templates as T
import Quillmere

// Short messages at the bottom of the window (the reminder service's message area), one line
// each, cut with an ellipsis when too long, or wrapped onto several lines when the message asks
// for it. They show in the window's overlay above every sheet and dialog, so that no failure and
// no reminder is hidden under one; while a bottom sheet is shown the message stands at the
// window's bottom edge and the sheet moves up to leave it room (MessageRoom). A tap dismisses
// the message shown.
Item {
    id: bar

    // While true the bar receives the reminder service's messages.
    property bool active: true
    // The distance from the window's bottom edge while no bottom sheet is shown.
    property real bottomMargin: 8
    readonly property alias model: model
    readonly property Item overlay: T.Overlay.overlay
    readonly property real edgeGap: 8

    MessageBarController {
        id: model
        installed: bar.active
        primaryColor: Theme.colors.primary
    }

    Binding {
        target: MessageRoom
        property: "height"
        when: bar.active
        value: model.showing ? box.height + 2 * bar.edgeGap : 0
    }

    T.Popup {
        id: layer
        objectName: "messageLayer"
        parent: bar.overlay
        // Above every other popup, which keep the default of 0.
        z: 1000
        visible: model.showing && bar.overlay !== null
        modal: false
        dim: false
        // Neither the keys nor the focus leave the sheet or dialog under it.
        focus: false
        closePolicy: T.Popup.NoAutoClose
        padding: 0
        x: 12
        width: parent ? parent.width - 24 : 0
        height: box.implicitHeight
        y: parent ? parent.height - height - (MessageRoom.sheetsShown > 0 ? bar.edgeGap : bar.bottomMargin) : 0

        contentItem: Rectangle {
            id: box
            objectName: "messageBox"
            implicitHeight: message.implicitHeight + 28
            radius: Theme.current.radiusSmall
            color: Theme.colors.inverseSurface

            Text {
                id: message
                objectName: "messageText"
                anchors.left: parent.left
                anchors.right: ellipsis.visible ? ellipsis.left : parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: ellipsis.visible ? 0 : 16
                anchors.verticalCenter: parent.verticalCenter
                // Rich text from the reminder service, whose user texts are escaped.
                textFormat: Text.RichText
                wrapMode: model.wraps ? Text.Wrap : Text.NoWrap
                clip: true
                font: Theme.text.bodyMedium.font
                color: Theme.colors.onInverseSurface
                text: model.text
            }
            Text {
                id: ellipsis
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                visible: !model.wraps && message.implicitWidth > box.width - 32
                font: message.font
                color: message.color
                text: "…"
            }

            TapHandler {
                onTapped: model.dismiss()
            }
        }
    }
}
