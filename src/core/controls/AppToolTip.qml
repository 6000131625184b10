import QtQuick
import QtQuick.Templates as T
import Quillmere

// A small tooltip on the inverse surface, shown after a short delay while `shown` holds (bind it
// to the control's hover). It goes when its control is pressed and when another popup opens (a
// dialog or a menu would otherwise leave it under its scrim), and comes back with the next hover.
T.ToolTip {
    id: control

    property bool shown: false
    // Pressed, or covered by another popup, since `shown` last became true.
    property bool suppressed: false
    onShownChanged: if (!shown) suppressed = false
    visible: shown && !suppressed

    // The window's layer of popups.
    readonly property Item overlay: T.Overlay.overlay
    // The popups other than this one that the overlay shows.
    function othersShown() {
        const overlay = control.overlay;
        if (!overlay)
            return 0;
        let n = 0;
        for (let i = 0; i < overlay.children.length; ++i) {
            const child = overlay.children[i];
            if (child.visible && child !== control.background.parent)
                ++n;
        }
        return n;
    }
    property int othersAtOpen: 0
    onAboutToShow: othersAtOpen = othersShown()
    // A popup's item enters the overlay before it is shown: look once it has settled.
    function suppressIfCovered() {
        if (control.visible && othersShown() > othersAtOpen)
            control.suppressed = true;
    }
    Connections {
        target: control.visible ? control.overlay : null
        function onChildrenChanged() { Qt.callLater(control.suppressIfCovered) }
    }
    Connections {
        target: control.shown ? control.parent : null
        ignoreUnknownSignals: true
        function onPressedChanged() {
            if (control.parent.pressed)
                control.suppressed = true;
        }
    }

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - 4
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 6
    horizontalPadding: 8
    verticalPadding: 4
    delay: 500
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: Theme.text.bodySmall.font
        color: Theme.colors.onInverseSurface
    }
    background: Rectangle {
        radius: 4
        color: Theme.withAlpha(Theme.colors.inverseSurface, 230)
    }
}
