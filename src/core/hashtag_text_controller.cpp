/*
 * Turns text into styled runs and lays them over the blocks of a document as layout formats,
 * without editing the text. A change of content restyles the blocks it touched, while a new
 * document, colour or composing switch restyles them all. Both paths end in styleBlock, which gets
 * its runs from buildTextSpan, and both hold m_styling meanwhile, so that the change reports they
 * cause do not start another round.
 */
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
    // Empty gaps arrive here, as between the two matches of "#a #b", which cover 0 to 2 and 2 to
    // 5.
    if (length <= 0)
        return;
    const int end = start + length;
    if (composing && composingStart < end && start < composingEnd) {
        // The composing range is made relative to the piece and cut to it. A piece at 2 of length
        // 6 with composing range 4 to 6 gives s = 2 and e = 4: plain 2 to 4, underlined 4 to 6,
        // plain 6 to 8.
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
    const int length = int(text.size());
    const bool composing = withComposing && composingStart >= 0 && composingEnd >= 0 &&
                           composingStart < composingEnd && composingEnd <= length;
    QRegularExpressionMatchIterator it = hashtagRe().globalMatch(text);
    QList<HashtagPiece> out;
    int offset = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int start = int(m.capturedStart());
        const int end = int(m.capturedEnd());
        // Each match adds the gap before it and then itself, so the runs cover the text without
        // holes or overlap: "a #b" gives 0 to 1 plain and 1 to 4 as tag.
        appendWithComposing(out, offset, start - offset, false, composingStart, composingEnd, composing);
        appendWithComposing(out, start, end - start, true, composingStart, composingEnd, composing);
        offset = end;
    }
    // The rest after the last match, or the whole text when nothing matched.
    appendWithComposing(out, offset, length - offset, false, composingStart, composingEnd, composing);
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

void HashtagTextEditingController::attach(QTextDocument *document) {
    // Without this, edits of the previous document would still call onContentsChange, with
    // positions that do not belong to the new one.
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
    // Only the changed blocks are styled again. Restyling a block marks it changed, which comes
    // back here; the guard stops that round.
    const int end = position + added;
    m_styling = true;
    for (QTextBlock block = m_document->findBlock(position); block.isValid(); block = block.next()) {
        styleBlock(block);
        // A block's length counts its separator. With "abc" at 0 (length 4) and "de" at 4, three
        // characters added at 2 end at 5: 4 is not beyond 5, so the second block is styled as
        // well. A pure removal has end equal to position and still styles the block it happened
        // in.
        if (block.position() + block.length() > end)
            break;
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
        // Composing "cd" at the end of "#ab" gives the text "#abcd" and the range 3 to 5, so the
        // new letters are drawn as part of the tag before they are committed.
        const int at = std::clamp(layout->preeditAreaPosition(), 0, int(text.size()));
        text.insert(at, preedit);
        composingStart = at;
        composingEnd = at + int(preedit.size());
    }

    QTextCharFormat tagFormat;
    tagFormat.setForeground(m_tagColor);
    tagFormat.setFontWeight(600);
    QList<QTextLayout::FormatRange> ranges;
    for (const HashtagPiece &piece : buildTextSpan(text, composingStart, composingEnd, m_withComposing)) {
        if (!piece.tag && !piece.underline)
            continue;
        QTextLayout::FormatRange range;
        range.start = piece.start;
        range.length = piece.length;
        // Outside a hashtag the range starts from an empty format, so the underline is all it
        // changes; inside one, colour and weight stay.
        range.format = piece.tag ? tagFormat : QTextCharFormat();
        if (piece.underline)
            range.format.setFontUnderline(true);
        ranges.append(range);
    }
    // Equal formats end the work here, so a block that looks the same is not laid out again.
    if (layout->formats() == ranges)
        return;
    // The formats go in before the block is marked dirty, because marking it can trigger the
    // layout that reads them.
    layout->setFormats(ranges);
    m_document->markContentsDirty(block.position(), block.length());
}
