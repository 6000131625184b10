#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QTimer>

// Holds the text styles' fonts, each with the faces it uses for Latin and Chinese text loaded, for
// as long as it lives. The font cache lets a face go once no text on screen uses it, and loading
// it again (opening the font file, reading its tables) took 10 to 50 ms in the frame that next
// needed it: with an English window, the first Chinese text shown after a while (a pasted note, a
// task's title) paid for it. With a Chinese window the faces are in use anyway, and holding them
// costs nothing.
class TextFaceKeeper : public QObject {
public:
    explicit TextFaceKeeper(QObject *parent = nullptr);

    // Loads one style's fonts per turn of the event loop, after `delayMs`, so that no frame waits
    // for more than one face.
    void start(int delayMs);

private:
    void loadNext();

    QList<QFont> m_fonts;
    qsizetype m_loaded = 0;
    QTimer m_next;
};
