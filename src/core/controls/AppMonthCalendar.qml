import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// An inline month calendar: the month's name with buttons to the months before and after, the
// weekday row (Monday first) and the days. Dates are plain year, month (1 to 12) and day numbers,
// so no time zone can move them. `isSelectable(year, month, day)` decides which days can be
// picked; a pick sets the selection and emits picked(). With `rangeMode` on, the calendar picks a
// range of days instead: the first pick starts it, the next one on or after its start ends it.
// By keys the month grid is one Tab stop with a ringed day of its own: the arrows move it by a
// day or a week, PageUp and PageDown by a month (turning the month shown as needed), and Space or
// Enter pick it.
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
    // The day the keys move, as a day key; 0 until the grid first takes the focus.
    property int cursorKey: 0
    // The ringed day shows as the focus rings do: focus that came or was handed on by keys.
    readonly property bool keyFocus: (InputModality.keyboard || grid.visualFocus) && grid.activeFocus

    // The month grid, the calendar's one Tab stop for its days.
    readonly property Item dayGrid: grid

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
    function pick(year, month, day) {
        if (!isSelectable(year, month, day))
            return;
        if (rangeMode)
            pickRangeDay(dayKey(year, month, day));
        selectedYear = year;
        selectedMonth = month;
        selectedDay = day;
        cursorKey = dayKey(year, month, day);
        picked(year, month, day);
    }
    function inShownMonth(key) {
        return key > 0 && Math.floor(key / 100) === shownYear * 100 + shownMonth;
    }
    // Where the keys start in the month shown: the selection (the range's end), else today, else
    // its first day.
    function placeCursor() {
        if (inShownMonth(cursorKey))
            return;
        const candidates = [rangeMode ? rangeEnd : dayKey(selectedYear, selectedMonth, selectedDay),
                            rangeMode ? rangeStart : 0, todayKeyNow()];
        for (const key of candidates)
            if (inShownMonth(key)) {
                cursorKey = key;
                return;
            }
        cursorKey = dayKey(shownYear, shownMonth, 1);
    }
    function todayKeyNow() {
        if (todayKey > 0)
            return todayKey;
        const d = new Date();
        return dayKey(d.getFullYear(), d.getMonth() + 1, d.getDate());
    }
    // Moves the ringed day by days, or by months keeping its day where the month has it.
    function moveCursor(days, months) {
        placeCursor();
        const y = Math.floor(cursorKey / 10000), m = Math.floor(cursorKey / 100) % 100, d = cursorKey % 100;
        let to;
        if (months !== 0) {
            const first = new Date(y, m - 1 + months, 1);
            const length = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
            to = new Date(first.getFullYear(), first.getMonth(), Math.min(d, length));
        } else {
            to = new Date(y, m - 1, d + days);
        }
        cursorKey = dayKey(to.getFullYear(), to.getMonth() + 1, to.getDate());
        showMonth(to.getFullYear(), to.getMonth() + 1);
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
            objectName: "calendarWeekdays"
            Layout.fillWidth: true
            // Set for the same reason as the grid's rows below.
            Layout.preferredHeight: 24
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
            // Six weeks of 36 px rows, set here: the grid sizes its days from its own height, so
            // left to its implicit height it can settle on rows of none.
            Layout.preferredHeight: 6 * 36 + 5 * spacing
            month: calendar.shownMonth - 1
            year: calendar.shownYear
            locale: calendar.calendarLocale
            spacing: 2
            // One Tab stop for the whole month; the ringed day inside it follows the keys.
            focusPolicy: Qt.TabFocus
            onActiveFocusChanged: if (activeFocus) {
                calendar.cursorKey = 0;
                calendar.placeCursor();
            }
            Keys.onPressed: event => {
                switch (event.key) {
                case Qt.Key_Left: calendar.moveCursor(-1, 0); break;
                case Qt.Key_Right: calendar.moveCursor(1, 0); break;
                case Qt.Key_Up: calendar.moveCursor(-7, 0); break;
                case Qt.Key_Down: calendar.moveCursor(7, 0); break;
                case Qt.Key_PageUp: calendar.moveCursor(0, -1); break;
                case Qt.Key_PageDown: calendar.moveCursor(0, 1); break;
                case Qt.Key_Space:
                case Qt.Key_Return:
                case Qt.Key_Enter:
                    calendar.placeCursor();
                    calendar.pick(Math.floor(calendar.cursorKey / 10000), Math.floor(calendar.cursorKey / 100) % 100,
                                  calendar.cursorKey % 100);
                    break;
                default:
                    return;
                }
                event.accepted = true;
            }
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
                readonly property bool isCursor: calendar.keyFocus && inMonth && key === calendar.cursorKey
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
                // The day the keys are on: a ring in the text colour, a pixel clear of the day's
                // circle, so that it stands out from a selected (filled) day and is not taken
                // for today's outline, both in the primary colour.
                Rectangle {
                    objectName: "calendarCursor"
                    visible: cell.isCursor
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height, 36) + 6
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.colors.onSurface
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
                    onClicked: calendar.pick(cell.cellYear, cell.cellMonth, cell.cellDay)
                }
            }
        }
    }
}
