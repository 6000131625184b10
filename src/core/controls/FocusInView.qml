import QtQuick

// Keeps the keyboard focus in sight: when the focused item lies inside `flickable`'s content but
// out of view, the view scrolls just far enough to show it, as Tab walks down a long page.
QtObject {
    id: helper

    required property Flickable flickable
    // Room left between the item and the view's edge.
    property real margin: 8

    readonly property Item focusItem: flickable ? flickable.Window.activeFocusItem : null
    onFocusItemChanged: {
        reveal(focusItem);
        settling.restart();
    }

    // A section that opens as the focus enters it grows for a moment: follow the focused item
    // while the page settles, then leave the scrolling to the user.
    readonly property Timer settling: Timer { interval: 400 }
    readonly property Connections growth: Connections {
        target: helper.settling.running ? helper.flickable : null
        function onContentHeightChanged() { helper.reveal(helper.focusItem); }
    }

    function reveal(item) {
        const view = flickable;
        if (!item || !view || !view.visible || !view.contentItem)
            return;
        let inside = item;
        while (inside && inside !== view.contentItem)
            inside = inside.parent;
        if (!inside)
            return;
        const r = item.mapToItem(view.contentItem, 0, 0, item.width, item.height);
        const top = view.originY;
        const bottom = Math.max(top, top + view.contentHeight - view.height);
        let y = view.contentY;
        if (r.y - margin < y)
            y = r.y - margin;
        else if (r.y + r.height + margin > y + view.height)
            y = Math.min(r.y - margin, r.y + r.height + margin - view.height);
        y = Math.max(top, Math.min(y, bottom));
        if (y !== view.contentY)
            view.contentY = y;
    }
}
