import QtQuick
import Quillmere

// One row of the top-ten ranking: the rank badge (medal colours for the first three), the
// tagged title, the status line and, for a subtask, the parent's line; the tomato count last.
Item {
    id: tile

    // A ranking row of the history model.
    required property var row
    required property HistoryModel model

    readonly property color medal: row.rank === 1 ? "#FFC107" : row.rank === 2 ? "#9E9E9E"
                                 : row.rank === 3 ? "#795548" : "transparent"
    readonly property bool hasMedal: row.rank <= 3

    // A tagged title as TaggedTitleText shows it, laid out from one value: the tags and the title
    // come from the same row, so a new row lays the line out once, not once per changed input.
    component TitleLine: Text {
        property real maxWidth: 10000
        property color tagColor: Theme.colors.primary
        // TaggedTitle.tagPrefixedTitleFit of the row's tags and title.
        property var fit: ({ naturalWidth: 1, width: 0, text: "" })
        readonly property real naturalWidth: fit.naturalWidth
        width: fit.width
        textFormat: Text.RichText
        wrapMode: Text.NoWrap
        maximumLineCount: 1
        clip: true
        text: fit.text
    }

    implicitHeight: Math.max(22, texts.implicitHeight) + 10
    height: implicitHeight

    Rectangle {
        id: badge
        objectName: "rankBadge"
        width: 22
        height: 22
        radius: 11
        y: 5
        color: tile.row.isCompleted
               ? (tile.hasMedal ? Theme.withAlpha(tile.medal, 40) : Theme.colors.surfaceContainerHighest)
               : "transparent"
        border.width: tile.row.isCompleted ? 0 : 1
        border.color: tile.hasMedal ? tile.medal : Theme.hint
        Text {
            anchors.centerIn: parent
            font.pixelSize: 11
            font.weight: Font.Bold
            color: tile.hasMedal ? tile.medal : Theme.hint
            text: tile.row.rank
        }
    }

    Column {
        id: texts
        x: badge.width + 10
        y: 5
        width: tile.width - x - count.width - 8
        spacing: 0
        TitleLine {
            id: title
            objectName: "rankTitle"
            maxWidth: parent.width
            font: Theme.text.bodyMedium.font
            color: Theme.colors.onSurface
            fit: TaggedTitle.tagPrefixedTitleFit(tile.row.tags, tile.row.title, title.tagColor, title.font,
                                                 title.maxWidth)
        }
        Item { width: 1; height: 2 }
        AppText {
            objectName: "rankStatus"
            width: parent.width
            textStyle: Theme.text.bodySmall
            color: Theme.hint
            // The completion time goes on to a second line rather than lose its date.
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            textFormat: Text.PlainText
            text: tile.row.statusText
        }
        Item { width: 1; height: 1; visible: tile.row.hasParent }
        Row {
            objectName: "rankParent"
            visible: tile.row.hasParent
            width: parent.width
            AppText {
                id: parentArrow
                textStyle: Theme.text.bodySmall
                color: Theme.hint
                textFormat: Text.PlainText
                text: "↳ "
            }
            TitleLine {
                id: parentTitle
                objectName: "rankParentTitle"
                maxWidth: parent.width - parentArrow.width
                font: Theme.text.bodySmall.font
                color: Theme.hint
                fit: TaggedTitle.tagPrefixedTitleFit(tile.row.parentTags, tile.row.parentTitle,
                                                     parentTitle.tagColor, parentTitle.font, parentTitle.maxWidth)
            }
        }
    }

    Row {
        id: count
        anchors.right: parent.right
        y: 5 + 3
        spacing: 3
        TomatoIcon { size: 13; width: 13; height: 13; anchors.verticalCenter: parent.verticalCenter }
        AppText {
            textStyle: Theme.text.bodySmall
            text: tile.row.count
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
