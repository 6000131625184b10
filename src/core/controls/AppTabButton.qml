import QtQuick
import QtQuick.Templates as T
import Quillmere

// One tab: labelLarge text, primary when selected and muted otherwise.
T.TabButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    horizontalPadding: 16
    verticalPadding: 12
    font: Theme.text.labelLarge.font

    contentItem: AppText {
        text: control.text
        textStyle: Theme.text.labelLarge
        color: control.checked ? Theme.colors.primary : Theme.hint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    // The bar keeps the tab with the focus in view.
    onActiveFocusChanged: if (activeFocus && T.TabBar.tabBar && T.TabBar.tabBar.revealTab) T.TabBar.tabBar.revealTab(control)

    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    AppFocusRing { gap: -2; radius: Theme.current.radiusSmall }

    background: Rectangle {
        implicitHeight: 46
        color: Theme.colors.primary
        opacity: control.down ? 0.1 : control.hovered ? 0.05 : 0
    }
}
