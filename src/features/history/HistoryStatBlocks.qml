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

    // The tiles are still taking a load's rows (the view waits for them, hidden).
    readonly property bool settling: rowFeed.next < rowFeed.end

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
            // Where a tile just made reads its first row: a holder changed in place, so that no
            // tile's binding follows it; the tiles already there take new rows from the feed.
            readonly property var latest: ({ rows: [] })
            function keepRows() {
                if (blocks.allTime)
                    return;
                rows = blocks.model.topPotatoes;
                latest.rows = rows;
                // While a load hands its figures over, the view is hidden: the tiles there take
                // their new rows a few milliseconds per turn (ten tiles laying out their texts
                // at once held the window for 10 ms and more), and the view shows once all have.
                rowFeed.feed(Math.min(slots.count, rows.length), blocks.model.loading);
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
                row: index >= 0 && index < ranking.latest.rows.length ? ranking.latest.rows[index] : ranking.noRow
                model: blocks.model
            }
        }
        ListModel { id: slots }
        SlicedListGrowth {
            id: slotGrowth
            target: slots
            entryAt: index => ({ slot: index })
        }
        // Hands the rows to the tiles below `end`, in slices of sliceMs when sliced.
        Timer {
            id: rowFeed
            objectName: "rankingFeed"
            property int next: 0
            property int end: 0
            property int sliceMs: 3
            function feed(count, sliced) {
                next = 0;
                end = count;
                step(sliced ? sliceMs : Infinity);
            }
            function step(budget) {
                const start = Date.now();
                while (next < end) {
                    const tile = ranking.itemAt(next);
                    if (tile)
                        tile.row = next < ranking.rows.length ? ranking.rows[next] : ranking.noRow;
                    ++next;
                    if (next < end && Date.now() - start >= budget) {
                        restart();
                        return;
                    }
                }
            }
            interval: 0
            repeat: false
            onTriggered: step(sliceMs)
        }
        Connections {
            target: blocks.model
            function onRankingChanged() { ranking.keepRows() }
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
