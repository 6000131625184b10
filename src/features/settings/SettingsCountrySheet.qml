import QtQuick
import Quillmere

// Picks a country from the localised list, with a filter on the name or the code.
AppBottomSheet {
    id: sheet

    required property AccountController account
    property var allCountries: []
    signal chosen(string code)

    function ask() {
        allCountries = account.countries();
        filter.text = "";
        open();
    }

    function enterList() {
        if (list.count === 0)
            return;
        list.currentIndex = 0;
        list.forceActiveFocus(Qt.TabFocusReason);
    }
    function pick(code) {
        close();
        chosen(code);
    }

    height: parent ? Math.round(parent.height * 0.75) : 500
    onOpened: filter.forceActiveFocus()

    contentItem: Column {
        spacing: 8
        AppTextField {
            id: filter
            objectName: "countryFilter"
            width: parent.width
            placeholderText: Strings.countrySearchHint
            // Down (or Tab) goes on to the list, on its first country.
            Keys.onDownPressed: sheet.enterList()
        }
        ListView {
            id: list
            objectName: "countryList"
            width: parent.width
            height: parent.height - filter.height - parent.spacing
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // One tab stop: Up and Down walk the countries, Enter or Space picks the one with
            // the focus, Up on the first goes back to the search field.
            activeFocusOnTab: count > 0
            keyNavigationEnabled: true
            onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
            Keys.onUpPressed: event => {
                if (currentIndex <= 0)
                    filter.forceActiveFocus(Qt.BacktabFocusReason);
                else
                    decrementCurrentIndex();
            }
            model: {
                const needle = filter.text.trim().toLowerCase();
                if (needle === "")
                    return sheet.allCountries;
                return sheet.allCountries.filter(c => c.name.toLowerCase().indexOf(needle) >= 0
                                                      || c.code.toLowerCase() === needle);
            }
            delegate: AppListTile {
                required property var modelData
                required property int index
                objectName: "country_" + modelData.code
                width: list.width
                focus: index === list.currentIndex
                text: modelData.flag + "  " + modelData.name
                onClicked: sheet.pick(modelData.code)
            }
        }
    }
}
