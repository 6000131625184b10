import QtQuick
import Quillmere

// Tomatoes per tag as horizontal bars scaled to the largest count; nothing at all when every
// count is 0. `slices` holds maps with tag, untagged and count, in display order.
Column {
    id: chart

    property var slices: []
    readonly property int largest: {
        let m = 0;
        for (const s of slices)
            m = Math.max(m, s.count);
        return m;
    }

    // The counts' box: 28 wide, or as wide as the largest count needs (the same for every row,
    // so the bars keep one length scale and the counts one right edge).
    readonly property real countWidth: Math.max(28, Math.ceil(countMetrics.advanceWidth))
    TextMetrics {
        id: countMetrics
        font.family: Theme.text.bodySmall.font.family
        font.pixelSize: 12
        font.weight: Theme.text.bodySmall.font.weight
        text: String(chart.largest)
    }

    visible: largest > 0
    height: visible ? implicitHeight : 0
    spacing: 0

    // The bars shown, kept in step with the slices: a bar that stays takes its new figures in
    // place, and only bars beyond the old count are made or dropped.
    ListModel { id: bars }
    function keepBars() {
        const shown = slices.some(s => s.count > 0) ? slices : [];
        for (let i = 0; i < shown.length; ++i) {
            const bar = { tag: shown[i].tag, untagged: shown[i].untagged, tomatoes: shown[i].count };
            if (i < bars.count)
                bars.set(i, bar);
            else
                bars.append(bar);
        }
        if (bars.count > shown.length)
            bars.remove(shown.length, bars.count - shown.length);
    }
    onSlicesChanged: keepBars()
    Component.onCompleted: keepBars()

    Repeater {
        model: bars
        delegate: Item {
            id: row
            required property int index
            required property string tag
            required property bool untagged
            required property int tomatoes
            objectName: "tagBar" + index
            width: chart.width
            height: 14 + 6

            AppText {
                id: label
                objectName: "tagBarLabel"
                width: 80
                anchors.verticalCenter: parent.verticalCenter
                textStyle: Theme.text.bodySmall
                font.pixelSize: 12
                font.italic: row.untagged
                color: row.untagged ? Theme.hint : Theme.colors.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: row.untagged ? Strings.untagged : "#" + row.tag
            }
            Rectangle {
                id: track
                x: label.width + 8
                width: Math.max(0, row.width - x - 8 - 11 - 3 - chart.countWidth)
                height: 14
                anchors.verticalCenter: parent.verticalCenter
                radius: 3
                color: Theme.withAlpha(Theme.hint, 30)
                Rectangle {
                    objectName: "tagBarFill"
                    height: parent.height
                    radius: 3
                    width: parent.width * row.tomatoes / chart.largest
                    color: row.untagged ? Theme.withAlpha(Theme.hint, 140)
                                                  : Theme.withAlpha(Theme.colors.primary, 180)
                }
            }
            TomatoIcon {
                x: track.x + track.width + 8
                anchors.verticalCenter: parent.verticalCenter
                size: 11
                width: 11
                height: 11
            }
            AppText {
                objectName: "tagBarCount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: chart.countWidth
                horizontalAlignment: Text.AlignRight
                textStyle: Theme.text.bodySmall
                font.pixelSize: 12
                text: row.tomatoes
            }
        }
    }
}
