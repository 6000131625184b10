import QtQuick
import QtQuick.Templates as T
import Quillmere

// The bar at the top of a page: the window background, text-coloured title (titleLarge, start
// aligned) and actions, flat even when content scrolls under it. Put action buttons in `actions`.
T.ToolBar {
    id: control

    property string title
    property Item leading: null
    default property alias actions: actionRow.data

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: 56
    horizontalPadding: 16
    font: Theme.text.titleLarge.font

    contentItem: Item {
        Item {
            id: lead
            anchors.verticalCenter: parent.verticalCenter
            width: control.leading ? control.leading.width : 0
            height: control.leading ? control.leading.height : 0
            data: control.leading ? [control.leading] : []
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            x: lead.width > 0 ? lead.width + 16 : 0
            width: actionRow.x - x - 8
            text: control.title
            textStyle: Theme.text.titleLarge
            elide: Text.ElideRight
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
        }
    }

    background: Rectangle {
        color: Theme.background
    }
}
