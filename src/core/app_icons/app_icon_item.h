#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A painted icon: lays out a square of `size` logical pixels and paints its picture into whatever
// box it is given, so it stays sharp at every size. A picture whose outline reaches a little past
// its box to the right or below (the potato's bump, the tomato's base) is painted whole there: the
// painted area is that much larger than the box it lays out.
class AppIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal size READ iconSize WRITE setIconSize NOTIFY sizeChanged)

public:
    explicit AppIconItem(QQuickItem *parent = nullptr) : AppIconItem(parent, 0) {}

    qreal iconSize() const { return m_size; }
    void setIconSize(qreal size);

    void paint(QPainter *painter) override;

signals:
    void sizeChanged();

protected:
    // `overflow`: how far the picture may reach past its box to the right and below, as a
    // fraction of the box.
    AppIconItem(QQuickItem *parent, qreal overflow);
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

    virtual void paintIcon(QPainter &painter, const QSizeF &box) const = 0;
    // What, besides the box, decides the picture: items with the same key and box paint the same
    // pixels, painted once and then copied. The default: the class alone.
    virtual QString pictureKey() const;

private:
    void fitPaintedArea();

    qreal m_size = 24;
    qreal m_overflow = 0;
};
