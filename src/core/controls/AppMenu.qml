import QtQuick
import QtQuick.Templates as T
import Quillmere

// A popup menu on the surface colour with corner radius 8; its items are AppMenuItems. The
// keyboard focus goes back to where it was when it closes.
T.Menu {
    id: control

    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: control; returnOnHide: true }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    margins: 0
    verticalPadding: 8
    font: Theme.text.bodyMedium.font

    delegate: AppMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height : false
        clip: true
        currentIndex: control.currentIndex
    }

    background: Item {
        implicitWidth: 160
        implicitHeight: 40
        // Elevation drawn as a faint rim of the shadow colour.
        Rectangle {
            x: -1
            y: 0
            width: parent.width + 2
            height: parent.height + 2
            radius: Theme.current.radiusSmall + 1
            color: Theme.withAlpha(Theme.colors.shadow, Theme.dark ? 90 : 28)
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.current.radiusSmall
            color: Theme.colors.surface
        }
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 80 } }
}
