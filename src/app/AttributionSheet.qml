import QtQuick
import QtQuick.Templates as T
import Quillmere

// The sheet on which a finished tomato is given to the tasks it served, to none, or discarded.
// Everything it decides lives in its controller; this file only lays out. Titles, tags and
// remarks are shown as plain text.
AppBottomSheet {
    id: sheet
    objectName: "attributionSheet"

    property AttributionSheetController controller: null
    readonly property bool zh: Strings.zh

    // Only Harvest, the discard dialog and the row menu close it; Escape asks about discarding.
    closePolicy: T.Popup.NoAutoClose
    radius: 16
    focus: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 20
    bottomPadding: 24
    height: Math.min(implicitHeight, parent ? parent.height : implicitHeight)

    onControllerChanged: controller ? open() : close()

    function showMessage(text) {
        message.text = text;
        message.visible = true;
        messageTimer.restart();
    }

    Connections {
        target: sheet.controller
        function onMessageRequested(text) {
            sheet.showMessage(text);
        }
    }

    contentItem: FocusScope {
        id: content
        implicitHeight: column.implicitHeight
        focus: true
        Keys.onEscapePressed: event => {
            event.accepted = true;
            discardDialog.open();
        }

        Column {
            id: column
            width: parent.width
            spacing: 0

            Text {
                objectName: "attributionTitle"
                width: parent.width
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: Theme.text.titleMedium.font.family
                font.pixelSize: Theme.text.titleMedium.size
                font.weight: Font.Bold
                color: Theme.colors.onSurface
                text: sheet.zh ? "恭喜收获一个番茄！🍅" : "You harvested a tomato! 🍅"
            }
            Item { width: 1; height: 4 }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.text.bodyMedium.font
                color: Theme.hint
                text: sheet.zh ? "这个番茄属于哪个土豆？" : "Which todo does this tomato belong to?"
            }
            Item { width: 1; height: 12 }

            // The remark composer: one chip per selected task.
            Item {
                id: composer
                objectName: "attributionComposer"
                width: parent.width
                readonly property var chips: sheet.controller ? sheet.controller.selectedTasks : []
                implicitHeight: chips.length === 0 ? emptyHint.implicitHeight + 8 : chipBox.implicitHeight
                height: implicitHeight

                Text {
                    id: emptyHint
                    objectName: "attributionComposerHint"
                    visible: composer.chips.length === 0
                    y: 4
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font: Theme.text.bodyMedium.font
                    color: Theme.hint
                    text: sheet.zh ? "点击下方土豆，可在名称后加备注" : "Tap a todo below; you can add a note after its name."
                }
                Rectangle {
                    id: chipBox
                    visible: composer.chips.length > 0
                    width: parent.width
                    implicitHeight: chipFlow.implicitHeight + 20
                    height: implicitHeight
                    radius: 12
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.palette.outline
                    Flow {
                        id: chipFlow
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 8
                        Repeater {
                            model: composer.chips
                            delegate: AttributionChip {
                                required property var modelData
                                task: modelData
                                controller: sheet.controller
                                maxWidth: chipFlow.width
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 12 }

            ListView {
                id: list
                objectName: "attributionList"
                width: parent.width
                height: Math.min(contentHeight, 240)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.controller ? sheet.controller.items : []
                delegate: Loader {
                    id: rowLoader
                    required property var modelData
                    width: ListView.view.width
                    sourceComponent: modelData.kind === "header" ? headerComponent
                                                                 : modelData.kind === "unlinked" ? unlinkedComponent
                                                                                                 : taskComponent
                }
                footer: AttributionAddRow {
                    width: ListView.view.width
                    controller: sheet.controller
                    zh: sheet.zh
                }
            }
            Item { width: 1; height: 14 }

            AppButton {
                objectName: "attributionAbandonButton"
                width: parent.width
                variant: "outlined"
                enabled: sheet.controller !== null && !sheet.controller.busy
                text: sheet.zh ? "放弃番茄" : "Abandon"
                contentItem: Item {
                    implicitWidth: abandonRow.implicitWidth
                    implicitHeight: abandonRow.implicitHeight
                    Row {
                        id: abandonRow
                        anchors.centerIn: parent
                        spacing: 8
                        AppGlyph {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            name: "cancel"
                            size: 18
                            color: Theme.colors.error
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            font: Theme.text.labelLarge.font
                            color: Theme.colors.error
                            textFormat: Text.PlainText
                            text: sheet.zh ? "放弃番茄" : "Abandon"
                        }
                    }
                }
                background: Rectangle {
                    implicitHeight: 40
                    radius: Theme.current.radiusMedium
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.colors.error
                }
                onClicked: discardDialog.open()
            }
            Item { width: 1; height: 12 }
            AppButton {
                objectName: "attributionHarvestButton"
                width: parent.width
                variant: "filled"
                enabled: sheet.controller !== null && !sheet.controller.busy
                contentItem: Item {
                    implicitWidth: harvestRow.implicitWidth
                    implicitHeight: harvestRow.implicitHeight
                    Row {
                        id: harvestRow
                        anchors.centerIn: parent
                        spacing: 8
                        TomatoIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 18
                            height: 18
                            size: 18
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            font: Theme.text.labelLarge.font
                            color: Theme.colors.onPrimary
                            textFormat: Text.PlainText
                            text: sheet.zh ? "收获番茄" : "Harvest"
                        }
                    }
                }
                onClicked: sheet.controller.harvest()
            }
        }

        // The harvest guard's short message, at the bottom of the window.
        Rectangle {
            id: message
            objectName: "attributionMessage"
            property alias text: messageText.text
            visible: false
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: Math.min(parent.width, messageText.implicitWidth + 32)
            height: messageText.implicitHeight + 20
            radius: 8
            color: Theme.colors.inverseSurface
            Text {
                id: messageText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.parent.width - 32)
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font: Theme.text.bodyMedium.font
                color: Theme.colors.onInverseSurface
            }
            Timer {
                id: messageTimer
                interval: 2500
                onTriggered: message.visible = false
            }
        }
    }

    Component {
        id: unlinkedComponent
        AttributionTaskTile {
            objectName: "attributionUnlinkedTile"
            label: sheet.zh ? "不属于任何土豆" : "Not linked to any todo"
            labelGlyph: "block"
            selected: parent ? parent.modelData.selected : false
            onTapped: sheet.controller.chooseUnlinked()
        }
    }

    Component {
        id: taskComponent
        AttributionTaskTile {
            readonly property var row: parent ? parent.modelData : ({})
            objectName: "attributionRow_" + row.id
            taskId: row.id
            title: row.title
            tags: row.tags
            subtaskLook: row.subtaskLook
            selected: row.selected
            marked: row.marked
            storedCompleted: row.storedCompleted
            showLineThrough: row.showLineThrough
            parentTitle: row.parentTitle
            parentTags: row.parentTags
            childCount: row.isSubtaskRow ? 0 : row.childCount
            expanded: row.expanded
            menuAddSub: !row.isSubtaskRow
            zh: sheet.zh
            onTapped: sheet.controller.toggleSelected(row.id)
            onCircleTapped: sheet.controller.toggleMarkedComplete(row.id)
            onExpandTapped: sheet.controller.toggleExpanded(row.id)
            onEditChosen: sheet.controller.popForEdit(row.id)
            onAddSubChosen: sheet.controller.popForAddSub(row.id)
        }
    }

    Component {
        id: headerComponent
        AttributionGroupHeader {
            readonly property var row: parent ? parent.modelData : ({})
            objectName: "attributionHeader_" + row.group
            open: row.open
            label: row.group === "completed"
                   ? (sheet.zh ? "番茄期间完成的土豆（" + row.count + "）" : "Completed during this pomodoro (" + row.count + ")")
                   : (sheet.zh ? "未来 · " + row.count + " 个" : "Future · " + row.count)
            onTapped: row.group === "completed" ? sheet.controller.toggleCompletedExpanded()
                                                : sheet.controller.toggleFutureExpanded()
        }
    }

    AppDialog {
        id: discardDialog
        objectName: "attributionDiscardDialog"
        parent: T.Overlay.overlay
        modal: true
        // Escape goes back to the sheet, as "Back to submit" does.
        closePolicy: T.Popup.CloseOnEscape
        // The text's width comes from the same source, not from the dialog: that would loop.
        readonly property real dialogWidth: Math.max(240, Math.min(340, (parent ? parent.width : 340) - 32))
        width: dialogWidth
        title: sheet.zh ? "这个番茄还未提交" : "Tomato not yet submitted"
        defaultButton: discardBack

        AppText {
            width: discardDialog.dialogWidth - discardDialog.leftPadding - discardDialog.rightPadding
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.colors.onSurface
            text: sheet.zh ? "关闭后会作废,不进入仓库" : "Closing will discard it; it won't enter the warehouse."
        }

        footer: Item {
            implicitHeight: actions.implicitHeight + 16
            Flow {
                id: actions
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                layoutDirection: Qt.RightToLeft
                spacing: 10
                AppButton {
                    id: discardBack
                    objectName: "attributionDiscardBack"
                    variant: "filled"
                    text: sheet.zh ? "返回提交" : "Back to submit"
                    onClicked: discardDialog.close()
                }
                AppButton {
                    objectName: "attributionDiscardConfirm"
                    variant: "text"
                    text: sheet.zh ? "确认作废" : "Discard tomato"
                    contentItem: Text {
                        font: Theme.text.labelLarge.font
                        color: Theme.colors.error
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: sheet.zh ? "确认作废" : "Discard tomato"
                    }
                    onClicked: {
                        discardDialog.close();
                        if (sheet.controller)
                            sheet.controller.discard();
                    }
                }
            }
        }
        onClosed: content.forceActiveFocus()
    }
}
