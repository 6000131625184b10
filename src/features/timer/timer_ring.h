#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The timer tab's ring: a soft glow of the phase colour, a faint track and an arc with round
// ends that fills clockwise from the top. The ring has the diameter `ringSize` and sits in the
// middle of the item; the item is larger by the glow on every side.
class TimerRing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal ringSize READ ringSize WRITE setRingSize NOTIFY ringSizeChanged)

public:
    static constexpr qreal kStrokeWidth = 11;
    static constexpr int kTrackAlpha = 28;
    static constexpr int kGlowAlpha = 46;
    static constexpr qreal kGlowBlur = 48;
    static constexpr qreal kGlowSpread = 2;
    // Room around the ring for the glow to fade out.
    static constexpr qreal kGlowMargin = 56;

    explicit TimerRing(QQuickItem *parent = nullptr);

    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal ringSize() const { return m_ringSize; }
    void setRingSize(qreal size);

    void paint(QPainter *painter) override;

signals:
    void progressChanged();
    void colorChanged();
    void ringSizeChanged();

private:
    void updateImplicitSize();

    qreal m_progress = 1.0;
    QColor m_color = Qt::red;
    qreal m_ringSize = 220;
};
