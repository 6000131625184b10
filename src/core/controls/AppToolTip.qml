import QtQuick
import QtQuick.Templates as T
import Quillmere

// A small tooltip on the inverse surface, shown after a short delay.
T.ToolTip {
    id: control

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
