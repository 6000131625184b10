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
        objectName: "leaderboardRankText"
        anchors.centerIn: parent
        width: parent.width - 2
        horizontalAlignment: Text.AlignHCenter
        // "999+" takes a smaller size to stay inside the circle.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 7
        font.pixelSize: 11
        font.bold: true
        elide: Text.ElideRight
        color: parent.hasMedal ? parent.medal : Theme.hint
        text: LeaderboardFormat.rankText(parent.rank)
    }
}
