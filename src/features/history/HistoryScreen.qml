import QtQuick
import Quillmere

// The history tab.
Item {
    objectName: "historyScreen"
}
