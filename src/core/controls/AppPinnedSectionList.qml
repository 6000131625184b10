import QtQuick
import Quillmere

// A list of rows under section headers, where every header that reaches the top stays there
// and the later ones stack below the pinned ones. `rows` is a flat list in display order: maps
// with `kind` "header" (and `label`) for a section's header, anything else for a row, drawn by
// `rowDelegate` (which sees the map as `row`). Headers are 32 high, on the surface colour with a
// thin bottom rule.
ListView {
    id: list

    property var rows: []
    property Component rowDelegate
    readonly property int headerHeight: 32

    // The positions of the headers in `rows`.
    readonly property var headerIndices: {
        const out = [];
        for (let i = 0; i < rows.length; ++i)
            if (rows[i].kind === "header")
                out.push(i);
        return out;
    }
    // How many headers are pinned now (the first ones, in order).
    property int pinnedCount: 0

    function updatePinned() {
        const top = contentY;
        const first = indexAt(1, top + 1);
        let n = 0;
        for (let k = 0; k < headerIndices.length; ++k) {
            const index = headerIndices[k];
            const item = itemAtIndex(index);
            let pinned;
            if (item)
                pinned = item.y - top < k * headerHeight + 0.5;
            else
                pinned = first >= 0 && index < first;
            if (!pinned)
                break;
            n = k + 1;
        }
        pinnedCount = n;
    }

    // A row that takes the keyboard focus (Tab walks down the rows) comes into view, clear of the
    // headers pinned above it.
    function reveal(index) {
        positionViewAtIndex(index, ListView.Contain);
        const item = itemAtIndex(index);
        if (!item)
            return;
        updatePinned();
        const covered = contentY + pinnedCount * headerHeight - item.y;
        if (covered > 0)
            contentY = Math.max(originY, contentY - covered);
    }

    clip: true
    boundsBehavior: Flickable.DragOverBounds
    model: rows
    onContentYChanged: updatePinned()
    onRowsChanged: Qt.callLater(updatePinned)
    onHeightChanged: updatePinned()

    delegate: Loader {
        id: cell
        required property var modelData
        required property int index
        readonly property var row: modelData
        width: list.width
        height: item ? item.height : 0
        sourceComponent: modelData.kind === "header" ? headerBar : list.rowDelegate
        // A Loader is a focus scope: this tells that its row has the focus.
        onActiveFocusChanged: if (activeFocus) list.reveal(index)
    }
    footer: Item { width: 1; height: 12 }

    Component {
        id: headerBar
        Rectangle {
            readonly property var row: parent && parent.row ? parent.row : ({})
            width: list.width
            height: list.headerHeight
            color: Theme.colors.surface
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 32
                elide: Text.ElideRight
                textStyle: Theme.text.bodySmall
                color: Theme.hint
                font.weight: Font.DemiBold
                text: parent.row.label || ""
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: Theme.withAlpha(Theme.colors.outlineVariant, 60)
            }
        }
    }

    // The pinned headers, over the rows that pass beneath them.
    Column {
        objectName: "pinnedHeaders"
        parent: list
        z: 3
        width: list.width
        Repeater {
            model: list.pinnedCount
            delegate: Loader {
                required property int index
                objectName: "pinnedHeader" + index
                readonly property var row: list.rows[list.headerIndices[index]]
                width: list.width
                height: list.headerHeight
                sourceComponent: headerBar
            }
        }
    }
}
