import QtQuick
import QtQuick.Templates as T
import Quillmere

// A dialog on the surface colour with corner radius 16, its title in titleLarge and its content
// in bodyMedium; standard buttons appear as text buttons at the bottom right. It takes the
// keyboard focus while open (Escape closes it where its close policy allows); `defaultButton`
// holds the focus when it opens, so Enter presses it. The focus goes back to where it was.
T.Dialog {
    id: control

    property Item defaultButton: null
    // A dialog that opens by itself (not from the user's tap or key) shows its default button's
    // ring at once, so that it is plain what Enter does.
    property bool ringOnDefault: false

    focus: true
    // Opened by keys without a default button, the focus shows at once on the first Tab stop.
    onOpened: {
        if (defaultButton && defaultButton.visible && defaultButton.enabled)
            defaultButton.forceActiveFocus(ringOnDefault ? Qt.TabFocusReason : Qt.OtherFocusReason);
        else
            focusReturn.showFocusInside(null);
    }

    readonly property PopupFocusReturn focusReturn: PopupFocusReturn { popup: control }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth,
                            implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))

    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 24
    topPadding: 16
    spacing: 0
    modal: true
    font: Theme.text.bodyMedium.font

    background: Rectangle {
        implicitWidth: 280
        radius: Theme.current.radiusLarge
        color: Theme.colors.surface
    }

    header: AppText {
        text: control.title
        visible: control.title !== ""
        textStyle: Theme.text.titleLarge
        elide: Text.ElideRight
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
    }

    footer: T.DialogButtonBox {
        id: buttons
        visible: count > 0
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                (count === 1 ? implicitContentWidth * 2 : implicitContentWidth) + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding)
        spacing: 8
        padding: 16
        leftPadding: 24
        rightPadding: 24
        alignment: Qt.AlignRight
        delegate: AppButton { variant: "text" }
        contentItem: ListView {
            implicitWidth: contentWidth
            model: buttons.contentModel
            spacing: buttons.spacing
            orientation: ListView.Horizontal
            boundsBehavior: Flickable.StopAtBounds
            snapMode: ListView.SnapToItem
        }
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }

    T.Overlay.modal: Rectangle { color: Theme.withAlpha("black", 138) }
    T.Overlay.modeless: Rectangle { color: Theme.withAlpha("black", 31) }
}
