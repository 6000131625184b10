#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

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

// The two for QML, as the singleton `TaggedTitle`:
//     Text {
//         textFormat: Text.RichText   // the span escapes the user's text
//         text: TaggedTitle.tagPrefixedTitleSpan(tags, title, Theme.colors.primary)
//     }
// `style` may hold "color", "pixelSize", "weight" and "strikeOut"; missing keys inherit from
// the Text item.
class TaggedTitle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString tagPrefixedTitleSpan(const QStringList &tags, const QString &title,
                                             const QColor &tagColor, const QVariantMap &style = {}) const;
    // The span cut to `width` pixels in `font`: the title is elided with "…" after the tags (rich
    // text cannot elide by itself). The QML control TaggedTitleText uses it.
    Q_INVOKABLE QString tagPrefixedTitleSpanElided(const QStringList &tags, const QString &title,
                                                   const QColor &tagColor, const QFont &font,
                                                   qreal width) const;
    // Any one-line rich text cut to `width` pixels in `font`, with "…" in the format of the last
    // character kept; text that fits comes back unchanged. For lines built of several spans
    // (a time, then tagged titles), which rich text cannot elide by itself.
    Q_INVOKABLE QString elideRichText(const QString &html, const QFont &font, qreal width) const;
    // The width the unelided span takes in `font`.
    Q_INVOKABLE qreal tagPrefixedTitleWidth(const QStringList &tags, const QString &title,
                                            const QFont &font) const;
    // The three values TaggedTitleText binds, from one call: "naturalWidth" (the unelided span's
    // width, rounded up, plus 1), "width" (that, at most maxWidth and at least 0) and "text" (the
    // span elided to that width). A view that gets the tags and the title in one value lays the
    // line out once per value this way, not once per changed input.
    Q_INVOKABLE QVariantMap tagPrefixedTitleFit(const QStringList &tags, const QString &title,
                                                const QColor &tagColor, const QFont &font,
                                                qreal maxWidth) const;
    Q_INVOKABLE QString tagPrefixedPlain(bool isSubtask, const QStringList &tags,
                                         const QString &title) const {
        return ::tagPrefixedPlain(isSubtask, tags, title);
    }
};
