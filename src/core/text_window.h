#pragma once

#include <QString>

#include <optional>
#include <utility>

// A long one-line text edited through a window. Laying out and drawing a line of text costs as
// much as the whole line, whatever part of it is on screen: a pasted megabyte takes seconds per
// key in a text item. So the text item holds only the stretch around the caret (a few thousand
// characters, far more than the field shows), and the text before and after it is kept here.
// The whole text is `before + shown + after`; offsets called "shown" count in the text item's
// text, the others in the whole text. Texts up to kMaxShown characters are held whole.
class TextWindow {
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

    // A multi-line text (a note) keeps its line breaks, and its window starts at the start of the
    // line it falls in where the window's size allows, and ends at a line break where one is
    // near, so that its lines wrap in the text item as in the whole text.
    bool multiLine() const { return m_multiLine; }
    void setMultiLine(bool multiLine) { m_multiLine = multiLine; }

    // Whether the whole text runs right to left, by its first strong character (left to right
    // without one). The text item would take it from the window's own first strong character,
    // which can be another script's than the text's.
    bool rightToLeft() const { return m_rightToLeft; }

    const QString &before() const { return m_before; }
    const QString &after() const { return m_after; }
    int hiddenLength() const { return int(m_before.size() + m_after.size()); }
    QString whole(const QString &shown) const;
    // The whole offset of a shown one.
    int toWhole(int shown) const { return int(m_before.size()) + shown; }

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

private:
    // The stretch [from, to) of `text` that a window for the selection shows.
    std::pair<int, int> span(const QString &text, int anchor, int cursor) const;

    QString m_before;
    QString m_after;
    bool m_multiLine = false;
    bool m_rightToLeft = false;
};
