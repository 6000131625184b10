#include "core/hashtag_text_controller.h"

#include "core/hashtag_syntax.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Appends one piece, split at the composing range, the part inside it underlined.
void appendWithComposing(QList<HashtagPiece> &out, int start, int length, bool tag, int composingStart,
                         int composingEnd, bool composing) {
    if (length <= 0)
        return;
    const int end = start + length;
    if (composing && composingStart < end && start < composingEnd) {
        const int s = std::clamp(composingStart - start, 0, length);
        const int e = std::clamp(composingEnd - start, 0, length);
        if (s > 0)
            out.append({start, s, tag, false});
        out.append({start + s, e - s, tag, true});
        if (e < length)
            out.append({start + e, length - e, tag, false});
        return;
    }
    out.append({start, length, tag, false});
}

} // namespace

HashtagTextEditingController::HashtagTextEditingController(QObject *parent) : QObject(parent) {}

const QRegularExpression &HashtagTextEditingController::hashtagRe() {
    return hashtag::pattern();
}

QList<HashtagPiece> HashtagTextEditingController::buildTextSpan(const QString &text, int composingStart,
                                                                int composingEnd, bool withComposing) {
    return buildTextSpan(text, composingStart, composingEnd, withComposing, 0, int(text.size()));
}

QList<HashtagPiece> HashtagTextEditingController::buildTextSpan(const QString &text, int composingStart,
                                                                int composingEnd, bool withComposing,
                                                                int from, int to) {
    const int length = int(text.size());
    const bool composing = withComposing && composingStart >= 0 && composingEnd >= 0 &&
                           composingStart < composingEnd && composingEnd <= length;
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    // A hashtag that `from` cuts starts at its "#", or at the blank in front of it, which belongs
    // to the match.
    int begin = from;
    if (from < length && hashtag::isTagChar(text.at(from))) {
        while (begin > 0 && hashtag::isTagChar(text.at(begin - 1)))
            --begin;
        begin = begin > 0 && text.at(begin - 1) == u'#' ? begin - 1 : from;
    }
    // The pattern's "^" holds at the text's start only, also when the search starts further on.
    QRegularExpressionMatchIterator it = hashtagRe().globalMatch(text, std::max(0, begin - 1));
    QList<HashtagPiece> out;
    int offset = from;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        if (start >= to)
            break;
        const int end = int(m.capturedEnd());
        appendWithComposing(out, offset, start - offset, false, composingStart, composingEnd, composing);
        appendWithComposing(out, start, end - start, true, composingStart, composingEnd, composing);
        offset = end;
    }
    appendWithComposing(out, offset, to - offset, false, composingStart, composingEnd, composing);
    return out;
}

void HashtagTextEditingController::setTextDocument(QQuickTextDocument *document) {
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    attach(document ? document->textDocument() : nullptr);
    emit textDocumentChanged();
}

void HashtagTextEditingController::setTagColor(const QColor &color) {
    if (m_tagColor == color)
        return;
    m_tagColor = color;
    restyle();
    emit tagColorChanged();
}

void HashtagTextEditingController::setWithComposing(bool on) {
    if (m_withComposing == on)
        return;
    m_withComposing = on;
    restyle();
    emit withComposingChanged();
}

void HashtagTextEditingController::setCursorPosition(int position) {
    if (m_cursorPosition == position)
        return;
    m_cursorPosition = position;
    if (follow(position))
        restyle();
    emit cursorPositionChanged();
}

bool HashtagTextEditingController::follow(int position) {
    const int length = m_document ? m_document->characterCount() : 0;
    const bool nearStart = m_styledFrom > 0 && position < m_styledFrom + kRestyleMargin;
    const bool nearEnd = m_styledTo < length && position > m_styledTo - kRestyleMargin;
    if (!nearStart && !nearEnd)
        return false;
    m_styledFrom = std::max(0, position - kStyledReach);
    m_styledTo = position + kStyledReach;
    return true;
}

void HashtagTextEditingController::attach(QTextDocument *document) {
    if (m_connection)
        disconnect(m_connection);
    m_document = document;
    if (!document)
        return;
    m_connection = connect(document, &QTextDocument::contentsChange, this,
                           &HashtagTextEditingController::onContentsChange);
    restyle();
}

void HashtagTextEditingController::onContentsChange(int position, int removed, int added) {
    Q_UNUSED(removed);
    if (m_styling || !m_document)
        return;
    // The caret stands at the end of what was typed or pasted (its own change may come only
    // after the text has been laid out): the styled stretch follows it there, and then every
    // block is styled again, else only the changed ones.
    const int end = position + added;
    const bool moved = follow(end);
    // Restyling a block marks it changed, which comes back here; the guard stops that round.
    m_styling = true;
    QTextBlock block = moved ? m_document->begin() : m_document->findBlock(position);
    while (block.isValid()) {
        styleBlock(block);
        if (!moved && block.position() + block.length() > end)
            break;
        block = block.next();
    }
    m_styling = false;
}

void HashtagTextEditingController::restyle() {
    if (m_styling || !m_document)
        return;
    m_styling = true;
    // Inside an edit block the document reports the change once at the end, so the text item
    // draws the new formats.
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        styleBlock(block);
    cursor.endEditBlock();
    m_styling = false;
}

void HashtagTextEditingController::styleBlock(const QTextBlock &block) {
    QTextLayout *layout = block.layout();
    if (!layout)
        return;
    // The layout's text is the block's text with the pre-edit inserted at its position, and the
    // formats are counted in it; so is the composing range.
    QString text = block.text();
    const QString preedit = layout->preeditAreaText();
    int composingStart = -1;
    int composingEnd = -1;
    if (!preedit.isEmpty()) {
        const int at = std::clamp(layout->preeditAreaPosition(), 0, int(text.size()));
        text.insert(at, preedit);
        composingStart = at;
        composingEnd = at + int(preedit.size());
    }

    QTextCharFormat tagFormat;
    tagFormat.setForeground(m_tagColor);
    tagFormat.setFontWeight(600);
    QList<QTextLayout::FormatRange> ranges;
    // The styled stretch, in the layout's text (the pre-edit counts in it).
    const int from = m_styledFrom - block.position();
    int to = m_styledTo - block.position();
    if (composingStart >= 0 && composingStart < to)
        to += composingEnd - composingStart;
    const QList<HashtagPiece> pieces =
        to <= 0 || from >= text.size()
            ? QList<HashtagPiece>()
            : buildTextSpan(text, composingStart, composingEnd, m_withComposing, from, to);
    for (const HashtagPiece &piece : pieces) {
        if (!piece.tag && !piece.underline)
            continue;
        QTextLayout::FormatRange range;
        range.start = piece.start;
        range.length = piece.length;
        range.format = piece.tag ? tagFormat : QTextCharFormat();
        if (piece.underline)
            range.format.setFontUnderline(true);
        ranges.append(range);
    }
    if (layout->formats() == ranges)
        return;
    layout->setFormats(ranges);
    m_document->markContentsDirty(block.position(), block.length());
}
