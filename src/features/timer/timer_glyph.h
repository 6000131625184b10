#pragma once

#include "core/app_icons/kind_glyph.h"

#include <QtQml/qqmlregistration.h>

// The small glyphs of the timer tab's buttons and pill, painted to stay sharp at any size:
// "play" and "pause" (rounded), "cancel" (an outlined circle with a cross) and "fire".
class TimerGlyph : public KindGlyph {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TimerGlyph(QQuickItem *parent = nullptr);

protected:
    void paintKind(QPainter *painter, const QString &kind, const QColor &color) const override;
};
