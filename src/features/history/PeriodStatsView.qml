import QtQuick
import Quillmere

// The week, month, year and custom modes: the chart block, the tag bars, the ranking and the
// detail button; the all-time form shows the two totals and the tag bars. "No records yet" when
// there is nothing to show.
Item {
    id: view

    required property HistoryModel model
    property bool allTime: false
    signal showRangeDetail()
    // The ranking is still taking a load's rows.
    readonly property bool settling: statBlocks.settling

    AppText {
        objectName: "noRecords"
        anchors.centerIn: parent
        visible: !view.model.hasRecords
        textStyle: Theme.text.bodyMedium
        color: Theme.hint
        text: Strings.noRecords
    }

    // The view serves one mode or custom range after another: each starts at its top, its chart
    // at its oldest bucket, with no point of the last one's chart named. A reload of the same
    // range keeps the place.
    property string shownRange: ""
    Connections {
        target: view.model
        function onLoadingChanged() {
            const range = view.model.mode + "/" + view.model.customRangeText;
            if (!view.model.loading || range === view.shownRange)
                return;
            view.shownRange = range;
            flick.contentY = 0;
            chart.clearReadout();
            if (chart.scrollArea)
                chart.scrollArea.contentX = 0;
        }
    }

    Flickable {
        id: flick
        objectName: "periodStatsScroll"
        anchors.fill: parent
        visible: view.model.hasRecords
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        readonly property FocusInView focusInView: FocusInView { flickable: flick }

        Column {
            id: column
            x: 16
            y: 8
            width: flick.width - 32
            spacing: 8

            // The totals of the all-time form.
            Row {
                objectName: "allTimeTotals"
                visible: view.allTime
                width: parent.width
                Repeater {
                    model: [
                        { tomato: true, count: view.model.allTimeTomatoes, label: Strings.allTimeTotalPomodoros },
                        { tomato: false, count: view.model.allTimeTodos, label: Strings.allTimeTotalTasks }
                    ]
                    delegate: Column {
                        required property var modelData
                        width: column.width / 2
                        spacing: 2
                        Loader {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 32
                            height: 32
                            sourceComponent: parent.modelData.tomato ? tomatoIcon : potatoIcon
                        }
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textStyle: Theme.text.headlineMedium
                            font.weight: Font.DemiBold
                            text: parent.modelData.count
                        }
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            textStyle: Theme.text.bodySmall
                            color: Theme.hint
                            text: parent.modelData.label
                        }
                    }
                }
            }
            Item { width: 1; height: 8; visible: view.allTime }

            // The chart block, with its scroll hint while positions remain to the right.
            Item {
                objectName: "chartBlock"
                visible: !view.allTime
                width: parent.width
                height: visible ? 232 : 0
                LineChartView {
                    id: chart
                    objectName: "periodChart"
                    anchors.fill: parent
                    buckets: view.model.chartBuckets
                    dailyAverages: view.model.dailyAverages
                    scrollable: view.model.chartScrollable
                    labelStride: view.model.labelStride
                    highlightedIndex: view.model.lockedBucketIndex
                    onBucketTapped: index => view.model.tapBucket(index)
                }
                Rectangle {
                    objectName: "scrollHint"
                    readonly property Flickable area: chart.scrollArea
                    visible: view.model.chartScrollable && area !== null
                             && area.contentWidth - area.width - area.contentX > 4
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: 24
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.withAlpha(Theme.background, 0) }
                        GradientStop { position: 1; color: Theme.withAlpha(Theme.background, 220) }
                    }
                    Text {
                        anchors.centerIn: parent
                        color: Theme.hint
                        font.pixelSize: 18
                        text: "›"
                    }
                }
            }

            HistoryStatBlocks {
                id: statBlocks
                width: parent.width
                model: view.model
                allTime: view.allTime
                onShowRangeDetail: view.showRangeDetail()
            }
        }
    }

    Component { id: tomatoIcon; TomatoIcon { size: 32 } }
    Component { id: potatoIcon; PotatoIcon { size: 32 } }
}
