import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Quillmere

// The leaderboard top tab of the history tab: five windows, each with the ranking, the distribution
// of tomato counts and the leading countries.
Item {
    id: view
    objectName: "leaderboardView"

    readonly property var kinds: ["day", "week", "month", "year", "all"]
    readonly property bool zh: Strings.zh
    readonly property var provider: LeaderboardProvider
    // Bumped on every provider change so the bindings below re-read it.
    property int revision: 0

    // The body shown: 0 progress, 1 error, 2 data. A reload keeps the body of the load before it.
    property int settledState: 0

    function settle() {
        if (!LeaderboardProvider.loading)
            settledState = LeaderboardProvider.hasError ? 1 : 2
        else if (settledState === 0 && LeaderboardProvider.hasSnapshot)
            settledState = 2
    }
    Connections {
        target: LeaderboardProvider
        function onChanged() { view.revision++; view.settle() }
    }
    Component.onCompleted: { LeaderboardProvider.watch(); settle() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 8
            AppText {
                objectName: "leaderboardSubtitle"
                Layout.fillWidth: true
                textStyle: Theme.text.bodySmall
                color: Theme.colors.onSurfaceVariant
                textFormat: Text.PlainText
                // The age of the board goes on to a second line rather than lose its words.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: (view.revision, LeaderboardFormat.subtitle(LeaderboardProvider.fetchedAt, view.zh))
            }
            AppIconButton {
                id: refreshButton
                objectName: "leaderboardRefresh"
                readonly property bool busy: (view.revision, LeaderboardProvider.loading)
                enabled: !busy
                text: busy ? "" : "\u21BB"
                font.pixelSize: 20
                AppToolTip {
                    shown: refreshButton.hovered
                    text: Strings.leaderboardRefreshHint
                }
                onClicked: LeaderboardProvider.refresh()
                AppCircularProgress {
                    objectName: "leaderboardRefreshBusy"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    strokeWidth: 2
                    visible: refreshButton.busy
                }
            }
        }

        AppTabBar {
            id: tabs
            objectName: "leaderboardTabs"
            Layout.fillWidth: true
            Repeater {
                model: view.kinds
                AppTabButton {
                    objectName: "leaderboardTab_" + modelData
                    text: LeaderboardFormat.windowLabel(modelData, view.zh)
                    width: implicitWidth
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            Repeater {
                model: view.kinds
                Loader {
                    required property string modelData
                    readonly property string kind: modelData
                    sourceComponent: view.settledState === 2 ? dataBody : view.settledState === 1 ? errorBody : loadingBody
                }
            }
        }
    }

    Component {
        id: loadingBody
        Item {
            objectName: "leaderboardLoading_" + parent.kind
            AppCircularProgress { anchors.centerIn: parent; width: 36; height: 36 }
        }
    }

    Component {
        id: errorBody
        Item {
            objectName: "leaderboardError_" + parent.kind
            Column {
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 8
                AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textStyle: Theme.text.bodyLarge
                    text: view.zh ? "加载失败" : "Failed to load"
                }
                TextEdit {
                    objectName: "leaderboardErrorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 11
                    color: Theme.hint
                    text: (view.revision, LeaderboardProvider.errorText)
                }
                AppButton {
                    objectName: "leaderboardRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    variant: "tonal"
                    text: view.zh ? "重试" : "Retry"
                    onClicked: LeaderboardProvider.refresh()
                }
            }
        }
    }

    Component {
        id: dataBody
        Item {
            id: body
            readonly property string kind: parent.kind
            readonly property var rows: (view.revision, LeaderboardProvider.rowsFor(kind))
            readonly property var meta: (view.revision, LeaderboardProvider.metaFor(kind))
            readonly property var points: (view.revision, LeaderboardProvider.pointsFor(kind))
            readonly property var countries: (view.revision, LeaderboardProvider.countriesFor(kind))
            readonly property string me: (view.revision, LeaderboardProvider.myUserId)
            objectName: "leaderboardData_" + kind

            AppText {
                objectName: "leaderboardEmpty"
                visible: body.rows.length === 0 && body.points.length === 0
                anchors.centerIn: parent
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.hint
                text: view.zh ? "还没人上榜，去种第一颗番茄吧" : "No one on the board yet — go grow the first tomato"
            }

            // The tiles are made as they scroll into view, the chart and the countries below them.
            ListView {
                id: list
                objectName: "leaderboardList"
                visible: !(body.rows.length === 0 && body.points.length === 0)
                anchors.fill: parent
                topMargin: 8
                bottomMargin: 24
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                Basic.ScrollBar.vertical: Basic.ScrollBar {}
                model: body.rows
                delegate: LeaderboardTile {
                    required property var modelData
                    x: 16
                    width: ListView.view.width - 32
                    row: modelData
                    isMe: body.me !== "" && modelData.userId === body.me
                    showAvg: body.kind !== "day"
                    zh: view.zh
                }

                footer: Column {
                    id: content
                    x: 16
                    width: list.width - 32
                    spacing: 0

                    Item { width: 1; height: 24; visible: body.points.length > 0 }
                    Column {
                        visible: body.points.length > 0
                        width: content.width
                        spacing: 0
                        AppText {
                            objectName: "leaderboardChartTitle"
                            textStyle: Theme.text.titleSmall
                            font.bold: true
                            text: LeaderboardFormat.distributionTitle(LeaderboardFormat.windowLabel(body.kind, view.zh), view.zh)
                        }
                        Item { width: 1; height: 8 }
                        LeaderboardDistributionChart {
                            id: chart
                            objectName: "leaderboardChart"
                            width: parent.width
                            height: 210
                            points: body.points
                            myPomodoros: body.meta.myPomodoros !== undefined ? body.meta.myPomodoros : 0
                            zh: view.zh
                            barColor: Theme.colors.primary
                            highlightColor: Theme.colors.tertiary
                            highlightBorderColor: Theme.colors.onSurface
                            axisColor: Theme.colors.outlineVariant
                            gridColor: Theme.withAlpha(Theme.colors.outlineVariant, 120)
                            labelColor: Theme.hint
                            fontFamily: Theme.text.bodySmall.font.family
                            Rectangle {
                                objectName: "leaderboardChartTip"
                                readonly property alias text: tip.text
                                visible: chart.hoverText !== ""
                                x: Math.max(0, Math.min(chart.width - width, chart.hoverPoint.x - width / 2))
                                y: Math.max(0, chart.hoverPoint.y - height - 6)
                                width: tip.implicitWidth + 16
                                height: tip.implicitHeight + 8
                                radius: 6
                                color: Theme.withAlpha(Theme.colors.inverseSurface, 230)
                                Text {
                                    id: tip
                                    anchors.centerIn: parent
                                    color: "white"
                                    font.pixelSize: 12
                                    horizontalAlignment: Text.AlignHCenter
                                    textFormat: Text.PlainText
                                    text: chart.hoverText
                                }
                            }
                        }
                        Item { width: 1; height: 6 }
                        AppText {
                            objectName: "leaderboardRankLine"
                            readonly property string line: LeaderboardFormat.rankLine(body.meta, view.zh)
                            visible: line !== ""
                            width: parent.width
                            wrapMode: Text.Wrap
                            textStyle: Theme.text.bodySmall
                            color: Theme.colors.primary
                            text: line
                        }
                    }

                    Item { width: 1; height: 24; visible: body.countries.length > 0 }
                    Column {
                        objectName: "leaderboardCountries"
                        visible: body.countries.length > 0
                        width: content.width
                        spacing: 4
                        AppText {
                            textStyle: Theme.text.titleSmall
                            font.bold: true
                            text: Strings.leaderboardTopCountries
                        }
                        Item { width: 1; height: 4 }
                        Repeater {
                            model: body.countries
                            RowLayout {
                                objectName: "leaderboardCountry"
                                width: content.width
                                spacing: 0
                                LeaderboardRankBadge { rank: index + 1 }
                                Item { width: 10; height: 1 }
                                Text {
                                    readonly property string flag: Strings.countryFlagEmoji(modelData.country)
                                    visible: flag !== ""
                                    font.pixelSize: 18
                                    text: flag
                                    rightPadding: 6
                                }
                                Column {
                                    Layout.fillWidth: true
                                    AppText {
                                        objectName: "leaderboardCountryName"
                                        width: parent.width
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        textStyle: Theme.text.bodyMedium
                                        font.weight: Font.DemiBold
                                        text: LeaderboardFormat.countryName(modelData.country, view.zh)
                                    }
                                    AppText {
                                        objectName: "leaderboardCountryStats"
                                        width: parent.width
                                        elide: Text.ElideRight
                                        textStyle: Theme.text.bodySmall
                                        color: Theme.hint
                                        text: Strings.fmt.leaderboardCountryStats(modelData.userCount,
                                                                              LeaderboardFormat.oneDecimal(modelData.avgPomodoros))
                                    }
                                }
                                AppText {
                                    Layout.maximumWidth: content.width / 4
                                    elide: Text.ElideRight
                                    textStyle: Theme.text.bodyMedium
                                    color: Theme.colors.primary
                                    text: modelData.totalPomodoros
                                    rightPadding: 2
                                }
                                Text { font.pixelSize: 12; text: "🍅" }
                            }
                        }
                    }
                }
            }
        }
    }
}
