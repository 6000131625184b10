import QtQuick
import QtQuick.Templates as T
import Quillmere

// The timer tab: phase header, ring with the remaining time and the tomato ordinals, the action
// buttons and today's count. Each piece binds only to the view-model properties it shows.
Flickable {
    id: screen
    objectName: "timerScreen"

    required property TimerViewModel timer

    readonly property color phaseColor: timer.phase === "work" ? Theme.colors.primary : Theme.palette.gold

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        x: 24
        y: 24
        width: screen.width - 48
        spacing: 0

        Item { width: 1; height: 16 }

        // Phase header.
        Row {
            objectName: "phaseHeader"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                sourceComponent: screen.timer.phase === "work" ? tomatoIcon : cupIcon
            }
            AppText {
                objectName: "phaseLabel"
                anchors.verticalCenter: parent.verticalCenter
                // titleLarge is bold already.
                textStyle: Theme.text.titleLarge
                color: screen.phaseColor
                text: {
                    const zh = Strings.zh;
                    switch (screen.timer.phase) {
                    case "rest": return zh ? "休息一下" : "Resting";
                    case "longRest": return zh ? "长休息" : "Long break";
                    default: return zh ? "番茄生长" : "Growing";
                    }
                }
            }
        }

        Item { width: 1; height: 40 }

        // The clock: ring, time and ordinals.
        Item {
            objectName: "bigClock"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            height: 220

            TimerRing {
                objectName: "clockRing"
                anchors.centerIn: parent
                ringSize: 220
                width: implicitWidth
                height: implicitHeight
                progress: screen.timer.progress
                color: screen.phaseColor
            }

            Column {
                anchors.centerIn: parent
                spacing: 0

                // Each character in a cell of fixed width, so the digits do not shift as they
                // change.
                Row {
                    id: time
                    objectName: "displayTime"
                    readonly property string text: screen.timer.displayTime
                    anchors.horizontalCenter: parent.horizontalCenter
                    FontMetrics {
                        id: digits
                        font: timeStyle.font
                    }
                    // displayMedium is bold already.
                    AppText { id: timeStyle; visible: false; textStyle: Theme.text.displayMedium }
                    readonly property real cell: {
                        let w = 0;
                        for (let d = 0; d < 10; ++d)
                            w = Math.max(w, digits.advanceWidth(String(d)));
                        return Math.ceil(w) + 2;
                    }
                    Repeater {
                        model: time.text.length
                        AppText {
                            required property int index
                            readonly property string ch: time.text.charAt(index)
                            textStyle: Theme.text.displayMedium
                            width: ch >= "0" && ch <= "9" ? time.cell : implicitWidth + 2
                            horizontalAlignment: Text.AlignHCenter
                            text: ch
                        }
                    }
                }

                AppText {
                    objectName: "pomodoroCounters"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.timer.countersVisible
                    textStyle: Theme.text.bodySmall
                    color: Theme.hint
                    text: visible ? Strings.fmt.pomodoroCounters(screen.timer.todayOrdinal, screen.timer.totalOrdinal) : ""
                }
            }
        }

        Item { width: 1; height: 32 }

        // Main buttons: one line when both fit, else one line each; every line centred.
        Item {
            id: buttons
            objectName: "mainButtons"
            readonly property bool idleWork: screen.timer.status === "idle" && screen.timer.phase === "work"
            readonly property bool inBreak: screen.timer.phase !== "work"
            readonly property real spacing: 12
            readonly property real implicitRowWidth: primary.implicitWidth + (cancel.visible ? spacing + cancel.implicitWidth : 0)
            readonly property bool wrapped: cancel.visible && implicitRowWidth > column.width
            anchors.horizontalCenter: parent.horizontalCenter
            width: wrapped ? column.width : implicitRowWidth
            height: wrapped ? primary.height + spacing + cancel.height : Math.max(primary.height, cancel.visible ? cancel.height : 0)

            TimerActionButton {
                id: primary
                x: buttons.wrapped ? Math.round((buttons.width - width) / 2) : 0
                objectName: screen.timer.status === "running" ? "pauseButton"
                          : screen.timer.status === "paused" ? "resumeButton" : "startButton"
                variant: "filled"
                glyph: screen.timer.status === "running" ? "pause" : "play"
                horizontalPadding: buttons.idleWork ? 40 : 28
                text: screen.timer.status === "running" ? Strings.pause
                    : screen.timer.status === "paused" ? Strings.resumeAction : Strings.start
                onClicked: {
                    if (screen.timer.status === "running")
                        screen.timer.pause();
                    else if (screen.timer.status === "paused")
                        screen.timer.resume();
                    else
                        screen.timer.start();
                }
            }

            TimerActionButton {
                id: cancel
                objectName: "cancelButton"
                visible: !buttons.idleWork
                x: buttons.wrapped ? Math.round((buttons.width - width) / 2) : primary.width + buttons.spacing
                y: buttons.wrapped ? primary.height + buttons.spacing : 0
                variant: "outlined"
                glyph: "cancel"
                tint: Theme.colors.error
                text: buttons.inBreak ? Strings.cancelRest : Strings.cancelPomodoro
                // Gone with the period it cancelled: its focus goes on to Start in its place.
                onVisibleChanged: if (!visible && activeFocus) primary.forceActiveFocus()
                onClicked: {
                    if (buttons.inBreak)
                        screen.timer.abandon();
                    else
                        abandonDialog.open();
                }
            }
        }

        Item { width: 1; height: 32 }

        // Today's count.
        Rectangle {
            objectName: "todayCount"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.timer.todayCount > 0
            width: todayRow.implicitWidth + 32
            height: todayRow.implicitHeight + 20
            radius: height / 2
            color: Theme.palette.successSoft
            Row {
                id: todayRow
                anchors.centerIn: parent
                spacing: 6
                TimerGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    kind: "fire"
                    color: Theme.palette.success
                }
                Text {
                    objectName: "todayCountLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: Theme.text.bodySmall.font.family
                    font.pixelSize: Theme.text.bodySmall.size
                    font.weight: Font.DemiBold
                    color: Theme.palette.success
                    text: parent.parent.visible ? Strings.fmt.todayCompletedCount(screen.timer.todayCount) : ""
                }
            }
        }
    }

    Component { id: tomatoIcon; TomatoIcon { size: 28 } }
    Component { id: cupIcon; CupIcon { size: 28 } }

    AppDialog {
        id: abandonDialog
        objectName: "abandonDialog"
        parent: T.Overlay.overlay
        title: Strings.zh ? "取消番茄" : "Cancel pomodoro"
        modal: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
        width: Math.max(240, Math.min(320, screen.width - 32))
        // The harmless answer holds the focus, so that a second Enter keeps the tomato.
        defaultButton: keepGrowing
        // The tomato cancelled, the cancel button that opened the question is gone: Start in
        // its place takes the focus back.
        onClosed: if (!cancel.visible) primary.forceActiveFocus()

        AppText {
            // From the same source as the dialog's width, not from it: that would loop.
            width: Math.max(240, Math.min(320, screen.width - 32)) - abandonDialog.leftPadding - abandonDialog.rightPadding
            wrapMode: Text.Wrap
            color: Theme.colors.onSurface
            text: Strings.zh ? "番茄正在生长中，确定要取消这个番茄吗？" : "The pomodoro is still growing — cancel it?"
        }

        // The harmless answer is the filled default; the cancel is drawn as the timer's own
        // cancel button is, outlined in the error colour. Drawn and walked by Tab in one order:
        // "Keep growing" left of the cancel where both fit one line at the right, above it
        // where they stack. The same text item in both, so that side by side they stand on one
        // baseline.
        footer: Item {
            id: abandonActions
            readonly property real room: width - 32
            readonly property bool stacked: keepGrowing.implicitWidth + 8 + confirmAbandon.implicitWidth > room
            implicitHeight: (stacked ? keepGrowing.implicitHeight + 8 + confirmAbandon.implicitHeight
                                     : Math.max(keepGrowing.implicitHeight, confirmAbandon.implicitHeight)) + 12
            AppButton {
                id: keepGrowing
                objectName: "keepGrowingButton"
                variant: "filled"
                horizontalPadding: 14
                x: abandonActions.width - 16 - width - (abandonActions.stacked ? 0 : 8 + confirmAbandon.width)
                width: Math.min(implicitWidth, abandonActions.room)
                text: Strings.zh ? "继续番茄" : "Keep growing"
                contentItem: AppText {
                    text: parent.text
                    textStyle: Theme.text.labelLarge
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: parent.foreground
                }
                onClicked: abandonDialog.close()
            }
            AppButton {
                id: confirmAbandon
                objectName: "confirmAbandonButton"
                variant: "outlined"
                outlineColor: Theme.colors.error
                horizontalPadding: 14
                x: abandonActions.width - 16 - width
                y: abandonActions.stacked ? keepGrowing.height + 8 : 0
                width: Math.min(implicitWidth, abandonActions.room)
                text: Strings.zh ? "确认取消" : "Cancel pomodoro"
                contentItem: AppText {
                    text: parent.text
                    textStyle: Theme.text.labelLarge
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: Theme.colors.error
                }
                onClicked: {
                    screen.timer.abandon();
                    abandonDialog.close();
                }
            }
        }
    }
}
