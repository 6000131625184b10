import QtQuick
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import Quillmere

// The custom mode's pieces: the grain picker shown while no range is chosen, and the two
// dialogs that ask for a range (days from a calendar; months or years from lists). A chosen
// range goes to `picked(grain, start, end)`.
Item {
    id: pieces

    signal picked(int grain, date start, date end)
    // Today, by the app's clock.
    property date today: new Date()

    function ask(grain) {
        const now = pieces.today;
        if (grain === 0) {
            const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
            dayDialog.lastDay = today;
            dayDialog.startDay = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 7);
            dayDialog.endDay = today;
            dayDialog.shownMonth = new Date(today.getFullYear(), today.getMonth(), 1);
            dayDialog.open();
            return;
        }
        ymDialog.grain = grain;
        ymDialog.maxYear = now.getFullYear();
        ymDialog.maxMonth = now.getMonth() + 1;
        if (grain === 2) {
            ymDialog.fromY = now.getFullYear() - 2; ymDialog.fromM = 1;
            ymDialog.toY = now.getFullYear(); ymDialog.toM = 1;
        } else {
            ymDialog.fromY = now.getFullYear(); ymDialog.fromM = 1;
            ymDialog.toY = now.getFullYear(); ymDialog.toM = now.getMonth() + 1;
        }
        ymDialog.open();
    }

    // The grain picker.
    Column {
        objectName: "customGrainPicker"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: Math.min(360, parent.width - 32)
        spacing: 12
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.hint
            text: Strings.customGrainPickPrompt
        }
        Repeater {
            model: [
                { grain: 0, glyph: "📅", title: Strings.customGrainDay, hint: Strings.customGrainDayHint },
                { grain: 1, glyph: "🗓", title: Strings.customGrainMonth, hint: Strings.customGrainMonthHint },
                { grain: 2, glyph: "📆", title: Strings.customGrainYear, hint: Strings.customGrainYearHint }
            ]
            delegate: AppCard {
                id: card
                required property var modelData
                objectName: "grainCard" + modelData.grain
                width: parent.width
                padding: 14
                contentItem: Item {
                    implicitHeight: 40
                    Text {
                        id: glyph
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.colors.primary
                        font.pixelSize: 22
                        text: card.modelData.glyph
                    }
                    Column {
                        anchors.left: glyph.right
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        AppText { textStyle: Theme.text.titleSmall; font.weight: Font.DemiBold; text: card.modelData.title }
                        AppText { textStyle: Theme.text.bodySmall; color: Theme.hint; text: card.modelData.hint }
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        color: Theme.hint
                        font.pixelSize: 22
                        text: "›"
                    }
                }
                TapHandler { onTapped: pieces.ask(card.modelData.grain) }
            }
        }
    }

    // Days: a month calendar; the first tap starts a range, the second ends it.
    AppDialog {
        id: dayDialog
        objectName: "dayRangeDialog"
        parent: T.Overlay.overlay
        width: Math.min(340, (parent ? parent.width : 340) - 24)
        title: Strings.customRangePickHint
        property date startDay
        property date endDay
        property bool choosingEnd: false
        property date shownMonth
        readonly property date firstDay: new Date(2000, 0, 1)
        property date lastDay: new Date()
        function dayValue(d) { return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime(); }

        Column {
            width: dayDialog.availableWidth
            spacing: 6
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textStyle: Theme.text.bodyMedium
                color: Theme.colors.primary
                text: Strings.formatDate("yMd", dayDialog.startDay) + " → " + Strings.formatDate("yMd", dayDialog.endDay)
            }
            Item {
                width: parent.width
                height: 32
                AppIconButton {
                    objectName: "prevMonth"
                    anchors.left: parent.left
                    text: "‹"
                    enabled: dayDialog.shownMonth > dayDialog.firstDay
                    onClicked: dayDialog.shownMonth = new Date(dayDialog.shownMonth.getFullYear(), dayDialog.shownMonth.getMonth() - 1, 1)
                }
                AppText {
                    anchors.centerIn: parent
                    textStyle: Theme.text.titleSmall
                    text: Strings.zh ? dayDialog.shownMonth.getFullYear() + "年" + (dayDialog.shownMonth.getMonth() + 1) + "月"
                                     : Qt.locale("en_US").standaloneMonthName(dayDialog.shownMonth.getMonth()) + " " + dayDialog.shownMonth.getFullYear()
                }
                AppIconButton {
                    objectName: "nextMonth"
                    anchors.right: parent.right
                    text: "›"
                    enabled: new Date(dayDialog.shownMonth.getFullYear(), dayDialog.shownMonth.getMonth() + 1, 1) <= dayDialog.lastDay
                    onClicked: dayDialog.shownMonth = new Date(dayDialog.shownMonth.getFullYear(), dayDialog.shownMonth.getMonth() + 1, 1)
                }
            }
            B.DayOfWeekRow {
                width: parent.width
                locale: Qt.locale("en_GB")
                delegate: Text {
                    required property int day
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.hint
                    font.pixelSize: 11
                    text: Strings.weekdayShortLabel(day === 0 ? 7 : day)
                }
            }
            B.MonthGrid {
                id: grid
                objectName: "dayRangeGrid"
                width: parent.width
                month: dayDialog.shownMonth.getMonth()
                year: dayDialog.shownMonth.getFullYear()
                locale: Qt.locale("en_GB")
                delegate: Rectangle {
                    required property var model
                    readonly property real v: dayDialog.dayValue(model.date)
                    readonly property bool inRange: v >= dayDialog.dayValue(dayDialog.startDay) && v <= dayDialog.dayValue(dayDialog.endDay)
                    readonly property bool selectable: v >= dayDialog.dayValue(dayDialog.firstDay) && v <= dayDialog.dayValue(dayDialog.lastDay)
                    implicitHeight: 32
                    radius: 16
                    color: inRange && model.month === grid.month ? Theme.withAlpha(Theme.colors.primary, 60) : "transparent"
                    Text {
                        anchors.centerIn: parent
                        text: parent.model.day
                        font.pixelSize: 13
                        opacity: parent.model.month === grid.month ? 1 : 0.3
                        color: parent.selectable ? Theme.colors.onSurface : Theme.hint
                    }
                }
                onClicked: d => {
                    const v = dayDialog.dayValue(d);
                    if (v < dayDialog.dayValue(dayDialog.firstDay) || v > dayDialog.dayValue(dayDialog.lastDay))
                        return;
                    const day = new Date(d.getFullYear(), d.getMonth(), d.getDate());
                    if (!dayDialog.choosingEnd || v < dayDialog.dayValue(dayDialog.startDay)) {
                        dayDialog.startDay = day;
                        dayDialog.endDay = day;
                        dayDialog.choosingEnd = true;
                    } else {
                        dayDialog.endDay = day;
                        dayDialog.choosingEnd = false;
                    }
                }
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            rightPadding: 16
            bottomPadding: 12
            AppButton {
                objectName: "dayRangeConfirm"
                variant: "text"
                text: Strings.confirm
                onClicked: { dayDialog.close(); pieces.picked(0, dayDialog.startDay, dayDialog.endDay); }
            }
            AppButton { variant: "text"; text: Strings.cancel; onClicked: dayDialog.close() }
        }
        onOpened: choosingEnd = false
    }

    // Months or years: a start row and an end row of lists.
    AppDialog {
        id: ymDialog
        objectName: "yearMonthRangeDialog"
        parent: T.Overlay.overlay
        width: Math.min(340, (parent ? parent.width : 340) - 24)
        property int grain: 1
        property int maxYear: 2025
        property int maxMonth: 12
        property int fromY
        property int fromM
        property int toY
        property int toM
        readonly property bool valid: grain === 2 ? toY >= fromY : toY * 12 + toM >= fromY * 12 + fromM
        title: grain === 2 ? (Strings.zh ? "选择起止年份" : "Pick start & end year")
                           : (Strings.zh ? "选择起止月份" : "Pick start & end month")
        function years() { const out = []; for (let y = 2000; y <= maxYear; ++y) out.push(y); return out; }
        function monthsFor(y) { const out = []; const last = y < maxYear ? 12 : maxMonth; for (let m = 1; m <= last; ++m) out.push(m); return out; }

        Column {
            spacing: 8
            Repeater {
                model: 2
                delegate: Row {
                    id: rangeRow
                    required property int index
                    readonly property bool isStart: index === 0
                    readonly property int year: isStart ? ymDialog.fromY : ymDialog.toY
                    readonly property int month: isStart ? ymDialog.fromM : ymDialog.toM
                    spacing: 8
                    AppText {
                        width: 36
                        anchors.verticalCenter: parent.verticalCenter
                        text: rangeRow.isStart ? (Strings.zh ? "起" : "Start") : (Strings.zh ? "止" : "End")
                    }
                    B.ComboBox {
                        objectName: rangeRow.isStart ? "fromYear" : "toYear"
                        width: 96
                        height: 34
                        model: ymDialog.years()
                        currentIndex: rangeRow.year - 2000
                        onActivated: i => {
                            const y = 2000 + i;
                            const months = ymDialog.monthsFor(y);
                            if (rangeRow.isStart) {
                                ymDialog.fromY = y;
                                if (months.indexOf(ymDialog.fromM) < 0) ymDialog.fromM = months[months.length - 1];
                            } else {
                                ymDialog.toY = y;
                                if (months.indexOf(ymDialog.toM) < 0) ymDialog.toM = months[months.length - 1];
                            }
                        }
                    }
                    B.ComboBox {
                        objectName: rangeRow.isStart ? "fromMonth" : "toMonth"
                        visible: ymDialog.grain === 1
                        width: 72
                        height: 34
                        model: ymDialog.monthsFor(rangeRow.year)
                        currentIndex: Math.min(rangeRow.month, model.length) - 1
                        onActivated: i => {
                            if (rangeRow.isStart) ymDialog.fromM = i + 1; else ymDialog.toM = i + 1;
                        }
                    }
                }
            }
        }
        footer: Row {
            layoutDirection: Qt.RightToLeft
            spacing: 8
            rightPadding: 16
            bottomPadding: 12
            AppButton {
                objectName: "yearMonthConfirm"
                variant: "text"
                enabled: ymDialog.valid
                text: Strings.zh ? "确定" : "Confirm"
                onClicked: {
                    ymDialog.close();
                    const g = ymDialog.grain;
                    pieces.picked(g, new Date(ymDialog.fromY, g === 1 ? ymDialog.fromM - 1 : 0, 1),
                                  new Date(ymDialog.toY, g === 1 ? ymDialog.toM - 1 : 0, 1));
                }
            }
            AppButton { variant: "text"; text: Strings.zh ? "取消" : "Cancel"; onClicked: ymDialog.close() }
        }
    }
}
