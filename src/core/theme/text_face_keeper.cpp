#include "core/theme/text_face_keeper.h"

#include "core/theme/theme_text_theme.h"

#include <QFontMetricsF>
#include <QSet>

TextFaceKeeper::TextFaceKeeper(QObject *parent) : QObject(parent) {
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &TextFaceKeeper::loadNext);
}

void TextFaceKeeper::start(int delayMs) {
    if (!m_fonts.isEmpty())
        return;
    const ThemeTextTheme text = ThemeTextTheme::fromTokens(ThemeTokens{});
    QSet<QString> seen;
    for (const ThemeTextStyle *style : text.styles()) {
        const QFont font = style->font();
        if (!seen.contains(font.key())) {
            seen.insert(font.key());
            m_fonts << font;
        }
    }
    m_next.start(delayMs);
}

void TextFaceKeeper::loadNext() {
    if (m_loaded >= m_fonts.size())
        return;
    // Laid out as text is: each script's font, and the face it falls back to, is loaded and held
    // by this font's copy.
    QFontMetricsF(m_fonts.at(m_loaded)).horizontalAdvance(QStringLiteral("Ag \u4e2d\u6587"));
    ++m_loaded;
    if (m_loaded < m_fonts.size())
        m_next.start(0);
}
