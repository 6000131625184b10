/*
 * Builds the rich text of a title with its tags in front and cuts it to a length or a pixel width.
 * The free tagPrefixedTitleSpan() bounds, escapes and wraps the text; the QML methods convert the
 * style or measure with font metrics first, then hand over to it. Measuring relies on the same
 * "#tag " pieces and the same weight as the markup, so a change to one must be made in the other.
 * elideRichText() stands apart: it takes finished HTML and measures it in a text document.
 */
#include "core/tagged_title.h"

#include "core/text_fit.h"

#include <QFontMetricsF>
#include <QStringBuilder>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace {

QString cssColor(const QColor &color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    // The hex form would lose the transparency. Alpha is written as QColor holds it, 0 to 255 and
    // not as a fraction: half-transparent red becomes rgba(255,0,0,128).
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Declarations for the outer span. pre-wrap keeps every blank of the title and of the
// tag pieces (HTML would collapse them) and still lets a long title wrap.
QString outerCss(const std::optional<TaggedTitleStyle> &style) {
    QString css = QStringLiteral("white-space:pre-wrap;");
    if (!style)
        return css;
    if (style->color)
        css += QStringLiteral("color:") % cssColor(*style->color) % u';';
    if (style->pixelSize)
        css += QStringLiteral("font-size:") % QString::number(*style->pixelSize) % QStringLiteral("px;");
    if (style->weight)
        css += QStringLiteral("font-weight:") % QString::number(*style->weight) % u';';
    if (style->strikeOut)
        css += QStringLiteral("text-decoration:line-through;");
    return css;
}

} // namespace

QString tagPrefixedTitleSpan(const std::optional<TaggedTitleStyle> &style, const QColor &tagColor,
                             const QStringList &tags, const QString &title) {
    QString html = QStringLiteral("<span style=\"") % outerCss(style) % QStringLiteral("\">");
    // Only a bounded part of a long title and of many tags is laid out (see displayText).
    const QStringList shownTags = displayTags(tags);
    if (!shownTags.isEmpty()) {
        // Size and strike-through come from the outer span; only colour and weight change.
        const QString open = QStringLiteral("<span style=\"color:") % cssColor(tagColor) %
                             QStringLiteral(";font-weight:600;\">");
        for (const QString &tag : shownTags)
            html += open % u'#' % tag.toHtmlEscaped() % QStringLiteral(" </span>");
    }
    // Once tags have been left out, the title is not shown after the gap; a single "…" stands for
    // the remaining tags and the title.
    const QString shownTitle = shownTags.size() < tags.size() ? QStringLiteral("\u2026") : displayText(title);
    html += shownTitle.toHtmlEscaped() % QStringLiteral("</span>");
    return html;
}

// Nothing is shortened or escaped here: tags "a" and "b" with the title "Buy" give "#a #b Buy".
QString tagPrefixedPlain(bool isSubtask, const QStringList &tags, const QString &title) {
    if (isSubtask || tags.isEmpty())
        return title;
    QStringList parts;
    parts.reserve(tags.size());
    for (const QString &tag : tags)
        parts << u'#' + tag;
    return parts.join(u' ') % u' ' % title;
}

QString TaggedTitle::tagPrefixedTitleSpan(const QStringList &tags, const QString &title,
                                          const QColor &tagColor, const QVariantMap &style) const {
    std::optional<TaggedTitleStyle> s;
    // An empty map means no style at all. Otherwise a missing key leaves its optional unset, so no
    // CSS is written for it and the Text item's own value applies; a missing "strikeOut" reads as
    // false.
    if (!style.isEmpty()) {
        TaggedTitleStyle t;
        if (style.contains(QStringLiteral("color")))
            t.color = style.value(QStringLiteral("color")).value<QColor>();
        if (style.contains(QStringLiteral("pixelSize")))
            t.pixelSize = style.value(QStringLiteral("pixelSize")).toReal();
        if (style.contains(QStringLiteral("weight")))
            t.weight = style.value(QStringLiteral("weight")).toInt();
        t.strikeOut = style.value(QStringLiteral("strikeOut")).toBool();
        s = t;
    }
    // The leading "::" is needed: inside the class the plain name finds the member, which hides
    // the free function.
    return ::tagPrefixedTitleSpan(s, tagColor, tags, title);
}

namespace {

// The tags as the span shows them, including the blank after the last one, for measuring.
QString tagsText(const QStringList &tags) {
    QString out;
    for (const QString &tag : tags)
        out += u'#' + tag + u' ';
    return out;
}

QFont tagFont(QFont font) {
    // DemiBold is weight 600, the weight the span gives the tags; another value would make the
    // measured widths differ from the drawn ones.
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

QString TaggedTitle::tagPrefixedTitleSpanElided(const QStringList &tags, const QString &title,
                                                const QColor &tagColor, const QFont &font,
                                                qreal width) const {
    // Only the tags that reach into the width are kept (the item clips the last one): a title
    // typed with tens of thousands of tags would otherwise be laid out whole in every row.
    const QFontMetricsF tagMetrics(tagFont(font));
    QStringList shown;
    qreal tagsWidth = 0;
    for (const QString &tag : displayTags(tags)) {
        // Tested before the tag is added, so the one that crosses the edge is still kept. With a
        // width of 100 and four tags of 40 each, the sum runs 40, 80, 120: three tags stay and the
        // fourth is dropped.
        if (tagsWidth >= width)
            break;
        tagsWidth += tagMetrics.horizontalAdvance(u'#' + tag + u' ');
        shown << tag;
    }
    // Tags were left out, so no room remains for the title. Passing the shortened list with an
    // empty title keeps the span function from adding its own "…" for the missing tags.
    if (shown.size() < tags.size())
        return ::tagPrefixedTitleSpan(std::nullopt, tagColor, shown, QString());
    // The title gets what the tags leave over. The last tag may reach past the width, hence the
    // lower bound of 0.
    const QString elided = QFontMetricsF(font).elidedText(displayText(title), Qt::ElideRight,
                                                          std::max<qreal>(0, width - tagsWidth));
    return ::tagPrefixedTitleSpan(std::nullopt, tagColor, tags, elided);
}

QString TaggedTitle::elideRichText(const QString &html, const QFont &font, qreal width) const {
    QTextDocument doc;
    // The default margin would count towards idealWidth() and make text that fits look too wide.
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    if (doc.idealWidth() <= width)
        return html;
    const QString ellipsis = QStringLiteral("\u2026");
    const int length = doc.characterCount() - 1; // without the closing paragraph separator
    // The longest prefix that fits with the ellipsis after it.
    auto cut = [&](int keep) {
        // Keeps a surrogate pair together: a cut between its halves moves back by one unit.
        if (keep > 0 && doc.characterAt(keep - 1).isHighSurrogate())
            --keep;
        // Works on a clone, since the search tries several lengths and each needs the whole text
        // to start from.
        auto copy = std::unique_ptr<QTextDocument>(doc.clone());
        QTextCursor cursor(copy.get());
        cursor.setPosition(keep);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // Text inserted at the cursor takes the format of the character before it, so the ellipsis
        // matches the last character kept.
        cursor.insertText(ellipsis);
        return copy;
    };
    int lo = 0;
    int hi = length;
    while (lo < hi) {
        // Rounds up so that lo = mid makes progress: with lo 3 and hi 4, mid is 4, while rounding
        // down would give 3 and never end. The search relies on the width growing with the length
        // kept. If not even the first character fits, lo stays 0 and the result is the ellipsis
        // alone.
        const int mid = (lo + hi + 1) / 2;
        if (cut(mid)->idealWidth() <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return cut(lo)->toHtml();
}

qreal TaggedTitle::tagPrefixedTitleWidth(const QStringList &tags, const QString &title,
                                         const QFont &font) const {
    // Two measurements, because tags and title are drawn in different weights.
    return QFontMetricsF(tagFont(font)).horizontalAdvance(tagsText(displayTags(tags))) +
           QFontMetricsF(font).horizontalAdvance(displayText(title));
}

QVariantMap TaggedTitle::tagPrefixedTitleFit(const QStringList &tags, const QString &title,
                                             const QColor &tagColor, const QFont &font, qreal maxWidth) const {
    // As TaggedTitleText's bindings compute them.
    const qreal natural = std::ceil(tagPrefixedTitleWidth(tags, title, font)) + 1;
    const qreal width = std::max<qreal>(0, std::min(natural, maxWidth));
    return {{QStringLiteral("naturalWidth"), natural},
            {QStringLiteral("width"), width},
            {QStringLiteral("text"), tagPrefixedTitleSpanElided(tags, title, tagColor, font, width)}};
}
