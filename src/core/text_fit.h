#pragma once

#include <QString>
#include <QStringView>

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
