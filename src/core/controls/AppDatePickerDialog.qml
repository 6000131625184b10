import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// A date picker in a dialog: a month calendar, Cancel and OK. accepted() carries the date;
// dismissing it (Cancel, Escape, a tap outside) changes nothing.
AppDialog {
    id: dialog

    property alias isSelectable: calendar.isSelectable
    signal picked(int year, int month, int day)

    function openAt(year, month, day) {
        calendar.selectedYear = year;
        calendar.selectedMonth = month;
        calendar.selectedDay = day;
        calendar.showMonth(year, month);
        open();
    }

    parent: Overlay.overlay
    width: Math.min(340, parent ? parent.width - 32 : 340)
    padding: 16

    contentItem: AppMonthCalendar {
        id: calendar
        objectName: "datePickerCalendar"
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        AppButton {
            objectName: "datePickerCancel"
            variant: "text"
            text: Strings.cancel
            onClicked: dialog.reject()
        }
        AppButton {
            objectName: "datePickerOk"
            variant: "text"
            text: Strings.confirmCap
            enabled: calendar.isSelectable(calendar.selectedYear, calendar.selectedMonth, calendar.selectedDay)
            onClicked: {
                dialog.picked(calendar.selectedYear, calendar.selectedMonth, calendar.selectedDay);
                dialog.accept();
            }
        }
        Item { implicitWidth: 8 }
    }
}
