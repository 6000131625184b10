import QtQuick
import QtQuick.Templates as T
import Quillmere

// Offers a newer build: skip it for good, decide later, or open the download page. A tap outside
// closes it without a choice (`answered("")`).
AppDialog {
    id: dialog

    signal answered(string choice)
    property real hostWidth: 340
    defaultButton: downloadButton
    property string message
    property string skipText
    property string laterText
    property string downloadText
    property string choice

    parent: T.Overlay.overlay
    modal: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.max(240, Math.min(340, hostWidth - 32))

    function ask(title, message, skipText, laterText, downloadText) {
        dialog.title = title;
        dialog.message = message;
        dialog.skipText = skipText;
        dialog.laterText = laterText;
        dialog.downloadText = downloadText;
        dialog.choice = "";
        open();
    }
    function choose(value) {
        choice = value;
        close();
    }
    onClosed: answered(choice)

    AppText {
        objectName: "updateMessage"
        width: Math.max(240, Math.min(340, dialog.hostWidth - 32)) - dialog.leftPadding - dialog.rightPadding
        wrapMode: Text.Wrap
        // The version text comes from the download host: plain, and kept to a few lines however
        // long it is.
        textFormat: Text.PlainText
        maximumLineCount: 4
        elide: Text.ElideRight
        color: Theme.colors.onSurface
        text: dialog.message
    }

    footer: Item {
        implicitHeight: actions.implicitHeight + 16
        Flow {
            id: actions
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            layoutDirection: Qt.RightToLeft
            spacing: 4
            AppButton {
                id: downloadButton
                objectName: "updateDownloadButton"
                variant: "text"
                text: dialog.downloadText
                onClicked: dialog.choose("download")
            }
            AppButton {
                objectName: "updateLaterButton"
                variant: "text"
                text: dialog.laterText
                onClicked: dialog.choose("later")
            }
            AppButton {
                objectName: "updateSkipButton"
                variant: "text"
                text: dialog.skipText
                onClicked: dialog.choose("skip")
            }
        }
    }
}
