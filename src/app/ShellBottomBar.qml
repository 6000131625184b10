import QtQuick
import QtQuick.Templates as T
import Quillmere

// The bottom bar: potato, tomato and basket. Each item follows the tab position p (0 to 2) with
// t = clamp(1 - |p - i|, 0, 1): its label moves from the muted colour to the primary colour, a
// pill behind the icon fills with the primary colour at alpha 30 t, the icon fades in from 0.55.
Rectangle {
    id: bar

    property real position: 0
    signal tabClicked(int index)

    implicitHeight: 64
    color: Theme.background

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 0.6
        color: Theme.palette.outline
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: [
                { icon: potato, label: Strings.tabPotato },
                { icon: tomato, label: Strings.tabTomato },
                { icon: basket, label: Strings.tabWarehouse }
            ]
            // A button: a tap, or Space or Enter while it has the keyboard focus, switches tabs.
            T.AbstractButton {
                id: item
                required property int index
                required property var modelData
                readonly property real t: Math.max(0, Math.min(1, 1 - Math.abs(bar.position - index)))
                objectName: "bottomBarItem" + index
                width: bar.width / 3
                height: bar.height
                focusPolicy: Qt.TabFocus
                onClicked: bar.tabClicked(item.index)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                AppFocusRing { gap: -4; radius: Theme.current.radiusMedium }

                Column {
                    anchors.centerIn: parent
                    spacing: 2
                    Rectangle {
                        objectName: "pill"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56
                        height: 30
                        radius: 15
                        color: Theme.withAlpha(Theme.colors.primary, Math.round(30 * item.t))
                        Loader {
                            objectName: "icon"
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            opacity: 0.55 + 0.45 * item.t
                            sourceComponent: item.modelData.icon
                        }
                    }
                    Text {
                        objectName: "label"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: item.modelData.label
                        font.family: Theme.text.labelSmall.font.family
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.mix(Theme.palette.muted, Theme.colors.primary, item.t)
                    }
                }
            }
        }
    }

    Component { id: potato; PotatoIcon { size: 24 } }
    Component { id: tomato; TomatoIcon { size: 24 } }
    Component { id: basket; BasketIcon { size: 24 } }
}
