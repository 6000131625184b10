import QtQuick
import Quillmere

// Text in one of the theme's text styles (font, colour and line height together).
Text {
    property themeTextStyle textStyle: Theme.text.bodyMedium

    font: textStyle.font
    color: textStyle.color
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.FixedHeight
}
