import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to the item that had it when `popup` opened, once the popup has
// closed, unless another popup has taken it meanwhile.
QtObject {
    id: helper

    required property T.Popup popup
    property Item opener: null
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

    function giveBack() {
        const host = popup.parent;
        const back = opener;
        opener = null;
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
