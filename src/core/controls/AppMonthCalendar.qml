import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An inline month calendar: the month's name with buttons to the months before and after, the
// weekday row (Monday first) and the days. Dates are plain year, month (1 to 12) and day numbers,
// so no time zone can move them. `isSelectable(year, month, day)` decides which days can be
// picked; a pick sets the selection and emits picked(). With `rangeMode` on, the calendar picks a
// range of days instead: the first pick starts it, the next one on or after its start ends it.
Item {
    id: calendar

    property int selectedYear: new Date().getFullYear()
    property int selectedMonth: new Date().getMonth() + 1
    property int selectedDay: new Date().getDate()
    // The range, as day keys (see dayKey): both ends inclusive.
    property bool rangeMode: false
    property int rangeStart: 0
    property int rangeEnd: 0
    // The next pick ends the range (else it starts a new one).
    property bool choosingEnd: false
    // Today as a day key, when the caller's clock says so; 0 leaves it to the system clock.
    property int todayKey: 0
    // The month shown.
    property int shownYear: selectedYear
    property int shownMonth: selectedMonth
    property var isSelectable: function (year, month, day) { return true; }
    signal picked(int year, int month, int day)

    // Weeks start on Monday in both languages; the labels come from the app's texts.
    readonly property var calendarLocale: Qt.locale("en_GB")

    implicitWidth: 300
    implicitHeight: column.implicitHeight

    // A date as one sortable number, yyyymmdd.
    function dayKey(year, month, day) {
        return year * 10000 + month * 100 + day;
    }
    function setRange(startKey, endKey) {
        rangeStart = startKey;
        rangeEnd = endKey;
        choosingEnd = false;
    }
    function pickRangeDay(key) {
        if (!choosingEnd || key < rangeStart) {
            rangeStart = key;
            rangeEnd = key;
            choosingEnd = true;
        } else {
            rangeEnd = key;
            choosingEnd = false;
        }
    }
    function showMonth(year, month) {
        shownYear = year;
        shownMonth = month;
    }
    function stepMonth(delta) {
        let m = shownMonth - 1 + delta;
        let y = shownYear + Math.floor(m / 12);
        m = ((m % 12) + 12) % 12;
        showMonth(y, m + 1);
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            AppText {
                objectName: "calendarMonthTitle"
                Layout.fillWidth: true
                leftPadding: 8
                textStyle: Theme.text.titleSmall
                text: Strings.zh ? calendar.shownYear + "年" + calendar.shownMonth + "月"
                                 : Qt.locale("en_US").standaloneMonthName(calendar.shownMonth - 1) + " " + calendar.shownYear
            }
            AppIconButton {
                objectName: "calendarPrevious"
                implicitWidth: 36
                implicitHeight: 36
                contentItem: AppGlyph { name: "chevron_left"; size: 20; color: Theme.colors.onSurfaceVariant }
                onClicked: calendar.stepMonth(-1)
            }
            AppIconButton {
                objectName: "calendarNext"
                implicitWidth: 36
                implicitHeight: 36
                contentItem: AppGlyph { name: "chevron_right"; size: 20; color: Theme.colors.onSurfaceVariant }
                onClicked: calendar.stepMonth(1)
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            locale: calendar.calendarLocale
            delegate: AppText {
                required property var model
                // The row counts Sunday as 0.
                text: Strings.fmt.weekdayLabel(model.day === 0 ? 7 : model.day)
                textStyle: Theme.text.labelSmall
                color: Theme.hint
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        MonthGrid {
            id: grid
            objectName: "calendarGrid"
            Layout.fillWidth: true
            month: calendar.shownMonth - 1
            year: calendar.shownYear
            locale: calendar.calendarLocale
            spacing: 2
            delegate: Item {
                id: cell
                required property var model
                readonly property int cellYear: model.year
                readonly property int cellMonth: model.month + 1
                readonly property int cellDay: model.day
                readonly property int key: calendar.dayKey(cellYear, cellMonth, cellDay)
                readonly property bool inMonth: cellMonth === calendar.shownMonth
                readonly property bool inRange: calendar.rangeMode && key >= calendar.rangeStart && key <= calendar.rangeEnd
                readonly property bool selected: calendar.rangeMode
                                                 ? key === calendar.rangeStart || key === calendar.rangeEnd
                                                 : cellYear === calendar.selectedYear
                                                   && cellMonth === calendar.selectedMonth
                                                   && cellDay === calendar.selectedDay
                readonly property bool isToday: calendar.todayKey > 0 ? key === calendar.todayKey : model.today
                readonly property bool selectable: calendar.isSelectable(cellYear, cellMonth, cellDay)
                objectName: "day-" + cellYear + "-" + cellMonth + "-" + cellDay
                implicitHeight: 36
                implicitWidth: 36
                opacity: inMonth ? 1 : 0

                // The band under the days of the range.
                Rectangle {
                    visible: cell.inRange
                    anchors.fill: parent
                    anchors.topMargin: Math.max(0, (parent.height - 36) / 2)
                    anchors.bottomMargin: anchors.topMargin
                    color: Theme.withAlpha(Theme.colors.primary, 40)
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height, 36)
                    height: width
                    radius: width / 2
                    color: cell.selected ? Theme.colors.primary : "transparent"
                    border.width: cell.isToday && !cell.selected ? 1 : 0
                    border.color: Theme.colors.primary
                }
                AppText {
                    anchors.centerIn: parent
                    text: cell.cellDay
                    textStyle: Theme.text.bodySmall
                    color: cell.selected ? Theme.colors.onPrimary
                         : cell.selectable ? Theme.colors.onSurface : Theme.withAlpha(Theme.colors.onSurface, 97)
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: cell.inMonth && cell.selectable
                    onClicked: {
                        if (calendar.rangeMode)
                            calendar.pickRangeDay(cell.key);
                        calendar.selectedYear = cell.cellYear;
                        calendar.selectedMonth = cell.cellMonth;
                        calendar.selectedDay = cell.cellDay;
                        calendar.picked(cell.cellYear, cell.cellMonth, cell.cellDay);
                    }
                }
            }
        }
    }
}
