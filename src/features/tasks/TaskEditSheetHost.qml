import QtQuick
import Quillmere

// Shows the task editor's sheets in its window: the scope question of a repeating task and the
// editor sheet for each request of `editor` (the run's TaskEditSheetOpener). One editor sheet is made ahead,
// bit by bit while the window is idle after it has shown, and opened again for every request, so
// that a tap on a row does not wait for a sheet to be built; a request that finds it still showing
// (a link replacing an open editor) gets a sheet of its own, destroyed once closed. An editor is
// freed when the sheet that showed it has closed, never while that sheet still reads it.
Item {
    id: host
    objectName: "taskEditSheetHost"

    property QtObject editor: null
    property var scopeSheet: null
    property Component sheetComponent: null
    // The sheet kept for the next request, and its making while it is under way.
    property var keptSheet: null
    property var keptIncubator: null

    onEditorChanged: if (editor) editor.attachHost(host)
    Component.onCompleted: {
        if (editor)
            editor.attachHost(host);
        if (wantsSheet)
            sheetFrame.start();
    }

    function component(url) {
        const c = Qt.createComponent(url);
        if (c.status !== Component.Ready) {
            console.warn("Could not build " + url + ": " + c.errorString());
            return null;
        }
        return c;
    }

    function editSheetComponent() {
        if (!sheetComponent)
            sheetComponent = component("TaskEditSheet.qml");
        return sheetComponent;
    }

    // Whatever a sheet opened on top of itself goes with it.
    function watchSheet(sheet) {
        // (The host may be going already when a sheet closes as the window goes.)
        sheet.aboutToHide.connect(() => { if (host && host.editor) host.editor.closePopupsIn(sheet); });
    }

    function keep(sheet) {
        keptSheet = sheet;
        keptIncubator = null;
        watchSheet(sheet);
        // Once gone, it rests on an editor of its own, and the one it showed is freed.
        sheet.closed.connect(() => {
            if (host && host.editor && !sheet.visible) {
                const shown = sheet.editor;
                sheet.editor = host.editor.restingEditor();
                host.editor.releaseEditor(shown, null);
            }
        });
    }

    // Starts making the kept sheet without holding up the window.
    function prepareSheet() {
        if (keptSheet || keptIncubator || !editor || !editSheetComponent())
            return;
        const incubator = sheetComponent.incubateObject(host, {editor: editor.restingEditor(),
                                                               use12Hour: editor.use12Hour()});
        if (!incubator)
            return;
        if (incubator.status === Component.Ready) {
            keep(incubator.object);
            return;
        }
        keptIncubator = incubator;
        incubator.onStatusChanged = status => {
            if (status === Component.Ready && host.keptIncubator === incubator)
                host.keep(incubator.object);
            else if (status === Component.Error && host.keptIncubator === incubator)
                host.keptIncubator = null;
        };
    }

    // The sheet for one editor: the kept one when it is free (finished at once if it is still
    // being made), else one of its own.
    function sheetFor(taskEditor) {
        if (!keptSheet && keptIncubator) {
            keptIncubator.forceCompletion();
            if (keptIncubator && keptIncubator.status === Component.Ready)
                keep(keptIncubator.object);
            keptIncubator = null;
        }
        if (keptSheet && !keptSheet.visible) {
            const shown = keptSheet.editor;
            keptSheet.begin(taskEditor, editor.use12Hour());
            editor.releaseEditor(shown, null);
            return keptSheet;
        }
        if (!editSheetComponent())
            return null;
        const own = !!keptSheet;
        const sheet = sheetComponent.createObject(host, {editor: taskEditor, use12Hour: editor.use12Hour(),
                                                         destroyOnClose: own});
        if (!sheet)
            return null;
        if (own) {
            watchSheet(sheet);
            // It destroys itself once closed; its editor goes with it.
            sheet.closed.connect(() => { if (host && host.editor) host.editor.releaseEditor(taskEditor, sheet); });
        } else
            keep(sheet);
        return sheet;
    }

    // Once the window has shown a frame, the sheet is made in the time between frames.
    readonly property bool wantsSheet: editor !== null && keptSheet === null && keptIncubator === null
                                       && Window.window !== null
    onWantsSheetChanged: if (wantsSheet) sheetFrame.start()
    NextFrame {
        id: sheetFrame
        onFrameShown: if (!prepareTimer.running) prepareTimer.start()
    }
    Timer {
        id: prepareTimer
        interval: 500
        onTriggered: host.prepareSheet()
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
            const sheet = host.sheetFor(taskEditor);
            if (!sheet) {
                taskEditor.close();
                host.editor.releaseEditor(taskEditor, null);
                return;
            }
            sheet.open();
        }
    }
}
