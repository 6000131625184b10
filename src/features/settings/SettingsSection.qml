import QtQuick
import QtQuick.Templates as T
import Quillmere

// A section of the settings page: a header row across the width with the title and a chevron
// that turns a quarter turn while the section is open; tapping it opens or closes the rows
// below, which stay built (and keep their state) while closed, taking no space and no taps.
Column {
    id: section

    property string title
    property bool expanded: false
    // The account section's header: primary colour, label style, bold.
    property bool accent: false
    default property alias content: body.data
    readonly property alias chevronRotation: chevron.rotation

    width: parent ? parent.width : 0

    T.AbstractButton {
        id: header
        objectName: section.objectName !== "" ? section.objectName + "Header" : ""
        width: parent.width
        implicitHeight: 48
        leftPadding: 16
        rightPadding: 12
        focusPolicy: Qt.StrongFocus
        onClicked: section.expanded = !section.expanded
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        // Right opens the section, Left closes it.
        Keys.onRightPressed: section.expanded = true
        Keys.onLeftPressed: section.expanded = false

        AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }

        contentItem: Item {
            AppText {
                anchors.left: parent.left
                anchors.right: chevron.left
                anchors.verticalCenter: parent.verticalCenter
                text: section.title
                textStyle: section.accent ? Theme.text.labelMedium : Theme.text.titleSmall
                color: section.accent ? Theme.colors.primary : Theme.colors.onSurface
                font.weight: section.accent ? Font.Bold : Font.DemiBold
                elide: Text.ElideRight
            }
            SettingsGlyph {
                id: chevron
                objectName: section.objectName !== "" ? section.objectName + "Chevron" : ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                kind: "chevronRight"
                color: Theme.colors.onSurfaceVariant
                rotation: section.expanded ? 90 : 0
                Behavior on rotation { NumberAnimation { duration: 180 } }
            }
        }
        background: Rectangle {
            color: Theme.colors.onSurface
            opacity: header.down ? 0.08 : header.hovered || header.visualFocus ? 0.04 : 0
        }
    }

    Item {
        id: clipper
        objectName: section.objectName !== "" ? section.objectName + "Body" : ""
        width: parent.width
        height: section.expanded ? body.implicitHeight : 0
        clip: true
        visible: height > 0
        Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

        Column {
            id: body
            width: parent.width
            enabled: section.expanded
        }
    }
}
