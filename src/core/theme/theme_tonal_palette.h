#pragma once

#include <QColor>

// One hue at one chroma across the tones 0 (black) to 100 (white), tone being CIELAB lightness.
// Hue and chroma are measured in CIELAB LCh; a colour that sRGB cannot show at the requested
// chroma loses chroma until it can, so every tone keeps its lightness.
class ThemeTonalPalette {
public:
    ThemeTonalPalette(qreal hue, qreal chroma) : m_hue(hue), m_chroma(chroma) {}

    // Hue (degrees) and chroma of a colour in CIELAB LCh.
    static qreal hueOf(const QColor &color);
    static qreal chromaOf(const QColor &color);
    static qreal toneOf(const QColor &color);

    QColor tone(qreal tone) const;

private:
    qreal m_hue;
    qreal m_chroma;
};
