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
    text: TaggedTitle.tagPrefixedTitleSpanElided(tags, title, tagColor, font, width)
}
