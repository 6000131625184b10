import QtQuick
import QtQuick.Window

Window {
    id: root
    width: 360
    height: 700
    minimumWidth: 300
    minimumHeight: 500
    visible: true
    title: "Quillmere"
}
