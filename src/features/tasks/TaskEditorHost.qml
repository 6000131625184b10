import QtQuick
import Quillmere

// Shows the task editor's sheets in its window: the scope question of a repeating task and one
// editor sheet per request of `editor` (the run's TaskEditor), each destroyed once closed. The
// sheets are compiled on first use.
Item {
    id: host
    objectName: "taskEditorHost"

    property QtObject editor: null
    property var scopeSheet: null
    property Component sheetComponent: null

    onEditorChanged: if (editor) editor.attachHost(host)
    Component.onCompleted: if (editor) editor.attachHost(host)

    function component(url) {
        const c = Qt.createComponent(url);
        if (c.status !== Component.Ready) {
            console.warn("Could not build " + url + ": " + c.errorString());
            return null;
        }
        return c;
    }

    Connections {
        target: host.editor
        function onRepeatScopeRequested() {
            if (!host.scopeSheet) {
                const c = host.component("RepeatScopeSheet.qml");
                host.scopeSheet = c ? c.createObject(host) : null;
                if (!host.scopeSheet) {
                    // No sheet to ask with: the request ends as if dismissed.
                    host.editor.answerRepeatScope(-1);
                    return;
                }
                host.scopeSheet.answered.connect(mode => host.editor.answerRepeatScope(mode));
            }
            host.scopeSheet.ask();
        }
        function onEditorRequested(taskEditor) {
            if (!host.sheetComponent)
                host.sheetComponent = host.component("TaskEditSheet.qml");
            const sheet = host.sheetComponent
                ? host.sheetComponent.createObject(host, {editor: taskEditor, use12Hour: host.editor.use12Hour(),
                                                          destroyOnClose: true})
                : null;
            if (!sheet) {
                taskEditor.close();
                return;
            }
            sheet.open();
        }
    }
}
