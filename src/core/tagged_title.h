#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

// The caller's text style for a tagged title. Unset fields inherit from the text item that shows
// the rich text (its font and colour), so most callers pass none and style the item instead.
struct TaggedTitleStyle {
    std::optional<QColor> color;
    std::optional<qreal> pixelSize;
    // CSS weight, 100 to 900.
    std::optional<int> weight;
    bool strikeOut = false;
    bool operator==(const TaggedTitleStyle &) const = default;
};

// A task's title with its tags in front, as Qt rich text: one piece per tag reading "#", the tag
// and a blank, in tagColor and weight 600 on top of style, then the title in style; with no tags
// the title alone in style. Title and tags are escaped, so markup typed by the user shows as
// typed, and blanks are kept as they stand. Show it with the text format set to rich text.
QString tagPrefixedTitleSpan(const std::optional<TaggedTitleStyle> &style, const QColor &tagColor,
                             const QStringList &tags, const QString &title);

// The same as plain text: unless isSubtask is set or there are no tags, every tag as "#" and the
// tag, joined by one blank, then one blank and the title; otherwise the title alone.
QString tagPrefixedPlain(bool isSubtask, const QStringList &tags, const QString &title);
