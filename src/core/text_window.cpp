#include "core/text_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QQuickItem>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// `at`, or the start of the grapheme cluster it falls in: a letter and its combining marks, an
// emoji sequence or a surrogate pair are never split. Found in a stretch around `at`, so that a
// megabyte is not read for it.
int clusterStart(const QString &text, int at) {
    if (at <= 0 || at >= text.size())
        return at;
    const int from = std::max(0, at - 64);
    const int to = std::min(int(text.size()), at + 64);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(at - from);
    if (finder.isAtBoundary())
        return at;
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? at : from + int(previous);
}

// The side a strong character runs to: 1 right to left, -1 left to right, 0 none.
int strongSide(QChar c) {
    switch (c.direction()) {
    case QChar::DirL:
        return -1;
    case QChar::DirR:
    case QChar::DirAL:
        return 1;
    default:
        return 0;
    }
}

bool firstStrongIsRightToLeft(QStringView text) {
    for (const QChar c : text)
        if (const int side = strongSide(c))
            return side > 0;
    return false;
}

// Where a window of a multi-line text that would start at `from` starts, at most `room`
// characters before it: the start of its line, where it lies within the room. Further in a long
// line, the start of the nearest word from which the window's first strong character runs to
// the line's side: the text item takes the side of each of its lines from that character, and a
// window that starts on a word of another script would lay out the whole line the other way.
int windowLineStart(const QString &text, int from, int room) {
    const QStringView all(text);
    const qsizetype br = from > 0 ? all.first(from).lastIndexOf(u'\n') : -1;
    const int lineStart = int(br) + 1;
    if (from - lineStart <= room)
        return lineStart;
    const int side = firstStrongIsRightToLeft(all.sliced(lineStart)) ? 1 : -1;
    int first = 0;
    for (int i = from; i > from - room; --i) {
        if (const int s = strongSide(text.at(i - 1)))
            first = s;
        if (first == side && text.at(i - 2).isSpace())
            return i - 1;
    }
    return from;
}

} // namespace

TextWindow::TextWindow(QObject *parent) : QObject(parent) {}

QString TextWindow::whole(const QString &shown) const {
    if (m_before.isEmpty() && m_after.isEmpty())
        return shown;
    return m_before + shown + m_after;
}

TextWindow::View TextWindow::place(const QString &text, int anchor, int cursor) {
    return place(QString(text), anchor, cursor);
}

TextWindow::View TextWindow::place(QString &&text, int anchor, int cursor) {
    const int n = int(text.size());
    anchor = std::clamp(anchor, 0, n);
    cursor = std::clamp(cursor, 0, n);
    if (n <= kMaxShown) {
        m_before.clear();
        m_after.clear();
        m_rightToLeft = false;
        return {std::move(text), anchor, cursor};
    }
    m_rightToLeft = firstStrongIsRightToLeft(text);
    const auto [from, to] = span(text, anchor, cursor);
    View view{text.sliced(from, to - from), std::clamp(anchor, from, to) - from, cursor - from};
    m_after = text.sliced(to);
    // The text before the window keeps the whole text's block (a megabyte is not copied again).
    m_before = std::move(text);
    m_before.truncate(from);
    return view;
}

std::pair<int, int> TextWindow::span(const QString &text, int anchor, int cursor) const {
    const int n = int(text.size());
    const int lo = std::min(anchor, cursor);
    const int hi = std::max(anchor, cursor);
    int from = 0;
    int to = 0;
    if (hi - lo <= kMaxShown - 2 * kReach) {
        from = std::max(0, lo - kReach);
        to = std::min(n, hi + kReach);
    } else {
        // Wider than a window: the window goes with the caret and shows the selection's part
        // inside it.
        from = std::max(0, cursor - kReach);
        to = std::min(n, cursor + kReach);
    }
    if (m_multiLine) {
        // The start moved back to the start of its line (or of a word, see windowLineStart), and
        // the end out to the nearest line break within kEdge, while the window stays in size.
        if (from > 0)
            from = windowLineStart(text, from, std::max(0, kMaxShown - (to - from)));
        if (to < n) {
            const int reach = std::min(n - to, kEdge);
            const qsizetype br = QStringView(text).sliced(to, reach).indexOf(u'\n');
            if (br >= 0 && to + int(br) - from <= kMaxShown)
                to += int(br);
        }
    }
    // A character is never split between the window and the rest.
    return {clusterStart(text, from), clusterStart(text, to)};
}

std::optional<TextWindow::View> TextWindow::follow(const QString &shown, int anchor, int cursor) {
    const int n = int(shown.size());
    anchor = std::clamp(anchor, 0, n);
    cursor = std::clamp(cursor, 0, n);
    const int lo = std::min(anchor, cursor);
    const int hi = std::max(anchor, cursor);
    const bool grown = n > kMaxShown;
    const bool nearStart = !m_before.isEmpty() && lo < kEdge;
    const bool nearEnd = !m_after.isEmpty() && hi > n - kEdge;
    if (!grown && !nearStart && !nearEnd)
        return std::nullopt;
    if (!grown && hi - lo > kMaxShown - 2 * kReach)
        return std::nullopt;
    const int start = int(m_before.size());
    const View next = place(whole(shown), start + anchor, start + cursor);
    if (next.text.size() == shown.size() && int(m_before.size()) == start && next.anchor == anchor &&
        next.cursor == cursor)
        return std::nullopt;
    return next;
}

TextWindow::View TextWindow::replace(const QString &shown, int from, int to, const QString &text) {
    const int n = int(m_before.size() + shown.size() + m_after.size());
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    const QString inserted = normalized(text);
    // Built once at its final size from the pieces: a pasted megabyte is copied once.
    const QStringView pieces[] = {m_before, shown, m_after};
    const auto appendWhole = [&pieces](QString &out, int start, int end) {
        for (const QStringView piece : pieces) {
            const int size = int(piece.size());
            if (start < size && end > 0)
                out += piece.sliced(std::max(start, 0), std::min(end, size) - std::max(start, 0));
            start -= size;
            end -= size;
        }
    };
    QString all;
    all.reserve(n - (to - from) + inserted.size());
    appendWhole(all, 0, from);
    all += inserted;
    appendWhole(all, to, n);
    const int caret = from + int(inserted.size());
    return place(std::move(all), caret, caret);
}

void TextWindow::cutHidden(int from, int to, int shownLength) {
    const int start = int(m_before.size());
    const int afterStart = start + shownLength;
    const int afterFrom = std::max(from, afterStart) - afterStart;
    const int afterTo = std::min(to - afterStart, int(m_after.size()));
    if (afterTo > afterFrom)
        m_after.remove(afterFrom, afterTo - afterFrom);
    if (from < start)
        m_before.remove(from, std::min(to, start) - from);
}

namespace {

// Each character `isBreak` holds becomes `to`; a text without one is left unshared.
template <typename IsBreak> void replaceBreaks(QString &text, IsBreak isBreak, char16_t to) {
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const QChar *first = std::find_if(begin, end, [&](QChar c) { return isBreak(c.unicode()); });
    if (first == end)
        return;
    const qsizetype at = first - begin;
    QChar *data = text.data();
    for (qsizetype i = at; i < text.size(); ++i) {
        if (isBreak(data[i].unicode()))
            data[i] = QChar(to);
    }
}

} // namespace

QString TextWindow::oneLine(QString text) {
    // "\r\n" is one break, as a paste into the text item takes it.
    if (text.contains(u"\r\n"))
        text.replace(u"\r\n"_qs, u" "_qs);
    replaceBreaks(
        text, [](char16_t u) { return u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029'; }, u' ');
    return text;
}

QString TextWindow::plainLines(QString text) {
    if (text.contains(u"\r\n"))
        text.replace(u"\r\n"_qs, u"\n"_qs);
    replaceBreaks(
        text, [](char16_t u) { return u == u'\r' || u == u'\u2028' || u == u'\u2029'; }, u'\n');
    return text;
}

void TextWindow::setEditor(QQuickItem *editor) {
    if (m_editor == editor)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (editor) {
        // The text item's own properties, read back after each of their changes.
        const QMetaMethod read = staticMetaObject.method(staticMetaObject.indexOfSlot("refresh()"));
        const QMetaObject *meta = editor->metaObject();
        for (const char *name : {"text", "cursorPosition", "selectionStart", "selectionEnd", "preeditText"}) {
            const QMetaProperty property = meta->property(meta->indexOfProperty(name));
            if (property.hasNotifySignal())
                connect(editor, property.notifySignal(), this, read);
        }
        connect(editor, &QQuickItem::activeFocusChanged, this, &TextWindow::refresh);
    }
    emit editorChanged();
    refresh();
}

void TextWindow::setScroller(QObject *scroller) {
    if (m_scroller == scroller)
        return;
    m_scroller = scroller;
    emit scrollerChanged();
}

void TextWindow::setMultiLine(bool multiLine) {
    if (m_multiLine == multiLine)
        return;
    m_multiLine = multiLine;
    emit multiLineChanged();
}

void TextWindow::refresh() {
    if (m_applying || !m_editor)
        return;
    const QString shown = m_editor->property("text").toString();
    const int cursor = m_editor->property("cursorPosition").toInt();
    const bool changedText = shown != m_text;
    if (changedText && !m_multiLine) {
        // Line breaks that the text item took in (a short paste) become blanks: a title is one
        // line. Setting the text comes back here.
        const QString line = oneLine(shown);
        if (line != shown) {
            m_editor->setProperty("text", line);
            m_editor->setProperty("cursorPosition", std::min(cursor, int(line.size())));
            return;
        }
    }
    m_text = shown;
    m_selectionStart = m_editor->property("selectionStart").toInt();
    m_selectionEnd = m_editor->property("selectionEnd").toInt();
    m_cursor = cursor;
    m_composing = !m_editor->property("preeditText").toString().isEmpty();
    if (changedText)
        emit textChanged();
    emit edited();
    // Once the events queued now are handled (once for many changes in a row): this object
    // belongs to the field, so nothing arrives after the field has gone.
    if (m_settleAsked)
        return;
    m_settleAsked = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settleAsked = false;
            settle();
        },
        Qt::QueuedConnection);
}

qreal TextWindow::caretPosition() const {
    const QRectF caret = m_editor->property("cursorRectangle").toRectF();
    return m_multiLine ? caret.y() : caret.x();
}

bool TextWindow::put(const View &view, std::optional<std::pair<int, int>> wide) {
    m_text = view.text;
    m_selectionStart = std::min(view.anchor, view.cursor);
    m_selectionEnd = std::max(view.anchor, view.cursor);
    m_cursor = view.cursor;
    m_wideShown = {m_selectionStart, m_selectionEnd};
    m_wideText = view.text;
    m_wide = wide;
    emit textChanged();
    if (!m_editor)
        return true;
    const char *offset = m_multiLine ? "contentY" : "contentX";
    const qreal onScreen = m_scroller ? caretPosition() - m_scroller->property(offset).toReal() : 0;
    m_applying = true;
    if (m_editor->property("text").toString() != view.text)
        m_editor->setProperty("text", view.text);
    QMetaObject::invokeMethod(m_editor, "select", Q_ARG(int, view.anchor), Q_ARG(int, view.cursor));
    m_applying = false;
    if (m_scroller) {
        const qreal room =
            m_multiLine
                ? m_scroller->property("contentHeight").toReal() - m_scroller->property("height").toReal()
                : m_scroller->property("contentWidth").toReal() - m_scroller->property("width").toReal();
        m_scroller->setProperty(offset, std::max<qreal>(0, std::min(caretPosition() - onScreen, room)));
    }
    emit placed();
    refresh();
    return true;
}

std::pair<int, int> TextWindow::wholeSelection() const {
    if (m_wide)
        return *m_wide;
    const int anchor = m_cursor == m_selectionStart ? m_selectionEnd : m_selectionStart;
    return {toWhole(anchor), toWhole(m_cursor)};
}

void TextWindow::setText(const QString &text, int cursor) {
    QString all = normalized(text);
    const int caret = cursor < 0 ? int(all.size()) : cursor;
    put(place(std::move(all), caret, caret));
}

void TextWindow::settle() {
    if (m_wide) {
        if (m_text != m_wideText) {
            // The text item replaced its part of the wide selection (an input method's text typed
            // over it): the hidden rest of the selection goes too.
            cutHidden(std::min(m_wide->first, m_wide->second), std::max(m_wide->first, m_wide->second),
                      int(m_wideText.size()));
            m_wide = std::nullopt;
            emit textChanged();
        } else if (m_wideShown != std::pair(m_selectionStart, m_selectionEnd)) {
            // Any other selection in the text item ends a wide one.
            m_wide = std::nullopt;
        }
    }
    if (m_composing || m_wide)
        return;
    const int anchor = m_cursor == m_selectionStart ? m_selectionEnd : m_selectionStart;
    if (const std::optional<View> next = follow(m_text, anchor, m_cursor))
        put(*next);
}

bool TextWindow::keyPressed(int key, int modifiers, const QString &text) {
    if (m_editor && !m_editor->property("preeditText").toString().isEmpty())
        return false;
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    if (event.matches(QKeySequence::Paste))
        return paste();
    // A title's Home and End are its start and end; a note's are those of a line.
    const bool toStart = event.matches(QKeySequence::MoveToStartOfDocument) ||
                         event.matches(QKeySequence::SelectStartOfDocument) ||
                         (!m_multiLine && key == Qt::Key_Home);
    const bool toEnd = event.matches(QKeySequence::MoveToEndOfDocument) ||
                       event.matches(QKeySequence::SelectEndOfDocument) ||
                       (!m_multiLine && key == Qt::Key_End);
    if (m_wide) {
        if (event.matches(QKeySequence::Copy)) {
            copyWideSelection();
            return true;
        }
        if (event.matches(QKeySequence::Cut)) {
            copyWideSelection();
            return replaceWideSelection(QString());
        }
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete)
            return replaceWideSelection(QString());
        if (m_multiLine && (key == Qt::Key_Return || key == Qt::Key_Enter))
            return replaceWideSelection(QStringLiteral("\n"));
        const bool typed = !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f &&
                           !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (typed)
            return replaceWideSelection(text);
        // Any other key is the text item's own (a caret move, undo): it acts on what it holds.
        const bool modifierOnly =
            key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta;
        if (!modifierOnly && !event.matches(QKeySequence::SelectAll) && !toStart && !toEnd)
            m_wide = std::nullopt;
    }
    if (hiddenLength() == 0)
        return false;
    if (event.matches(QKeySequence::SelectAll))
        return selectAll();
    if (toStart || toEnd)
        return moveTo(toStart, (modifiers & Qt::ShiftModifier) != 0);
    return false;
}

bool TextWindow::paste() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString pasted = clipboard ? clipboard->text() : QString();
    if (pasted.isEmpty() || m_composing)
        return false;
    const auto [anchor, cursor] = wholeSelection();
    const int from = std::min(anchor, cursor);
    const int to = std::max(anchor, cursor);
    const qsizetype length = hiddenLength() + m_text.size() - (to - from) + pasted.size();
    // A text that stays short is the text item's to paste.
    if (!m_wide && hiddenLength() == 0 && length <= kMaxShown)
        return false;
    return put(replace(m_text, from, to, pasted));
}

bool TextWindow::replaceWideSelection(const QString &text) {
    const int from = std::min(m_wide->first, m_wide->second);
    const int to = std::max(m_wide->first, m_wide->second);
    return put(replace(m_text, from, to, text));
}

bool TextWindow::moveTo(bool start, bool extend) {
    const QString all = whole(m_text);
    const int target = start ? 0 : int(all.size());
    const int anchor = extend ? wholeSelection().first : target;
    const View view = place(all, anchor, target);
    const bool wide = toWhole(view.anchor) != anchor;
    return put(view, wide ? std::optional(std::pair(anchor, target)) : std::nullopt);
}

bool TextWindow::selectAll() {
    const QString all = whole(m_text);
    const int length = int(all.size());
    return put(place(all, 0, length), std::pair(0, length));
}

void TextWindow::copyWideSelection() const {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const int from = std::min(m_wide->first, m_wide->second);
    const int to = std::max(m_wide->first, m_wide->second);
    clipboard->setText(whole(m_text).mid(from, to - from));
}
