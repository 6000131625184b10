import QtQuick
import Quillmere

// The history tab (the warehouse): for a signed-in user the two top tabs, then the range-mode
// selector, the custom range bar and the body of the mode. The counting lives in HistoryModel.
Item {
    id: screen
    objectName: "historyScreen"

    readonly property HistoryModel model: historyModel

    HistoryModel {
        id: historyModel
        objectName: "historyModel"
        onDetailSheetReady: sheet => detailHost.show(sheet)
    }

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        topPadding: 8

        // The top tabs, only for a signed-in user.
        Row {
            objectName: "topTabs"
            visible: historyModel.signedIn
            height: visible ? 40 : 0
            x: 16
            spacing: 8
            Repeater {
                model: [Strings.myWarehouse, Strings.leaderboardTabTitle]
                delegate: Rectangle {
                    id: pill
                    required property string modelData
                    required property int index
                    readonly property bool selected: historyModel.topTab === index
                    objectName: "topTab" + index
                    width: pillText.implicitWidth + 28
                    height: 32
                    radius: 16
                    color: selected ? Theme.colors.primaryContainer : "transparent"
                    border.width: 1
                    border.color: selected ? Theme.colors.primary : Theme.colors.outline
                    AppText {
                        id: pillText
                        anchors.centerIn: parent
                        textStyle: Theme.text.labelLarge
                        color: pill.selected ? Theme.colors.primary : Theme.colors.onSurface
                        font.weight: pill.selected ? Font.DemiBold : Font.Medium
                        text: pill.modelData
                    }
                    TapHandler { onTapped: historyModel.topTab = pill.index }
                }
            }
        }

        AppTabBar {
            id: modeTabs
            objectName: "modeSelector"
            visible: historyModel.topTab === 0
            width: parent.width
            currentIndex: historyModel.mode

            // The mode is the one source of the marked tab. The bar's list moves its current
            // index by itself while tabs are added or moved (the tab is built over several
            // frames), and the binding does not win it back; so the mode is marked again once the
            // tabs have settled, and the list scrolls it into view.
            function markMode() {
                if (count === 6 && currentIndex !== historyModel.mode)
                    setCurrentIndex(historyModel.mode);
            }
            onCountChanged: Qt.callLater(markMode)
            onCurrentIndexChanged: if (currentIndex !== historyModel.mode) Qt.callLater(markMode)
            Component.onCompleted: Qt.callLater(markMode)

            Repeater {
                // Fixed tabs whose labels follow the language, so a switch rebuilds no tab.
                model: 6
                delegate: AppTabButton {
                    required property int index
                    objectName: "modeTab" + index
                    width: implicitWidth
                    text: (Strings.zh ? ["日", "周", "月", "年", "全部", "自定义"]
                                      : ["Day", "Week", "Month", "Year", "All time", "Custom"])[index]
                    onClicked: historyModel.selectMode(index)
                }
            }
        }

        // The chosen custom range, with the way back to the grain picker.
        Item {
            objectName: "customRangeBar"
            visible: historyModel.topTab === 0 && historyModel.mode === 5 && historyModel.hasCustomRange
            width: parent.width
            height: visible ? 44 : 0
            Rectangle {
                id: grainChip
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: chipText.implicitWidth + 16
                height: 24
                radius: 10
                color: Theme.colors.primaryContainer
                AppText {
                    id: chipText
                    anchors.centerIn: parent
                    textStyle: Theme.text.labelMedium
                    text: [Strings.customGrainDay, Strings.customGrainMonth, Strings.customGrainYear][Math.max(0, historyModel.customGrain)]
                }
            }
            AppText {
                objectName: "customRangeText"
                anchors.left: grainChip.right
                anchors.leftMargin: 8
                anchors.right: repick.left
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.hint
                elide: Text.ElideRight
                maximumLineCount: 1
                text: historyModel.customRangeText
            }
            AppButton {
                id: repick
                objectName: "customRangeRepick"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                variant: "text"
                text: "✎ " + Strings.customRangePickAction
                onClicked: {
                    // The button goes with the range; the focus it had goes on to the first
                    // choice of the picker that takes its place.
                    const hadFocus = repick.activeFocus;
                    historyModel.repickCustomRange();
                    if (hadFocus)
                        Qt.callLater(() => { if (picker.item && picker.item.focusFirst) picker.item.focusFirst(); });
                }
            }
        }
    }

    // The public leaderboard, offered to a signed-in user only.
    Loader {
        id: leaderboard
        objectName: "leaderboardLoader"
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: historyModel.topTab === 1
        sourceComponent: Component { LeaderboardView {} }
    }

    // The spinner stands in for the body while a load runs. The view of the mode stays made
    // meanwhile, hidden, and takes the new figures when the load ends: making the statistics
    // view again after each load, and dropping it before, held the window for frames. The other
    // kind of view (the today view or the statistics) is built over the frames that follow the
    // tap, behind the spinner, and shown once it is whole.
    readonly property bool picking: historyModel.mode === 5 && !historyModel.hasCustomRange
    // The kind of view the mode shows, and the one the body holds. The body takes another kind
    // only after the frame that shows the spinner: dropping the old view and the first slice of
    // the new one in the tap's own frame held the window for 16 ms.
    readonly property Component modeView: historyModel.mode === 0 ? todayView : periodView
    property Component bodyView: null
    function takeModeView() {
        bodyView = modeView;
    }
    Component.onCompleted: takeModeView()
    onModeViewChanged: {
        if (bodyView === null || modeView === bodyView)
            takeModeView();
        else
            viewSwap.start();
    }
    NextFrame {
        id: viewSwap
        onFrameShown: screen.takeModeView()
    }
    readonly property bool bodyLoading: (historyModel.loading && !picking) || body.status === Loader.Loading
                                        || bodyView !== modeView
                                        || (body.item !== null && body.item.settling)

    Item {
        objectName: "historySpinnerBox"
        visible: historyModel.topTab === 0 && screen.bodyLoading
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        AppCircularProgress {
            objectName: "historySpinner"
            anchors.centerIn: parent
            width: 36
            height: 36
            indeterminate: true
        }
    }

    // A range picked, the card that asked for it goes with the picker: the range bar's button,
    // which asks again, takes the focus in its place.
    function focusRangeBar() {
        if (repick.visible)
            repick.forceActiveFocus();
    }

    // The custom range's grain picker, in place of the body until a range is picked.
    Loader {
        id: picker
        objectName: "customPickerBody"
        visible: historyModel.topTab === 0
        active: screen.picking
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: grainPicker
    }

    Loader {
        id: body
        objectName: "historyBody"
        visible: historyModel.topTab === 0 && !screen.bodyLoading
        active: !screen.picking
        anchors.top: top.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        asynchronous: true
        sourceComponent: screen.bodyView
    }
    Component {
        id: grainPicker
        CustomRangePieces {
            todayKey: () => historyModel.todayKey()
            onPicked: (grain, startKey, endKey) => {
                historyModel.pickCustomRangeKeys(grain, startKey, endKey);
                Qt.callLater(screen.focusRangeBar);
            }
        }
    }
    Component {
        id: todayView
        TodayView {
            objectName: "todayView"
            model: historyModel
            onShowDayDetail: historyModel.showTodayDetail()
            onShowRangeDetail: historyModel.showRangeDetail()
        }
    }
    Component {
        id: periodView
        PeriodStatsView {
            objectName: "periodStats"
            model: historyModel
            allTime: historyModel.mode === 4
            onShowRangeDetail: historyModel.showRangeDetail()
        }
    }

    HistoryDetailHost {
        id: detailHost
        model: historyModel
    }
}
