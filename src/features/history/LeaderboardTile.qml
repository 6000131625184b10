import QtQuick
import QtQuick.Layouts
import Quillmere

// One ranking row: rank badge, flag, name, tomatoes and (outside "day") the daily average.
RowLayout {
    id: tile
    property var row: ({})
    property bool isMe: false
    property bool showAvg: true
    property bool zh: false

    objectName: "leaderboardTile"
    height: 40
    spacing: 0

    LeaderboardRankBadge { rank: tile.row.rank }
    Item { width: 10; height: 1 }
    Text {
        readonly property string flag: Strings.countryFlagEmoji(tile.row.country === "" ? null : tile.row.country)
        objectName: "leaderboardFlag"
        visible: flag !== ""
        font.pixelSize: 16
        rightPadding: 6
        text: flag
    }
    AppText {
        objectName: "leaderboardName"
        Layout.fillWidth: true
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        textStyle: Theme.text.bodyMedium
        font.weight: tile.isMe ? Font.Bold : Font.Medium
        text: LeaderboardFormat.displayName(tile.row.nickname, tile.isMe, tile.zh)
    }
    TomatoIcon { size: 14 }
    Item { width: 4; height: 1 }
    // Numbers from the backend can be of any length: each keeps within a quarter of the row.
    AppText {
        objectName: "leaderboardCount"
        Layout.maximumWidth: tile.width / 4
        elide: Text.ElideRight
        textStyle: Theme.text.bodyMedium
        text: tile.row.pomodoros
    }
    Item { width: 4; height: 1; visible: tile.showAvg }
    AppText {
        objectName: "leaderboardAvg"
        visible: tile.showAvg
        Layout.maximumWidth: tile.width / 4
        elide: Text.ElideRight
        textStyle: Theme.text.bodySmall
        color: Theme.hint
        text: Strings.fmt.leaderboardAvgPerDay(LeaderboardFormat.oneDecimal(tile.row.avgPerDay))
    }
}
