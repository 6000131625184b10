#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QTextBlock;
class QTextDocument;

// One run of a title field's text as it is drawn: plain or in the tag style, underlined or not.
struct HashtagPiece {
    int start = 0;
    int length = 0;
    bool tag = false;
    bool underline = false;
    bool operator==(const HashtagPiece &) const = default;
};

// The text styling of every hashtag-aware title field. Attached to the text document of a QML
// TextEdit (or TextArea), it draws every hashtag in `tagColor` and weight 600, and underlines the
// text that an input method is still composing (the edit's pre-edit text, which Qt keeps outside
// the document's text) while `withComposing` is true. The text, selection and pre-edit stay the
// edit's own; only the drawing changes.
//
//     TextEdit {
//         id: edit
//         HashtagTextEditingController {
//             textDocument: edit.textDocument
//             cursorPosition: edit.cursorPosition
//             tagColor: Theme.colors.primary
//             withComposing: edit.activeFocus && !edit.readOnly
//         }
//     }
//
// Only the text within kStyledReach characters of the caret is styled (a one-line field shows a
// small part of that): a pasted megabyte holds tens of thousands of tags, and a format range for
// each would make every layout and every frame of the field cost as much again per tag. The
// styled stretch follows the caret (and the place of the last edit).
class HashtagTextEditingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QQuickTextDocument *textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QColor tagColor READ tagColor WRITE setTagColor NOTIFY tagColorChanged)
    Q_PROPERTY(bool withComposing READ withComposing WRITE setWithComposing NOTIFY withComposingChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY cursorPositionChanged)

public:
    // Characters styled on each side of the caret; the stretch moves once the caret comes within
    // kRestyleMargin of its end.
    static constexpr int kStyledReach = 2048;
    static constexpr int kRestyleMargin = 512;

    explicit HashtagTextEditingController(QObject *parent = nullptr);

    // The hashtag pattern (see core/hashtag_syntax.h): a match includes the white-space character
    // in front of the "#", which is drawn in the tag style too.
    static const QRegularExpression &hashtagRe();

    // The runs of `text` in text order: the hashtags in the tag style, the rest plain, each split
    // where the composing range [composingStart, composingEnd) begins and ends, the part inside
    // it underlined. The range counts only when withComposing is set and it is valid for the text
    // (both ends at least 0, start before end, end not beyond the text); an empty range
    // underlines nothing.
    static QList<HashtagPiece> buildTextSpan(const QString &text, int composingStart, int composingEnd,
                                             bool withComposing);
    // The same runs over the stretch [from, to) of the text only: they begin at `from`, or
    // earlier at the start of a hashtag that `from` cuts, and end at `to`, or later at the end
    // of a hashtag that `to` cuts. Its cost grows with the stretch, not with the text's tags.
    static QList<HashtagPiece> buildTextSpan(const QString &text, int composingStart, int composingEnd,
                                             bool withComposing, int from, int to);

    QQuickTextDocument *textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument *document);
    QColor tagColor() const { return m_tagColor; }
    void setTagColor(const QColor &color);
    bool withComposing() const { return m_withComposing; }
    void setWithComposing(bool on);
    int cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(int position);

    // Styles the whole document again (done by itself on every change of text or pre-edit).
    Q_INVOKABLE void restyle();

signals:
    void textDocumentChanged();
    void tagColorChanged();
    void withComposingChanged();
    void cursorPositionChanged();

private:
    void attach(QTextDocument *document);
    void onContentsChange(int position, int removed, int added);
    void styleBlock(const QTextBlock &block);
    // Moves the styled stretch to `position` when it comes near the stretch's end; true when it
    // moved.
    bool follow(int position);

    QPointer<QQuickTextDocument> m_textDocument;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_connection;
    QColor m_tagColor = QColor(0x6750A4);
    bool m_withComposing = false;
    bool m_styling = false;
    int m_cursorPosition = 0;
    // The styled stretch, in document positions.
    int m_styledFrom = 0;
    int m_styledTo = kStyledReach;
};
