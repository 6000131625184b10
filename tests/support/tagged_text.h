#pragma once

// Text as a user may paste it: words, one token in five a hashtag of a random word.

#include <QRandomGenerator>
#include <QString>

// About `bytes` of such text, the same for the same `seed`.
inline QString taggedText(qsizetype bytes, quint32 seed) {
    QRandomGenerator rng(seed);
    QString out;
    out.reserve(bytes + 16);
    int token = 0;
    while (out.size() < bytes) {
        if (!out.isEmpty())
            out += u' ';
        if (token++ % 5 == 4)
            out += u'#';
        const int length = 3 + int(rng.bounded(7));
        for (int i = 0; i < length; ++i)
            out += QChar(u'a' + int(rng.bounded(26)));
    }
    return out;
}
