import QtQuick
import Quillmere

// The blocks both statistics views end with: the tag bars (only with tags), the ranking and the
// detail button. The all-time form shows the tag bars alone, under their own title.
Column {
    id: blocks

    required property HistoryModel model
    property bool allTime: false
    signal showRangeDetail()

    function titled(title) {
        return model.rangeSuffix !== "" && !allTime ? title + " (" + model.rangeSuffix + ")" : title;
    }

    spacing: 8
    onAllTimeChanged: ranking.keepRows()
    Component.onCompleted: ranking.keepRows()

    AppText {
        objectName: "tagTitle"
        visible: blocks.model.tagBars.length > 0
        width: parent.width
        textStyle: Theme.text.titleSmall
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        text: blocks.allTime ? Strings.tagDonutTitle : blocks.titled(Strings.fmt.periodTagTitle(blocks.model.periodLabel))
    }
    TagBarChart {
        objectName: "tagBars"
        visible: blocks.model.tagBars.length > 0 && largest > 0
        width: parent.width
        slices: blocks.model.tagBars
    }

    Item { width: 1; height: 4; visible: !blocks.allTime }
    AppText {
        objectName: "rankingTitle"
        visible: !blocks.allTime
        width: parent.width
        textStyle: Theme.text.titleSmall
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        text: blocks.titled(Strings.fmt.potatoRankingTitle(blocks.model.periodLabel))
    }
    AppText {
        objectName: "noRanking"
        visible: !blocks.allTime && ranking.rows.length === 0
        textStyle: Theme.text.bodyMedium
        font.pixelSize: 13
        color: Theme.hint
        text: Strings.noPotatoRankingRecords
    }
    Column {
        visible: !blocks.allTime
        width: parent.width
        Repeater {
            id: ranking
            // The rows shown. The all-time form shows no ranking: its tiles keep their rows,
            // hidden, for the next range.
            property var rows: []
            function keepRows() {
                if (blocks.allTime)
                    return;
                rows = blocks.model.topPotatoes;
                // One slot per tile: a tile that stays takes its new row in place, so a new
                // range's ranking makes or drops only the tiles beyond the old count (a count
                // as the model would make every tile again whenever it changed).
                slotGrowth.keep(rows.length);
            }
            model: slots
            // What a tile past the new count shows in the moment before it goes.
            readonly property var noRow: ({ rank: 0, title: "", tags: [], count: 0, isCompleted: false,
                                            statusText: "", hasParent: false, parentTitle: "", parentTags: [] })
            delegate: RankTile {
                required property int index
                objectName: "rankTile" + index
                width: blocks.width
                row: index >= 0 && index < ranking.rows.length ? ranking.rows[index] : ranking.noRow
                model: blocks.model
            }
        }
        ListModel { id: slots }
        SlicedListGrowth {
            id: slotGrowth
            target: slots
            entryAt: index => ({ slot: index })
        }
        Connections {
            target: blocks.model
            function onViewChanged() { ranking.keepRows() }
        }
    }
    AppButton {
        objectName: "viewDetailButton"
        visible: !blocks.allTime
        anchors.horizontalCenter: parent.horizontalCenter
        variant: "text"
        text: "🧾  " + Strings.viewDetailedRecords
        onClicked: blocks.showRangeDetail()
    }
}
