#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

// The one buffer behind every text field that may hold a long text (a task's title, a note).
// Laying out and drawing a line of text costs as much as the whole line, whatever part of it is on
// screen: a pasted megabyte takes seconds per key in a text item. So the text item (`editor`, a
// TextEdit or TextArea) holds only a window around the caret (a few thousand characters, far more
// than a field shows), and the text before and after it is kept here. The whole text is
// `before + shown + after`; offsets called "shown" count in the text item's text, the others in the
// whole text. Texts up to kMaxShown characters are held whole, so kMaxShown is also the most a text
// item holds once an edit of it is over: the one measure of a long text.
//
//     TextEdit {
//         id: edit
//         TextWindow { id: window; editor: edit; scroller: flick }
//         Keys.onPressed: event => {
//             if (window.keyPressed(event.key, event.modifiers, event.text))
//                 event.accepted = true
//         }
//     }
//
// `text` is the whole text; `setText()` replaces it. The window follows the caret by itself once
// each edit of the text item is over. The keys that reach past the window (Home and End of a title,
// Ctrl+Home and Ctrl+End of a note, their Shift forms, select all, and paste, copy, cut, delete or
// typing over such a selection) come in through keyPressed(); every other key is the text item's.
class TextWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The text item that shows the window.
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    // The Flickable that scrolls the text item, if any: the caret keeps its place on screen while
    // the window moves.
    Q_PROPERTY(QObject *scroller READ scroller WRITE setScroller NOTIFY scrollerChanged)
    // A multi-line text (a note) keeps its line breaks, and its window starts at the start of the
    // line it falls in where the window's size allows, and ends at a line break where one is near,
    // so that its lines wrap in the text item as in the whole text. A one-line text (a title) turns
    // line breaks into blanks. Set before any text.
    Q_PROPERTY(bool multiLine READ multiLine WRITE setMultiLine NOTIFY multiLineChanged)
    // The whole text: the text item's and what the window keeps hidden.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int hiddenLength READ hiddenLength NOTIFY textChanged)
    // Whether the whole text runs right to left, by its first strong character (left to right
    // without one), for the text item's alignment while it holds a window: the text item would
    // take it from the window's own first strong character, which can be another script's.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY textChanged)

public:
    // Characters kept on each side of the selection when the window moves.
    static constexpr int kReach = 2048;
    // The window moves once the caret comes this close to a side with hidden text.
    static constexpr int kEdge = 512;
    // The longest stretch the text item holds.
    static constexpr int kMaxShown = 4 * kReach;

    // What the text item is to hold: its text and its selection, the caret at `cursor`.
    struct View {
        QString text;
        int anchor = 0;
        int cursor = 0;
        bool operator==(const View &) const = default;
    };

    explicit TextWindow(QObject *parent = nullptr);

    QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);
    QObject *scroller() const { return m_scroller; }
    void setScroller(QObject *scroller);
    bool multiLine() const { return m_multiLine; }
    void setMultiLine(bool multiLine);
    QString text() const { return whole(m_text); }
    bool rightToLeft() const { return m_rightToLeft; }

    const QString &before() const { return m_before; }
    const QString &after() const { return m_after; }
    int hiddenLength() const { return int(m_before.size() + m_after.size()); }
    QString whole(const QString &shown) const;
    // The whole offset of a shown one.
    int toWhole(int shown) const { return int(m_before.size()) + shown; }

    // The whole text becomes `text` (normalized), the caret at `cursor` (-1: the end), in the
    // text item.
    Q_INVOKABLE void setText(const QString &text, int cursor = -1);
    // A key press or repeat of the text item (Qt::Key, Qt::KeyboardModifiers and its text), seen
    // before the text item's own editing keys; true when it was handled here. Keys are the input
    // method's while it composes.
    Q_INVOKABLE bool keyPressed(int key, int modifiers, const QString &text);

    // The window arithmetic, apart from any text item.
    // Holds `text` with the selection [anchor, cursor] (whole offsets, clamped), in view.
    View place(const QString &text, int anchor, int cursor);
    View place(QString &&text, int anchor, int cursor);
    // The window that the selection of the text item now needs, or none while the present one
    // serves: the caret came near a side with hidden text, or the shown text grew past
    // kMaxShown (a paste that came in another way). A selection wider than a window keeps it.
    std::optional<View> follow(const QString &shown, int anchor, int cursor);
    // Replaces [from, to) of the whole text (whole offsets) with `text`, the caret behind it.
    View replace(const QString &shown, int from, int to, const QString &text);
    // Drops the hidden characters of [from, to) (whole offsets), the text item's `shownLength`
    // characters left as they are: the text item replaced its part of that stretch itself.
    void cutHidden(int from, int to, int shownLength);

    // Line breaks of any kind become blanks ("\r\n" one blank): a title is one line.
    static QString oneLine(QString text);
    // Line breaks of any kind become "\n" ("\r\n" one), as the text item reads them back.
    static QString plainLines(QString text);
    // The text as this window holds it: one line, or plain lines for a multi-line text.
    QString normalized(const QString &text) const { return m_multiLine ? plainLines(text) : oneLine(text); }

signals:
    void editorChanged();
    void scrollerChanged();
    void multiLineChanged();
    void textChanged();
    // The text item's text, selection, pre-edit or focus changed (not while a window is put in).
    void edited();
    // A window was put into the text item.
    void placed();

private slots:
    // Reads the text item's value after any change of it.
    void refresh();

private:
    // The stretch [from, to) of `text` that a window for the selection shows.
    std::pair<int, int> span(const QString &text, int anchor, int cursor) const;

    // Puts `view` into the text item, the caret where it stood on screen; `wide` is a selection
    // past the window that it shows. Returns true, for the keys that it ends.
    bool put(const View &view, std::optional<std::pair<int, int>> wide = std::nullopt);
    // The selection [anchor, cursor] of the text item, whole offsets.
    std::pair<int, int> wholeSelection() const;
    // Once the text item's own edit is over (an input method changes its text and selection in
    // steps, and it must not be changed in between): a wide selection whose shown part the text
    // item replaced loses its hidden part too, one it no longer shows ends; then the window
    // follows the caret (not while composing).
    void settle();
    // The keys that keyPressed() hands on; each returns whether it handled the key.
    bool paste();
    bool replaceWideSelection(const QString &text);
    bool moveTo(bool start, bool extend);
    bool selectAll();
    void copyWideSelection() const;
    // The caret's place along the scrolling axis, in the text item.
    qreal caretPosition() const;

    QPointer<QQuickItem> m_editor;
    QPointer<QObject> m_scroller;
    QString m_before;
    QString m_after;
    bool m_multiLine = false;
    bool m_rightToLeft = false;
    // The text item's value as last read: text, selection (start <= end) and caret.
    QString m_text;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_cursor = 0;
    bool m_composing = false;
    // Set while a window is put into the text item, which then needs no reading back.
    bool m_applying = false;
    bool m_settleAsked = false;
    // A selection past the window, whole offsets (anchor, cursor), and the text item's selection
    // that shows it: any other selection there ends it.
    std::optional<std::pair<int, int>> m_wide;
    std::pair<int, int> m_wideShown;
    QString m_wideText;
};
