import QtQuick
import QtQuick.Templates as T
import Quillmere

// A bar of AppTabButtons over a divider line in the outline colour.
T.TabBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    spacing: 0
    font: Theme.text.labelLarge.font

    // Scrolls the bar just far enough that `tab` (with its focus ring) lies wholly in view: a
    // keyboard user sees the tab the focus went to, not a sliver of it at the edge.
    function revealTab(tab) {
        const view = contentItem;
        if (!tab || !view || view.width <= 0)
            return;
        const margin = 4;
        const left = tab.x - margin;
        const right = tab.x + tab.width + margin;
        const first = view.originX;
        const last = Math.max(first, view.originX + view.contentWidth - view.width);
        if (left < view.contentX)
            view.contentX = Math.max(first, left);
        else if (right > view.contentX + view.width)
            view.contentX = Math.min(last, right - view.width);
    }

    contentItem: ListView {
        model: control.contentModel
        currentIndex: control.currentIndex
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        snapMode: ListView.SnapToItem
        highlightMoveDuration: 200
        highlightResizeDuration: 0
        highlightFollowsCurrentItem: true
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: 48
        preferredHighlightEnd: width - 48
        highlight: Item {
            z: 2
            Rectangle {
                objectName: "tabIndicator"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 3
                radius: 1.5
                color: Theme.colors.primary
            }
        }
    }

    background: Item {
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.current.dividerColor
        }
    }
}
