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

    height: parent ? Math.round(parent.height * 0.75) : 500
    onOpened: filter.forceActiveFocus()

    contentItem: Column {
        spacing: 8
        AppTextField {
            id: filter
            objectName: "countryFilter"
            width: parent.width
            placeholderText: Strings.countrySearchHint
        }
        ListView {
            id: list
            objectName: "countryList"
            width: parent.width
            height: parent.height - filter.height - parent.spacing
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: {
                const needle = filter.text.trim().toLowerCase();
                if (needle === "")
                    return sheet.allCountries;
                return sheet.allCountries.filter(c => c.name.toLowerCase().indexOf(needle) >= 0
                                                      || c.code.toLowerCase() === needle);
            }
            delegate: AppListTile {
                required property var modelData
                width: list.width
                text: modelData.flag + "  " + modelData.name
                onClicked: {
                    sheet.close();
                    sheet.chosen(modelData.code);
                }
            }
        }
    }
}
