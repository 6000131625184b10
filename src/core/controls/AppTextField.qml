import QtQuick
import QtQuick.Templates as T
import Quillmere

// A filled text field with rounded borders: outline at rest, primary when focused, error colour
// when `error` is set. A `label` sits in place of the hint while the field is empty and unfocused
// and floats above the text otherwise; the hint (placeholderText) shows only without a label
// or once the label has floated.
T.TextField {
    id: control

    property string label
    property bool error: false
    readonly property bool labelFloats: label !== "" && (activeFocus || length > 0 || preeditText !== "")

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, hint.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    leftPadding: 14
    rightPadding: 14
    topPadding: label !== "" ? 22 : 12
    bottomPadding: label !== "" ? 6 : 12

    font: Theme.text.bodyLarge.font
    color: enabled ? Theme.colors.onSurface : Theme.withAlpha(Theme.colors.onSurface, 97)
    selectionColor: Theme.withAlpha(Theme.colors.primary, 90)
    selectedTextColor: Theme.colors.onSurface
    placeholderTextColor: Theme.hint
    verticalAlignment: TextInput.AlignVCenter

    cursorDelegate: Rectangle {
        width: 2
        color: Theme.colors.primary
        visible: control.activeFocus && !control.readOnly && control.selectionStart === control.selectionEnd
    }

    Text {
        id: hint
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: Theme.text.bodyMedium.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText === "" && (control.label === "" || control.labelFloats)
    }

    Text {
        id: floatingLabel
        objectName: "floatingLabel"
        visible: control.label !== ""
        x: control.leftPadding
        y: control.labelFloats ? 6 : (control.height - height) / 2
        text: control.label
        font: control.labelFloats ? Theme.text.bodySmall.font : Theme.text.bodyLarge.font
        color: control.error ? Theme.colors.error : control.activeFocus ? Theme.colors.primary : Theme.hint
        Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 44
        radius: Theme.current.radiusMedium
        color: Theme.current.inputFillColor
        border.width: control.activeFocus && !control.error ? 1.5 : 1
        border.color: control.error ? Theme.colors.error : control.activeFocus ? Theme.colors.primary : Theme.colors.outline
    }
}
