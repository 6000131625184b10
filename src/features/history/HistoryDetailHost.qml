import QtQuick
import Quillmere

// Shows each detail sheet the history tab opens; a closed sheet is released.
Item {
    id: host
    required property HistoryModel model

    function show(sheet) {
        const popup = sheetComponent.createObject(host, { sheet: sheet });
        let released = false;
        popup.closed.connect(() => {
            if (released)
                return;
            released = true;
            Qt.callLater(() => {
                popup.destroy();
                sheet.release();
            });
        });
        popup.open();
        if (host.model.screenshotSheet === "session" && sheet.sessionCount > 0)
            Qt.callLater(() => popup.openFirstSession());
    }

    Component {
        id: sheetComponent
        HistoryDetailSheet {}
    }
}
