import QtQuick
import Quillmere

// The tomatoes of a run of buckets as a line: the readout of the point under the pointer on
// top, a divider, then the chart; long runs scroll sideways under a pinned copy of the y axis.
Item {
    id: view

    // Maps with label, value, isFuture, isCurrent; oldest first.
    property var buckets: []
    property bool scrollable: false
    property int labelStride: 0
    // One per position, or empty for none.
    property var dailyAverages: []
    property int highlightedIndex: -1
    // Handed the flickable of the scrolling form (for the scroll hint).
    readonly property Flickable scrollArea: scroller.item ? scroller.item.flick : null
    signal bucketTapped(int index)

    readonly property LineChartCanvas activeCanvas: scroller.item ? scroller.item.canvas : null
    readonly property int hitIndex: activeCanvas ? activeCanvas.hitIndex : -1
    readonly property real hitValue: activeCanvas ? activeCanvas.hitValue : 0

    // Forgets the point under the pointer (the chart shows another run of buckets).
    function clearReadout() {
        if (activeCanvas)
            activeCanvas.clearHit();
    }

    function plottedCount() {
        let n = 0;
        while (n < buckets.length && !buckets[n].isFuture)
            ++n;
        return n;
    }

    // The readout's row, or "" without a hit.
    readonly property string readoutText: {
        const i = hitIndex;
        if (i < 0)
            return "";
        const sep = "<font color=\"" + Theme.hint + "\">  ·  </font>";
        let text = "";
        if (i < plottedCount())
            text += escapeHtml(String(buckets[i].label).replace(/\n/g, " ")) + sep;
        text += "🍅  " + Math.round(hitValue);
        if (dailyAverages && i < dailyAverages.length) {
            const a = dailyAverages[i];
            text += sep + Strings.chartDailyAverage + "  " + (Math.floor(a) === a ? String(a) : a.toFixed(1));
        }
        return text;
    }
    function escapeHtml(s) {
        return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
    }

    // The readout: one centred row, cross-fading when its point or value changes.
    Item {
        id: readout
        objectName: "chartReadout"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 20
        property string shown: view.readoutText
        property string key: view.hitIndex < 0 ? "" : view.hitIndex + ":" + view.hitValue.toFixed(2)
        onKeyChanged: {
            fadeOut.text = fadeIn.text;
            fadeOut.opacity = 1;
            fadeIn.text = view.readoutText;
            fadeIn.opacity = 0;
            fade.restart();
        }
        Text {
            id: fadeOut
            anchors.centerIn: parent
            textFormat: Text.StyledText
            color: Theme.colors.primary
            font.pixelSize: 12
            font.weight: Font.DemiBold
            lineHeight: 1.2
        }
        Text {
            id: fadeIn
            objectName: "chartReadoutText"
            anchors.centerIn: parent
            textFormat: Text.StyledText
            color: Theme.colors.primary
            font.pixelSize: 12
            font.weight: Font.DemiBold
            lineHeight: 1.2
        }
        ParallelAnimation {
            id: fade
            NumberAnimation { target: fadeIn; property: "opacity"; to: 1; duration: 160; easing.type: Easing.OutCubic }
            NumberAnimation { target: fadeOut; property: "opacity"; to: 0; duration: 160; easing.type: Easing.InCubic }
        }
    }

    Rectangle {
        id: divider
        anchors.top: readout.bottom
        anchors.topMargin: 6
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: Theme.withAlpha(Theme.colors.outlineVariant, 120)
    }

    Loader {
        id: scroller
        anchors.top: divider.bottom
        anchors.topMargin: 6
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: view.scrollable ? scrolling : fixed
    }

    Component {
        id: fixed
        Item {
            property alias canvas: single
            property Flickable flick: null
            LineChartCanvas {
                id: single
                objectName: "chartCanvas"
                anchors.fill: parent
                buckets: view.buckets
                labelStride: view.labelStride
                highlightedIndex: view.highlightedIndex
                primaryColor: Theme.colors.primary
                onSurfaceColor: Theme.colors.onSurface
                outlineVariantColor: Theme.colors.outlineVariant
                labelColor: Theme.hint
                fontFamily: Theme.text.bodySmall.font.family
                onBucketTapped: index => view.bucketTapped(index)
            }
        }
    }

    Component {
        id: scrolling
        Item {
            property alias canvas: scrolled
            property alias flick: area
            Flickable {
                id: area
                objectName: "chartScrollArea"
                anchors.fill: parent
                clip: true
                contentWidth: view.buckets.length * 56 + axis.leftReserved
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                LineChartCanvas {
                    id: scrolled
                    objectName: "chartCanvas"
                    x: axis.leftReserved
                    width: view.buckets.length * 56
                    height: area.height
                    hideLeftTitles: true
                    buckets: view.buckets
                    labelStride: view.labelStride
                    highlightedIndex: view.highlightedIndex
                    primaryColor: Theme.colors.primary
                    onSurfaceColor: Theme.colors.onSurface
                    outlineVariantColor: Theme.colors.outlineVariant
                    labelColor: Theme.hint
                    fontFamily: Theme.text.bodySmall.font.family
                    onBucketTapped: index => view.bucketTapped(index)
                }
            }
            // The y axis stays at the left while the positions scroll beneath it.
            Rectangle {
                objectName: "chartPinnedAxis"
                // As wide as the y labels need (28 for up to three digits).
                width: axis.leftReserved
                height: parent.height
                color: Theme.background
                LineChartCanvas {
                    id: axis
                    objectName: "chartAxis"
                    anchors.fill: parent
                    axisOnly: true
                    buckets: view.buckets
                    labelColor: Theme.hint
                    outlineVariantColor: Theme.colors.outlineVariant
                    fontFamily: Theme.text.bodySmall.font.family
                }
            }
        }
    }
}
