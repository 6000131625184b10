import QtQuick
import Quillmere

// A task's title with its tags in front on one line: each tag as "#", the tag and a blank in
// `tagColor` and weight 600, then the title, elided to `maxWidth`. User text is escaped.
Text {
    id: label

    property var tags: []
    property string title
    property color tagColor: Theme.colors.primary
    property real maxWidth: 10000

    readonly property real naturalWidth: Math.ceil(TaggedTitle.tagPrefixedTitleWidth(tags, title, font)) + 1

    width: Math.max(0, Math.min(naturalWidth, maxWidth))
    textFormat: Text.RichText
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    clip: true
    // Built once its widths have settled: the row around it gives the room only as it completes,
    // and each text before would be a rich-text document laid out for nothing.
    property bool settled: false
    Component.onCompleted: settled = true
    text: settled ? TaggedTitle.tagPrefixedTitleSpanElided(tags, title, tagColor, font, width) : ""
}
