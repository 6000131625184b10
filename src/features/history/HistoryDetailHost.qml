import QtQuick
import Quillmere

// Shows each detail sheet the history tab opens; a closed sheet is released.
Item {
    id: host
    required property HistoryModel model

    function show(sheet) {
        const popup = sheetComponent.createObject(host, { sheet: sheet });
        if (!popup)
            return;
        popup.open();
    }

    Component {
        id: sheetComponent
        HistoryDetailSheet {
            id: detail
            property bool released: false
            // Once closed, the sheet and its state go, after the closing has run its course.
            function releaseNow() {
                const state = detail.sheet;
                detail.destroy();
                state.release();
            }
            onClosed: {
                if (released)
                    return;
                released = true;
                Qt.callLater(detail.releaseNow);
            }
        }
    }
}
