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

    // Scrolls the bar just far enough that `tab` lies wholly in view, `margin` clear of its edges:
    // the tab with the focus with its ring (a keyboard user sees where the focus went, not a sliver
    // at the edge), the marked tab with a part of its neighbour.
    function revealTab(tab, margin) {
        const view = contentItem;
        if (!tab || !view || view.width <= 0)
            return;
        const clear = margin === undefined ? 4 : margin;
        const left = tab.x - clear;
        const right = tab.x + tab.width + clear;
        const first = view.originX;
        const last = Math.max(first, view.originX + view.contentWidth - view.width);
        if (left < view.contentX)
            view.contentX = Math.max(first, left);
        else if (right > view.contentX + view.width)
            view.contentX = Math.min(last, right - view.width);
    }
    function revealCurrent() {
        if (currentItem)
            revealTab(currentItem, 48);
    }
    onCurrentIndexChanged: Qt.callLater(revealCurrent)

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
        // The bar scrolls itself (revealTab): a highlight range would pull it back to the marked
        // tab whenever the focus is on another.
        highlightRangeMode: ListView.NoHighlightRange
        onWidthChanged: Qt.callLater(control.revealCurrent)
        onContentWidthChanged: Qt.callLater(control.revealCurrent)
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
