#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

// Length limits counted in UTF-16 code units (what QString::size counts), kept on whole
// characters: a cut never splits a surrogate pair, nor an emoji from its modifiers or a letter from
// its accents.

// True when the text holds half of a surrogate pair: a high surrogate not followed by a low one,
// or a low one not preceded by a high one.
bool hasLoneSurrogate(QStringView text);

// The longest start of the text that ends between two characters and holds at most maxUnits units.
QString fitWholeCharacters(QStringView text, qsizetype maxUnits);

// An edit that turned `before` into `after`, with the inserted part cut down to whole characters
// so that the result holds at most maxUnits units; what was there before the edit is kept.
struct FittedEdit {
    QString text;
    // Just after the part of the insertion that was kept.
    qsizetype cursor = 0;
};
FittedEdit fitEdit(QStringView before, QStringView after, qsizetype maxUnits);

// What any one item lays out of a user's text (a title, a note, a remark). Laying out a line
// costs as much as the whole line, whatever part of it is seen, so an item that shows a pasted
// megabyte stalls the window for seconds; no item shows more than a screenful anyway. The
// stored text stays whole: only what an item lays out is cut.
inline constexpr qsizetype kDisplayUnits = 1000;

// The text as an item shows it: its start up to maxUnits units on whole characters, followed by
// "…" when anything was cut. Costs the same for a megabyte as for maxUnits.
QString displayText(const QString &text, qsizetype maxUnits = kDisplayUnits);

// The tags shown in front of a title: those whose "#tag " pieces fit, together, in maxUnits,
// each tag itself cut by displayText.
QStringList displayTags(const QStringList &tags, qsizetype maxUnits = kDisplayUnits);

// The two for QML, as the singleton `TextFit`:
//     Text { text: TextFit.display(model.note); elide: Text.ElideRight }
class TextFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString display(const QString &text) const { return displayText(text); }
    Q_INVOKABLE QStringList displayTags(const QStringList &tags) const { return ::displayTags(tags); }
};
