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
//             tagColor: Theme.colors.primary
//             withComposing: edit.activeFocus && !edit.readOnly
//         }
//     }
//
// The whole document is styled: a long text is held through a TextWindow (core/text_window.h),
// so the text item holds a few thousand characters at most.
class HashtagTextEditingController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QQuickTextDocument *textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QColor tagColor READ tagColor WRITE setTagColor NOTIFY tagColorChanged)
    Q_PROPERTY(bool withComposing READ withComposing WRITE setWithComposing NOTIFY withComposingChanged)

public:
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

    QQuickTextDocument *textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument *document);
    QColor tagColor() const { return m_tagColor; }
    void setTagColor(const QColor &color);
    bool withComposing() const { return m_withComposing; }
    void setWithComposing(bool on);

    // Styles the whole document again (done by itself on every change of text or pre-edit).
    Q_INVOKABLE void restyle();

signals:
    void textDocumentChanged();
    void tagColorChanged();
    void withComposingChanged();

private:
    void attach(QTextDocument *document);
    void onContentsChange(int position, int removed, int added);
    void styleBlock(const QTextBlock &block);

    QPointer<QQuickTextDocument> m_textDocument;
    QPointer<QTextDocument> m_document;
    QMetaObject::Connection m_connection;
    QColor m_tagColor = QColor(0x6750A4);
    bool m_withComposing = false;
    bool m_styling = false;
};
