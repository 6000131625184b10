import QtQuick
import QtQuick.Templates as T
import Quillmere

// The day mode: today's header with its harvest, the week's chart when the week has records,
// then the tag bars, the ranking and the detail button.
Flickable {
    id: view

    required property HistoryModel model
    signal showDayDetail()
    signal showRangeDetail()
    // The ranking is still taking a load's rows.
    readonly property bool settling: statBlocks.settling

    contentWidth: width
    contentHeight: column.implicitHeight + 32
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    readonly property FocusInView focusInView: FocusInView { flickable: view }

    Column {
        id: column
        x: 16
        y: 8
        width: view.width - 32
        spacing: 8

        // Today's figures, whichever bucket is locked. A click, or Space or Enter while it has the
        // keyboard focus, opens today's detail sheet.
        T.AbstractButton {
            id: header
            objectName: "todayHeader"
            width: parent.width
            height: headerTexts.implicitHeight + 16
            focusPolicy: Qt.StrongFocus
            onClicked: view.showDayDetail()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            // The texts start at the header's left edge: the ring stands off them at the sides.
            AppFocusRing {
                gap: 0
                anchors.leftMargin: -8
                anchors.rightMargin: -8
                radius: Theme.current.radiusSmall
            }
            Column {
                id: headerTexts
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24
                AppText {
                    objectName: "todayTitle"
                    textStyle: Theme.text.titleMedium
                    text: view.model.todayTitle
                }
                AppText {
                    objectName: "todaySummary"
                    textStyle: Theme.text.bodySmall
                    color: Theme.hint
                    text: view.model.todaySummary
                }
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.hint
                font.pixelSize: 22
                text: "›"
            }
        }

        AppDivider { width: parent.width; visible: view.model.showWeekChart }
        AppText {
            objectName: "weekTitle"
            visible: view.model.showWeekChart
            textStyle: Theme.text.titleSmall
            font.weight: Font.Bold
            text: view.model.weekTitle
        }
        LineChartView {
            objectName: "weekChart"
            visible: view.model.showWeekChart
            width: parent.width
            height: visible ? 232 : 0
            buckets: view.model.weekChartBuckets
            highlightedIndex: view.model.lockedBucketIndex
            onBucketTapped: index => view.model.tapBucket(index)
        }

        HistoryStatBlocks {
            id: statBlocks
            width: parent.width
            model: view.model
            onShowRangeDetail: view.showRangeDetail()
        }
    }
}
