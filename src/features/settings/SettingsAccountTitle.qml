import QtQuick
import Quillmere

// A title in one line at size 16 that shrinks (down to 10) to fit the width it is given, and is
// never wrapped. Its text is shown as plain text.
Item {
    id: title

    property string text

    implicitWidth: measure.implicitWidth
    implicitHeight: shown.implicitHeight

    TextMetrics {
        id: measure
        font.family: Theme.text.bodyLarge.font.family
        font.pixelSize: 16
        text: title.text
        readonly property real implicitWidth: advanceWidth
    }

    Text {
        id: shown
        objectName: "accountTitleText"
        width: title.width
        text: title.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        clip: false
        color: Theme.colors.onSurface
        font.family: Theme.text.bodyLarge.font.family
        font.pixelSize: {
            if (!(title.width > 0) || !isFinite(title.width) || measure.advanceWidth <= title.width)
                return 16;
            return Math.max(10, Math.min(16, title.width * 16 / measure.advanceWidth));
        }
    }
}
