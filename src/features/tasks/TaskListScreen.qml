import QtQuick
import Quillmere

// The task tab.
Item {
    objectName: "taskListScreen"
}
