import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to the item that had it when `popup` opened, once the popup has
// closed, unless another popup has taken it meanwhile.
QtObject {
    id: helper

    required property T.Popup popup
    property Item opener: null

    readonly property Connections watch: Connections {
        target: helper.popup
        function onAboutToShow() {
            const host = helper.popup.parent;
            helper.opener = host ? host.Window.activeFocusItem : null;
        }
        function onClosed() {
            const host = helper.popup.parent;
            const opener = helper.opener;
            helper.opener = null;
            if (!host || !opener || !opener.visible || !opener.enabled)
                return;
            const now = host.Window.activeFocusItem;
            if (!now || now === host.Window.contentItem)
                opener.forceActiveFocus();
        }
    }
}
