#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The app's font family followed by the families that carry Chinese glyphs, in order of preference.
QStringList appFontFamilies();

// One text style: a font of the app's families at a pixel size and weight, a colour, and a line
// height given as a multiple of the size (lineHeight is the same in pixels, for Text.FixedHeight).
class ThemeTextStyle {
    Q_GADGET
    QML_VALUE_TYPE(themeTextStyle)
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(int size READ size CONSTANT)
    Q_PROPERTY(int weight READ weight CONSTANT)
    Q_PROPERTY(qreal height READ height CONSTANT)
    Q_PROPERTY(qreal lineHeight READ lineHeight CONSTANT)

public:
    ThemeTextStyle() = default;
    ThemeTextStyle(int size, int weight, qreal height, const QColor &color);

    QFont font() const;
    QColor color() const { return m_color; }
    int size() const { return m_size; }
    int weight() const { return m_weight; }
    qreal height() const { return m_height; }
    qreal lineHeight() const { return m_size * m_height; }

    ThemeTextStyle withColor(const QColor &color) const;
    ThemeTextStyle lerp(const ThemeTextStyle &other, qreal t) const;

    bool operator==(const ThemeTextStyle &) const = default;

private:
    int m_size = 14;
    int m_weight = 400;
    qreal m_height = 1.0;
    QColor m_color;
};
