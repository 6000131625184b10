import QtQuick
import Quillmere

// A round badge with a rank number; ranks 1 to 3 in their medal colours.
Rectangle {
    property int rank: 0
    readonly property color medal: LeaderboardFormat.medalColor(rank)
    readonly property bool hasMedal: rank >= 1 && rank <= 3

    objectName: "leaderboardRankBadge"
    implicitWidth: 24
    implicitHeight: 24
    width: 24
    height: 24
    radius: 12
    color: hasMedal ? Theme.withAlpha(medal, 40) : Theme.colors.surfaceContainerHighest
    Text {
        anchors.centerIn: parent
        font.pixelSize: 11
        font.bold: true
        color: parent.hasMedal ? parent.medal : Theme.hint
        text: parent.rank
    }
}
