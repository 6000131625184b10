import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillmere

// Asks whether an edit of a repeating task applies to this instance or to the series.
// answered(mode) comes once per opening: 0 this instance, 1 the series, -1 dismissed.
AppBottomSheet {
    id: sheet
    objectName: "repeatScopeSheet"

    readonly property bool zh: Strings.zh
    property int choice: -1
    signal answered(int mode)

    function ask() {
        choice = -1;
        open();
    }
    function choose(mode) {
        choice = mode;
        close();
    }

    radius: 16
    topPadding: 28
    bottomPadding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: answered(choice)

    contentItem: ColumnLayout {
        spacing: 4
        AppText {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            leftPadding: 8
            text: sheet.zh ? "选择编辑范围" : "Choose edit scope"
            textStyle: Theme.text.titleMedium
            font.weight: Font.Bold
        }
        Repeater {
            model: [["one", "Edit this instance", "编辑本次", 0], ["repeat_bold", "Edit repeating task", "编辑重复任务", 1]]
            delegate: AbstractButton {
                id: entry
                required property var modelData
                objectName: modelData[3] === 0 ? "scopeThisInstance" : "scopeSeries"
                Layout.fillWidth: true
                implicitHeight: 52
                // The first choice has the focus when the sheet opens; Enter takes it, as Space does.
                focus: modelData[3] === 0
                onClicked: sheet.choose(modelData[3])
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                AppFocusRing { gap: -2; radius: 8 }
                contentItem: RowLayout {
                    spacing: 16
                    Item { implicitWidth: 4 }
                    AppGlyph { name: entry.modelData[0]; size: 22; color: Theme.colors.onSurfaceVariant }
                    AppText {
                        Layout.fillWidth: true
                        text: sheet.zh ? entry.modelData[2] : entry.modelData[1]
                        textStyle: Theme.text.bodyLarge
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: Theme.colors.onSurface
                    opacity: entry.down ? 0.1 : entry.hovered ? 0.05 : 0
                }
            }
        }
    }
}
