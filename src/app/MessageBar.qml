import QtQuick
import Quillmere

// Short messages at the bottom of the window (the reminder service's message area), one line
// each, cut with an ellipsis when too long, or wrapped onto several lines when the message asks
// for it. A tap dismisses the message shown.
Item {
    id: bar

    // While true the bar receives the reminder service's messages.
    property bool active: true
    readonly property alias model: model

    implicitHeight: box.visible ? box.height : 0
    height: implicitHeight

    MessageBarController {
        id: model
        installed: bar.active
        primaryColor: Theme.colors.primary
    }

    Rectangle {
        id: box
        objectName: "messageBox"
        visible: model.showing
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 24
        height: message.implicitHeight + 28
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
