import QtQuick
import QtQuick.Templates as T
import Quillmere

// One dense row of the attribution sheet: a task (circle, tags and title, optional subtitle, the
// expand control and the row menu) or the label tile that stands for no task.
Item {
    id: tile

    // A label tile when set; otherwise a task row.
    property string label: ""
    property string labelGlyph: ""
    property string taskId: ""
    property string title: ""
    property var tags: []
    property bool subtaskLook: false
    property bool selected: false
    property bool marked: false
    property bool storedCompleted: false
    property bool showLineThrough: true
    // The completed group's "↳ parent" line for a subtask.
    property string parentTitle: ""
    property var parentTags: []
    property int childCount: 0
    property bool expanded: false
    property bool menuAddSub: true
    property bool zh: Strings.zh
    // The list's keyboard focus is on this row.
    property bool keyFocus: false

    readonly property bool isLabel: label !== ""
    readonly property bool done: marked || storedCompleted
    readonly property bool subtaskStyle: subtaskLook && !isLabel

    signal tapped
    signal circleTapped
    signal expandTapped
    signal editChosen
    signal addSubChosen

    implicitHeight: Math.max(40, textColumn.implicitHeight + 12)
    height: implicitHeight

    // Opens the row menu under its button; from the keyboard with its first entry highlighted.
    function openMenu(byKey) {
        if (isLabel)
            return;
        // Made on demand and dropped when closed.
        const menu = menuComponent.createObject(tile);
        if (!menu)
            return;
        menu.popup(menuButton, 0, menuButton.height);
        if (byKey)
            menu.currentIndex = 0;
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: tile.selected ? Theme.withAlpha(Theme.colors.primary, 56) : "transparent"
        border.width: tile.selected ? 1 : 0
        border.color: Theme.withAlpha(Theme.colors.primary, 120)
    }

    AppFocusRing { shown: tile.keyFocus; gap: -2; radius: 8 }

    // The whole row selects; the circle, the expand control and the menu button above it take
    // their own presses, so a tap on them leaves the selection alone.
    MouseArea {
        objectName: "attributionRowBody"
        anchors.fill: parent
        onClicked: tile.tapped()
    }

    Item {
        id: leading
        x: tile.subtaskStyle ? 32 : 8
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24

        AppGlyph {
            visible: tile.isLabel
            anchors.centerIn: parent
            width: 18
            height: 18
            size: 18
            name: tile.labelGlyph
            color: tile.selected ? Theme.colors.primary : Theme.hint
        }
        Rectangle {
            objectName: "attributionCircle_" + tile.taskId
            visible: !tile.isLabel
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            color: tile.done ? Theme.colors.primary : "transparent"
            border.width: 1.5
            border.color: tile.done ? Theme.colors.primary : Theme.hint
            AppGlyph {
                visible: tile.done
                anchors.centerIn: parent
                width: 13
                height: 13
                size: 13
                name: "check"
                color: "white"
            }
            MouseArea {
                // The circle of a task completed in the store is no target of its own: a tap
                // there selects the row as anywhere else on it.
                anchors.centerIn: parent
                width: 24
                height: 24
                enabled: !tile.storedCompleted
                onClicked: tile.circleTapped()
            }
        }
    }

    Column {
        id: textColumn
        anchors.left: leading.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Row {
            id: titleRow
            width: parent.width
            spacing: 0
            Text {
                id: tagText
                anchors.baseline: titleText.baseline
                visible: !tile.isLabel && tile.tags.length > 0
                width: Math.min(implicitWidth, titleRow.width * 0.5)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.family: Theme.text.bodyMedium.font.family
                font.pixelSize: tile.subtaskStyle ? 13 : Theme.text.bodyMedium.size
                font.weight: 600
                font.strikeout: tile.done && tile.showLineThrough
                color: Theme.colors.primary
                text: tile.tags.map(t => "#" + t + " ").join("")
            }
            Text {
                id: titleText
                objectName: "attributionTitle_" + tile.taskId
                width: titleRow.width - (tagText.visible ? tagText.width : 0)
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                font.family: Theme.text.bodyMedium.font.family
                font.pixelSize: tile.subtaskStyle ? 13 : Theme.text.bodyMedium.size
                font.strikeout: !tile.isLabel && tile.done && tile.showLineThrough
                color: Theme.colors.onSurface
                text: tile.isLabel ? tile.label : tile.title
            }
        }
        Row {
            visible: tile.parentTitle !== ""
            width: parent.width
            Text {
                id: parentTagText
                textFormat: Text.PlainText
                font: Theme.text.bodySmall.font
                color: Theme.colors.primary
                text: "  ↳ " + tile.parentTags.map(t => "#" + t + " ").join("")
                // The arrow in the hint colour, the tags in the primary colour.
                visible: tile.parentTags.length > 0
            }
            Text {
                width: parent.width - (parentTagText.visible ? parentTagText.implicitWidth : 0)
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font: Theme.text.bodySmall.font
                color: Theme.hint
                text: (parentTagText.visible ? "" : "  ↳ ") + tile.parentTitle
            }
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: tile.subtaskStyle ? 16 : 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Rectangle {
            objectName: "attributionExpand_" + tile.taskId
            visible: !tile.isLabel && tile.childCount >= 1
            anchors.verticalCenter: parent.verticalCenter
            width: expandRow.implicitWidth + 12
            height: expandRow.implicitHeight + 8
            radius: 12
            color: expandTap.pressed ? Theme.withAlpha(Theme.colors.onSurface, 20) : "transparent"
            MouseArea {
                id: expandTap
                anchors.fill: parent
                onClicked: tile.expandTapped()
            }
            Row {
                id: expandRow
                anchors.centerIn: parent
                spacing: 2
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    font: Theme.text.labelSmall.font
                    color: Theme.hint
                    text: tile.childCount
                }
                AppGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    size: 16
                    name: tile.expanded ? "expand_less" : "expand_more"
                    color: Theme.hint
                }
            }
        }

        AppGlyphButton {
            id: menuButton
            objectName: "attributionMenu_" + tile.taskId
            visible: !tile.isLabel
            anchors.verticalCenter: parent.verticalCenter
            padding: 4
            glyph: "more_horiz"
            glyphSize: 16
            // The list is the one tab stop; its keys open the menu.
            focusPolicy: Qt.NoFocus
            onClicked: tile.openMenu(false)
        }
    }

    Component {
        id: menuComponent
        AppMenu {
            objectName: "attributionMenuPopup_" + tile.taskId
            onClosed: destroy()
            AppMenuItem {
                objectName: "attributionMenuEdit"
                height: 48
                glyph: "edit_outlined"
                text: tile.zh ? "编辑" : "Edit"
                onTriggered: tile.editChosen()
            }
            AppMenuItem {
                objectName: "attributionMenuAddSub"
                height: tile.menuAddSub ? 48 : 0
                visible: tile.menuAddSub
                enabled: tile.menuAddSub
                glyph: "add_task"
                text: tile.zh ? "添加小土豆" : "Add sub-todo"
                onTriggered: tile.addSubChosen()
            }
        }
    }
}
