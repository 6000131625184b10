import QtQuick
import QtQuick.Templates as T
import Quillmere

// Gives the keyboard focus back to the item that had it when `popup` opened, once the popup has
// closed, unless another popup has taken it meanwhile. When that item has gone meanwhile (a list
// row that the popup's action moved or removed), the nearest Tab stop around it that is still
// there (the list) takes the focus instead, and hands it on as it does when Tab enters it.
QtObject {
    id: helper

    required property T.Popup popup
    property Item opener: null
    property Item fallback: null
    // A menu gives the focus back as soon as it starts to close: what its entry does next (open a
    // sheet, say) then starts from the item that opened the menu.
    property bool returnOnHide: false

    function focusOutside() {
        const host = popup ? popup.parent : null;
        const item = host ? host.Window.activeFocusItem : null;
        for (let at = item; at; at = at.parent)
            if (at === popup.contentItem)
                return null;
        return item;
    }

    function inside(item) {
        for (let at = item; at; at = at.parent)
            if (at === popup.contentItem)
                return true;
        return false;
    }
    // Opened by keys, the popup shows where the focus is at once: on `preferred`, else on its
    // first Tab stop, unless a control in it holds the focus already.
    function showFocusInside(preferred) {
        if (!InputModality.keyboard || !popup.contentItem)
            return;
        const item = popup.parent ? popup.parent.Window.activeFocusItem : null;
        if (item && item.activeFocusOnTab && inside(item))
            return;
        let target = preferred && preferred.visible && preferred.enabled ? preferred : null;
        if (!target) {
            const first = popup.contentItem.nextItemInFocusChain(true);
            target = first && inside(first) ? first : null;
        }
        if (target)
            target.forceActiveFocus(Qt.TabFocusReason);
    }

    function stopAround(item) {
        for (let at = item ? item.parent : null; at; at = at.parent)
            if (at.activeFocusOnTab)
                return at;
        return null;
    }

    function giveBack() {
        const host = popup.parent;
        const back = opener || fallback;
        opener = null;
        fallback = null;
        if (!host || !back || !back.visible || !back.enabled)
            return;
        // Unless another popup has taken the focus meanwhile.
        const now = host.Window.activeFocusItem;
        if (!now || now === host.Window.contentItem || !focusOutside())
            back.forceActiveFocus();
    }

    readonly property Connections watch: Connections {
        target: helper.popup
        function onAboutToShow() {
            helper.opener = helper.focusOutside();
            helper.fallback = helper.stopAround(helper.opener);
        }
        function onAboutToHide() {
            if (helper.returnOnHide)
                helper.giveBack();
        }
        function onClosed() {
            helper.giveBack();
        }
    }
}
