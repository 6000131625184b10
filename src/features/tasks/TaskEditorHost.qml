import QtQuick
import Quillmere

// Shows the task editor's sheets in its window: the scope question of a repeating task and one
// editor sheet per request of `editor` (the run's TaskEditor), each destroyed once closed.
Item {
    id: host
    objectName: "taskEditorHost"

    property QtObject editor: null

    onEditorChanged: if (editor) editor.attachHost(host)
    Component.onCompleted: if (editor) editor.attachHost(host)

    Connections {
        target: host.editor
        function onRepeatScopeRequested() {
            scopeSheet.ask();
        }
        function onEditorRequested(taskEditor) {
            const sheet = sheetComponent.createObject(host, {editor: taskEditor, use12Hour: host.editor.use12Hour()});
            if (!sheet) {
                taskEditor.close();
                return;
            }
            sheet.open();
        }
    }

    RepeatScopeSheet {
        id: scopeSheet
        onAnswered: mode => host.editor.answerRepeatScope(mode)
    }

    Component {
        id: sheetComponent
        TaskEditSheet {
            onClosed: destroy(400)
        }
    }
}
